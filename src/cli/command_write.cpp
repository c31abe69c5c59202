#include <exception>
#include <string>

#include "cli/command.h"
#include "config/selection_memory.h"
#include "production/device_cycle.h"
#include "reader/detection.h"
#include "reader/tag_exchange.h"
#include "reader/tag_write.h"
#include "records/record_store.h"

namespace cli {

Report writeTag(Session& session) {
    const Invocation& invocation = session.invocation();
    const ProgramFolder& folder = session.folder();
    HeadlessPanel& panel = session.panel();
    LabelOutput& labels = session.labels();
    const std::string& model = invocation.operands[0];
    const std::string& current = invocation.operands[1];
    const config::IniFile& settings = folder.settings();
    const config::ProductionSettings production = session.productionSettings();
    // Production mode addresses the tag by its UID, which leaves less room for the code.
    const std::size_t maxLength =
        reader::maxCodeLength(production.enabled && production.learnsUid());
    std::string code;
    session.checked([&] {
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
        folder.log("Error : " + reason);
        return report(kFailed, "Write Fail", "fail", "", reason + " Nothing was sent to the tag.");
    };

    // The window refuses every write while its memory file cannot be read.
    config::SelectionMemory memory;
    try {
        memory.Load(folder.memoryPath());
    } catch (const std::exception& error) {
        return nothingSent(error.what());
    }

    // Records need Qt's application object; so does the label, which wants a GUI one.
    if (production.enabled) {
        try {
            if (!invocation.noLabel) {
                labels.startApplication();
            } else if (!production.records.empty()) {
                session.startCoreApplication();
            }
        } catch (const LabelError& error) {
            return nothingSent(error.what());
        }
    }

    reader::ReaderBinding binding(folder.readerLibrary());
    session.logLoadProblems(binding);
    const std::string notReady = reader::enterIso15693Mode(binding, panel);
    if (!notReady.empty()) {
        return report(kFailed, "Reader not ready", "fail", "", notReadyText(binding, notReady));
    }

    panel.select(model, settings.readKeyNames(model), current, code);
    std::string printError;
    bool printed = false;
    bool memoryFailed = false;
    const auto remember = [&](const std::string& m, const std::string& c) {
        try {
            const std::string notice = memory.RememberSelection(m, c, folder.memoryPath());
            if (!notice.empty()) {
                folder.log(notice);
            }
        } catch (...) {
            memoryFailed = true;
            throw;
        }
    };
    const auto printLabel = [&](const std::string& text) {
        if (invocation.noLabel) {
            return;
        }
        try {
            labels.print(folder.settingsText(), text);
            printed = true;
        } catch (const LabelError& error) {
            // Logged as the window logs it.
            printError = error.what();
            folder.log("Print Error : " + printError);
        }
    };
    // The command line keeps no selection of its own.
    const reader::WriteHooks writeHooks{[](const std::string&, const std::string&) {}, remember,
                                        printLabel};

    reader::Outcome outcome;
    std::string result;
    bool recordError = false;
    try {
        if (!production.enabled) {
            outcome = reader::runTagWrite(binding, panel, writeHooks);
            result = outcome.passed ? "pass" : "fail";
        } else {
            production::DeviceCycle cycle(production, session.recordStore(production));
            production::CycleHooks hooks(writeHooks);
            // No one to ask: a tag written before is refused, never written again.
            hooks.confirmRewrite = {};
            const production::DeviceOutcome device =
                cycle.write(binding, panel, hooks, production::Trigger::Button);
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

    if (result == records::kDuplicate) {
        return report(
            kDuplicate, outcome.status, result, "",
            outcome.status + ": tag " + uid + " " + outcome.reason + "; not written again");
    }
    if (!outcome.passed) {
        std::string detail = failure(outcome);
        if (recordError && panel.tagWritten()) {
            detail +=
                ". The tag was written, but no record of it was stored and no label "
                "printed.";
        }
        return report(kFailed, outcome.status, result, "", detail);
    }
    if (invocation.noLabel) {
        return report(kDone, outcome.status, result, "skipped", "");
    }
    if (printed) {
        return report(kDone, outcome.status, result, "printed", "");
    }
    return report(kFailed, outcome.status + ", but no label was printed", result, "failed",
                  printError + "; the tag stays written.");
}

}  // namespace cli
