#include "cli/commands.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "cli/headless_panel.h"
#include "cli/label_output.h"
#include "cli/reader_mode.h"
#include "cli/station.h"
#include "config/selection_memory.h"
#include "platform/dynamic_library.h"
#include "reader/cr95hf_binding.h"
#include "reader/detection.h"
#include "reader/tag_exchange.h"
#include "reader/tag_read.h"
#include "reader/tag_write.h"

namespace cli {
namespace {

// The reader library by its Windows name, mapped to this platform's as the window does.
constexpr const char* kReaderLibrary = "CR95HF.dll";

// A name in a message, in quotes; control characters shown as \xHH.
std::string quoted(const std::string& text) {
    return "\"" + withoutControls(text) + "\"";
}

std::string quotedList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        list += (list.empty() ? "" : ", ") + quoted(name);
    }
    return list;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A model named on the command line, matched byte for byte against the list.
void requireModel(const config::IniFile& settings, const std::string& model) {
    const std::vector<std::string> models = settings.readKeyNames("SelectModule");
    if (!contains(models, model)) {
        throw UsageError("unknown model " + quoted(model) +
                         (models.empty() ? "; the settings list no models"
                                         : "; the models are " + quotedList(models)));
    }
}

void requireCurrent(const config::IniFile& settings, const std::string& model,
                    const std::string& current) {
    const std::vector<std::string> currents = settings.readKeyNames(model);
    if (!contains(currents, current)) {
        throw UsageError("unknown current " + quoted(current) + " for model " + quoted(model) +
                         (currents.empty() ? "; the model has no currents"
                                           : "; its currents are " + quotedList(currents)));
    }
}

// The model the window shows after start-up: the model of the most recent
// write when the list has it, the first model when the memory holds none.
std::string modelShownAtStart(const config::IniFile& settings, const std::string& memoryPath,
                              std::string& warning) {
    config::SelectionMemory memory;
    try {
        memory.Load(memoryPath);
    } catch (const std::exception& error) {
        warning = error.what();
    }
    std::string model, current;
    memory.FindRememberedCurrent(model, current);
    const std::vector<std::string> models = settings.readKeyNames("SelectModule");
    if (model.empty() || current.empty()) {
        return models.empty() ? std::string() : models.front();
    }
    return contains(models, model) ? model : std::string();
}

// The status line's text, and the error logged for it.
std::string failure(const reader::Outcome& outcome) {
    return outcome.reason.empty() ? outcome.status : outcome.status + ": " + outcome.reason;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

Report reportWith(const Fields& fields) {
    Report report;
    for (const auto& [key, value] : fields) {
        report.fields.add(key, value);
    }
    return report;
}

class Session {
public:
    Session(const Invocation& invocation, const std::vector<std::string>& arguments,
            const std::string& programDirectory)
        : invocation_(invocation),
          station_(programDirectory),
          labels_(programDirectory),
          panel_([this](const std::string& line) { station_.log(line); },
                 commandLineText(arguments)) {}

    Report run() {
        const std::string& command = invocation_.command;
        if (command == "list") {
            return list();
        }
        panel_.logCommandLine();
        if (command == "detect") {
            return detect();
        }
        if (command == "read") {
            return read();
        }
        if (command == "write") {
            return write();
        }
        return exportRecords();
    }

private:
    // Wrong use found here is logged after the command line.
    template <typename Check>
    void checked(Check check) {
        try {
            check();
        } catch (const UsageError& error) {
            station_.log(std::string("Error : ") + error.what());
            throw;
        }
    }

    Report list() {
        Report report;
        JsonArray models;
        const config::IniFile& settings = station_.settings();
        for (const std::string& model : settings.readKeyNames("SelectModule")) {
            JsonArray currents;
            std::string line = model + ":";
            for (const std::string& current : settings.readKeyNames(model)) {
                const std::string code = settings.readString(model, current, "NOT MATCHED");
                currents.append(JsonObject().add("current", current).add("code", code));
                line += " " + current + "=" + code;
            }
            models.append(JsonObject().add("model", model).add("currents", currents));
            report.line += (report.line.empty() ? "" : "\n") + line;
        }
        report.fields.add("models", models);
        return report;
    }

    Report detect() {
        reader::CCR95HFDLLWORKER binding(kReaderLibrary);
        reader::DetectionHooks hooks;
        hooks.binding = [&binding] { return &binding; };
        hooks.processEvents = [] {};
        hooks.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        const reader::Outcome outcome = reader::runDetection(panel_, hooks);

        Report report = reportWith({{"status", outcome.status}});
        report.line = outcome.status;
        if (!outcome.passed) {
            report.status = kFailed;
            report.detail = failure(outcome);
            if (!binding.isLoaded()) {
                report.detail += " (" + missingLibrary() + ")";
            }
        }
        return report;
    }

    Report read() {
        std::string warning;
        std::string model;
        if (invocation_.operands.empty()) {
            model = modelShownAtStart(station_.settings(), station_.memoryPath(), warning);
        } else {
            model = invocation_.operands[0];
            checked([&] { requireModel(station_.settings(), model); });
        }
        panel_.select(model, station_.settings().readKeyNames(model), "", "");

        reader::CCR95HFDLLWORKER binding(kReaderLibrary);
        const std::string notReady = enterIso15693Mode(binding, panel_);
        if (!notReady.empty()) {
            return notReadyReport(binding, notReady,
                                  {{"model", model}, {"code", ""}, {"current", ""}});
        }
        const reader::Outcome outcome = reader::runTagRead(binding, station_.settings(), panel_);

        Report report = reportWith({{"model", model},
                                    {"code", outcome.code},
                                    {"current", outcome.current},
                                    {"result", outcome.passed ? "pass" : "fail"}});
        report.line = outcome.status;
        if (outcome.passed) {
            report.line += ": code " + outcome.code + ", current " +
                           (outcome.current.empty() ? "none of model " + quoted(model)
                                                    : outcome.current + " of model " + model);
        } else {
            report.status = kFailed;
            report.detail = failure(outcome);
        }
        if (!warning.empty()) {
            report.detail += (report.detail.empty() ? "" : "; ") + warning;
        }
        return report;
    }

    Report write() {
        const std::string& model = invocation_.operands[0];
        const std::string& current = invocation_.operands[1];
        const config::IniFile& settings = station_.settings();
        std::string code;
        checked([&] {
            requireModel(settings, model);
            requireCurrent(settings, model, current);
            code = settings.readString(model, current, "NOT MATCHED");
            if (code.size() > reader::kMaxCodeLength) {
                throw UsageError("the code of " + model + " " + current + " in the settings is " +
                                 std::to_string(code.size()) + " characters long; at most " +
                                 std::to_string(reader::kMaxCodeLength) + " fit the request");
            }
        });
        const Fields selection = {
            {"model", model}, {"current", current}, {"code", code}, {"uid", ""}};
        const auto failed = [&](const std::string& line, const std::string& detail) {
            Report report = reportWith(selection);
            report.fields.add("result", "fail").add("label", "");
            report.status = kFailed;
            report.line = line;
            report.detail = detail;
            return report;
        };

        // The window refuses every write while its memory file cannot be read.
        config::SelectionMemory memory;
        try {
            memory.Load(station_.memoryPath());
        } catch (const std::exception& error) {
            station_.log(std::string("Error : ") + error.what());
            return failed("Write Fail",
                          std::string(error.what()) + " Nothing was sent to the tag.");
        }

        reader::CCR95HFDLLWORKER binding(kReaderLibrary);
        const std::string notReady = enterIso15693Mode(binding, panel_);
        if (!notReady.empty()) {
            return failed("Reader not ready", notReadyText(binding, notReady));
        }

        panel_.select(model, settings.readKeyNames(model), current, code);
        std::string printError;
        bool printed = false;
        reader::WriteHooks hooks;
        hooks.select = [](const std::string&, const std::string&) {};
        hooks.remember = [&](const std::string& m, const std::string& c) {
            memory.RememberSelection(m, c, station_.memoryPath());
        };
        hooks.printLabel = [&](const std::string& text) {
            if (invocation_.noLabel) {
                return;
            }
            try {
                labels_.print(station_.settingsText(), text);
                printed = true;
            } catch (const LabelError& error) {
                // Logged as the window logs it.
                printError = error.what();
                station_.log("Print Error : " + printError);
            }
        };
        reader::Outcome outcome;
        try {
            outcome = reader::runTagWrite(binding, panel_, hooks);
        } catch (const std::exception& error) {
            // The memory could not be saved: the write stopped before the tag.
            station_.log(std::string("Error : ") + error.what());
            return failed("Write Fail",
                          std::string(error.what()) + " Nothing was sent to the tag.");
        }

        if (!outcome.passed) {
            return failed(outcome.status, failure(outcome));
        }
        Report report = reportWith(selection);
        report.fields.add("result", "pass");
        report.line = outcome.status;
        if (invocation_.noLabel) {
            report.fields.add("label", "skipped");
        } else if (printed) {
            report.fields.add("label", "printed");
        } else {
            report.fields.add("label", "failed");
            report.status = kFailed;
            report.line = outcome.status + ", but no label was printed";
            report.detail = printError + " The tag stays written.";
        }
        return report;
    }

    Report exportRecords() {
        Report report = reportWith({{"file", invocation_.operands[0]}});
        report.fields.add("rows", std::int64_t{0});
        report.status = kFailed;
        report.detail = "not available: no record store";
        station_.log("Error : export-records " + report.detail);
        return report;
    }

    static std::string missingLibrary() {
        return "the reader library " + platform::nativeLibraryName(kReaderLibrary) +
               " could not be loaded from the program folder";
    }

    static std::string notReadyText(const reader::CCR95HFDLLWORKER& binding,
                                    const std::string& reason) {
        return (binding.isLoaded() ? reason : missingLibrary()) + "; nothing was sent to the tag";
    }

    Report notReadyReport(const reader::CCR95HFDLLWORKER& binding, const std::string& reason,
                          const Fields& fields) {
        Report report = reportWith(fields);
        report.fields.add("result", "fail");
        report.status = kFailed;
        report.line = "Reader not ready";
        report.detail = notReadyText(binding, reason);
        return report;
    }

    const Invocation& invocation_;
    Station station_;
    LabelOutput labels_;
    HeadlessPanel panel_;
};

}  // namespace

Report runCommand(const Invocation& invocation, const std::vector<std::string>& arguments,
                  const std::string& programDirectory) {
    Session session(invocation, arguments, programDirectory);
    return session.run();
}

}  // namespace cli
