#include "cli/commands.h"

#include <QCoreApplication>
#include <QDate>
#include <QSysInfo>
#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "cli/headless_panel.h"
#include "cli/label_output.h"
#include "cli/reader_mode.h"
#include "cli/station.h"
#include "config/production_settings.h"
#include "config/selection_memory.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "production/device_cycle.h"
#include "production/postgres_address.h"
#include "production/record_store.h"
#include "production/record_store_factory.h"
#include "reader/cr95hf_binding.h"
#include "reader/detection.h"
#include "reader/tag_exchange.h"
#include "reader/tag_read.h"
#include "reader/tag_write.h"

namespace cli {
namespace {

// A name in a message, in quotes; control characters shown as \xHH.
std::string named(const std::string& text) {
    return "\"" + withoutControls(text) + "\"";
}

std::string quotedList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        list += (list.empty() ? "" : ", ") + named(name);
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
        throw UsageError("unknown model " + named(model) +
                         (models.empty() ? "; the settings list no models"
                                         : "; the models are " + quotedList(models)));
    }
}

void requireCurrent(const config::IniFile& settings, const std::string& model,
                    const std::string& current) {
    const std::vector<std::string> currents = settings.readKeyNames(model);
    if (!contains(currents, current)) {
        throw UsageError("unknown current " + named(current) + " for model " + named(model) +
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

// The record time at the start of the local day `day` plus `days`; without a day,
// the start or the end of all time.
std::string dayStart(const std::optional<Day>& day, int days) {
    if (!day) {
        return days == 0 ? std::string() : std::string("~");  // '~' sorts after every digit
    }
    const QDate date = QDate(day->year, day->month, day->day).addDays(days);
    return production::recordTime(date.startOfDay());
}

// RFC 4180: a header row, CR LF after every row, a field in double quotes (its
// quotes doubled) when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string recordsCsv(const std::vector<production::DeviceRecord>& rows) {
    std::string csv = "time,station,model,current,code,uid,result,detail\r\n";
    for (const production::DeviceRecord& row : rows) {
        bool first = true;
        for (const std::string* field : {&row.time, &row.station, &row.model, &row.current,
                                         &row.code, &row.uid, &row.result, &row.detail}) {
            csv += (first ? "" : ",") + csvField(*field);
            first = false;
        }
        csv += "\r\n";
    }
    return csv;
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
        reader::CCR95HFDLLWORKER binding(station_.readerLibrary());
        logLoadProblems(binding);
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
                report.detail += " (" + missingLibrary(binding) + ")";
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

        reader::CCR95HFDLLWORKER binding(station_.readerLibrary());
        logLoadProblems(binding);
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
                           (outcome.current.empty() ? "none of model " + named(model)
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
        const config::ProductionSettings production = productionSettings();
        // Production mode addresses the tag by its UID, which leaves less room for the code.
        const std::size_t maxLength = production.enabled && production.learnsUid()
                                          ? reader::kMaxAddressedCodeLength
                                          : reader::kMaxCodeLength;
        std::string code;
        checked([&] {
            requireModel(settings, model);
            requireCurrent(settings, model, current);
            code = settings.readString(model, current, "NOT MATCHED");
            if (code.size() > maxLength) {
                throw UsageError("the code of " + model + " " + current + " in the settings is " +
                                 std::to_string(code.size()) + " characters long; at most " +
                                 std::to_string(maxLength) + " fit the request");
            }
        });
        std::string uid;
        const auto report = [&](int status, const std::string& line, const std::string& result,
                                const std::string& label, const std::string& detail) {
            Report r = reportWith({{"model", model},
                                   {"current", current},
                                   {"code", code},
                                   {"uid", uid},
                                   {"result", result},
                                   {"label", label}});
            r.status = status;
            r.line = line;
            r.detail = detail;
            return r;
        };
        const auto nothingSent = [&](const std::string& reason) {
            station_.log("Error : " + reason);
            return report(kFailed, "Write Fail", "fail", "",
                          reason + " Nothing was sent to the tag.");
        };

        // The window refuses every write while its memory file cannot be read.
        config::SelectionMemory memory;
        try {
            memory.Load(station_.memoryPath());
        } catch (const std::exception& error) {
            return nothingSent(error.what());
        }

        // Records need Qt's application object; so does the label, which wants a GUI one.
        if (production.enabled) {
            try {
                if (!invocation_.noLabel) {
                    labels_.startApplication();
                } else if (!production.records.empty()) {
                    startCoreApplication();
                }
            } catch (const LabelError& error) {
                return nothingSent(error.what());
            }
        }

        reader::CCR95HFDLLWORKER binding(station_.readerLibrary());
        logLoadProblems(binding);
        const std::string notReady = enterIso15693Mode(binding, panel_);
        if (!notReady.empty()) {
            return report(kFailed, "Reader not ready", "fail", "", notReadyText(binding, notReady));
        }

        panel_.select(model, settings.readKeyNames(model), current, code);
        std::string printError;
        bool printed = false;
        bool memoryFailed = false;
        const auto remember = [&](const std::string& m, const std::string& c) {
            try {
                const std::string notice = memory.RememberSelection(m, c, station_.memoryPath());
                if (!notice.empty()) {
                    station_.log(notice);
                }
            } catch (...) {
                memoryFailed = true;
                throw;
            }
        };
        const auto printLabel = [&](const std::string& text) {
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
        const auto select = [](const std::string&, const std::string&) {};

        reader::Outcome outcome;
        std::string result;
        bool recordError = false;
        try {
            if (!production.enabled) {
                outcome = reader::runTagWrite(binding, panel_, {select, remember, printLabel});
                result = outcome.passed ? "pass" : "fail";
            } else {
                production::DeviceCycle cycle(production, recordStore(production));
                production::CycleHooks hooks;
                hooks.select = select;
                hooks.remember = remember;
                hooks.printLabel = printLabel;
                // No one to ask: a tag written before is refused, never written again.
                hooks.confirmRewrite = {};
                const production::DeviceOutcome device =
                    cycle.write(binding, panel_, hooks, production::Trigger::Button);
                outcome = device.outcome;
                result = device.result.empty() ? "fail" : device.result;
                recordError = device.recordError;
            }
        } catch (const std::exception& error) {
            if (!memoryFailed) {
                throw;
            }
            // The memory could not be saved: the write stopped before the tag.
            return nothingSent(error.what());
        }
        uid = outcome.uid;

        if (result == production::kDuplicate) {
            return report(
                kDuplicate, outcome.status, result, "",
                outcome.status + ": tag " + uid + " " + outcome.reason + "; not written again");
        }
        if (!outcome.passed) {
            std::string detail = failure(outcome);
            if (recordError && panel_.tagWritten()) {
                detail +=
                    ". The tag was written, but no record of it was stored and no label "
                    "printed.";
            }
            return report(kFailed, outcome.status, result, "", detail);
        }
        if (invocation_.noLabel) {
            return report(kDone, outcome.status, result, "skipped", "");
        }
        if (printed) {
            return report(kDone, outcome.status, result, "printed", "");
        }
        return report(kFailed, outcome.status + ", but no label was printed", result, "failed",
                      printError + "; the tag stays written.");
    }

    Report exportRecords() {
        const std::string& file = invocation_.operands[0];
        Report report = reportWith({{"file", file},
                                    {"from", invocation_.from ? invocation_.from->text : ""},
                                    {"to", invocation_.to ? invocation_.to->text : ""}});
        const auto fail = [&](const std::string& reason) {
            report.fields.add("rows", std::int64_t{0});
            report.status = kFailed;
            report.detail = reason;
            station_.log("Error : export-records " + reason);
            return report;
        };
        const config::ProductionSettings production = productionSettings();
        if (production.records.empty()) {
            return fail("not available: no record store (no Records file in [PRODUCTION])");
        }
        // An SQLite file is read, never made, by an export.
        const std::string path =
            config::recordsPath(station_.programDirectory(), production.records);
        checked([&] { refuseStoreFiles(file, production, path); });
        if (!production::isPostgresUri(production.records) && !platform::isExistingFile(path)) {
            return fail("the record store " + path + " does not exist");
        }
        startCoreApplication();
        std::vector<production::DeviceRecord> rows;
        try {
            const std::unique_ptr<production::RecordStore> store = recordStore(production);
            rows = store->rowsBetween(dayStart(invocation_.from, 0), dayStart(invocation_.to, 1));
        } catch (const production::RecordError& error) {
            return fail(error.what());
        }
        try {
            // Renamed into place whole: a failed export leaves an earlier CSV as it was.
            platform::writeFileAtomically(file, recordsCsv(rows), platform::systemFileSystem(),
                                          platform::InPlace::Refused);
        } catch (const std::exception& error) {
            return fail(error.what());
        }
        report.fields.add("rows", static_cast<std::int64_t>(rows.size()));
        report.line = std::to_string(rows.size()) + " records written to " + file;
        return report;
    }

    // The CSV never replaces the record store, the offline buffer or a file SQLite keeps
    // beside either, whatever the name given.
    void refuseStoreFiles(const std::string& file, const config::ProductionSettings& production,
                          const std::string& storePath) const {
        std::vector<std::pair<std::string, std::string>> stores = {
            {"the offline buffer",
             config::recordsPath(station_.programDirectory(), "records-pending.db")}};
        if (!production::isPostgresUri(production.records)) {
            stores.emplace_back("the record store", storePath);
        }
        for (const auto& [what, store] : stores) {
            for (const char* companion : {"", "-wal", "-shm", "-journal"}) {
                if (platform::sameFile(file, store + companion)) {
                    throw UsageError(named(file) + " is " + what + " " + store +
                                     (*companion == '\0'
                                          ? std::string()
                                          : std::string(" (its ") + companion + " file)") +
                                     "; the CSV would destroy it: name another file");
                }
            }
        }
    }

    config::ProductionSettings productionSettings() const {
        return config::readProductionSettings(station_.settings(),
                                              QSysInfo::machineHostName().toStdString());
    }

    // The store that `Records` names, as the window makes it: an SQLite file, or the
    // line's PostgreSQL server; without Records, this run's rows only.
    std::unique_ptr<production::RecordStore> recordStore(
        const config::ProductionSettings& production) {
        if (production.records.empty()) {
            return std::make_unique<production::MemoryRecordStore>();
        }
        return production::makeRecordStore(production.records, station_.programDirectory(),
                                           [this](const std::string& line) { station_.log(line); });
    }

    // Qt SQL loads its drivers through the application object.
    void startCoreApplication() {
        if (QCoreApplication::instance() == nullptr) {
            core_ = std::make_unique<QCoreApplication>(argc_, argv_);
        }
    }

    // The window logs at start-up which reader library it loaded; each run here is a
    // start, so only what went wrong is logged: no library, or entry points missing.
    void logLoadProblems(const reader::CCR95HFDLLWORKER& binding) {
        for (const std::string& line : binding.loadReport()) {
            if (line.rfind("Reader library loaded: ", 0) != 0) {
                station_.log(line);
            }
        }
    }

    static std::string missingLibrary(const reader::CCR95HFDLLWORKER& binding) {
        const std::vector<std::string> report = binding.loadReport();
        return report.empty() ? std::string("Reader library not loaded") : report.front();
    }

    std::string notReadyText(const reader::CCR95HFDLLWORKER& binding,
                             const std::string& reason) const {
        return (binding.isLoaded() ? reason : missingLibrary(binding)) +
               "; nothing was sent to the tag";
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
    int argc_ = 1;
    char program_[18] = "currentwriter-cli";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<QCoreApplication> core_;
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
