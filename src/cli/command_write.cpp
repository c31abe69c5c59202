#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "cli/command.h"
#include "config/selection_memory.h"
#include "production/device_cycle.h"
#include "production/work_order.h"
#include "reader/detection.h"
#include "reader/tag_exchange.h"
#include "records/record_store.h"

namespace cli {
namespace {

// The write as named on the command line, with the code the settings give it.
struct WriteRequest {
    std::string model;
    std::string current;
    std::string code;
    std::optional<production::WorkOrder> order;  // the running work order, counted as it goes
};

// An unknown model or current, or a code too long for the request, is wrong use. A running work
// order gives the model and current; another named on the command line is wrong use.
WriteRequest writeRequest(Session& session, const config::ProductionSettings& production,
                          const std::optional<production::WorkOrder>& order) {
    const config::IniFile& settings = session.folder().settings();
    const std::vector<std::string>& operands = session.invocation().operands;
    WriteRequest request;
    session.checked([&] {
        if (order) {
            if (!operands.empty() &&
                (operands[0] != order->model || operands[1] != order->current)) {
                throw UsageError("work order " + named(order->number) + " runs with " +
                                 named(order->model) + " " + named(order->current) +
                                 "; another model or current waits until it ends");
            }
            request.model = order->model;
            request.current = order->current;
        } else if (operands.empty()) {
            throw UsageError(
                "write takes two arguments, MODEL and CURRENT, when no work order runs");
        } else {
            request.model = operands[0];
            request.current = operands[1];
        }
    });
    // Production mode addresses the tag by its UID, which leaves less room for the code.
    const std::size_t maxLength =
        reader::maxCodeLength(production.enabled && production.learnsUid());
    session.checked([&] {
        requireModel(settings, request.model);
        requireCurrent(settings, request.model, request.current);
        request.code = settings.readString(request.model, request.current, "NOT MATCHED");
        if (request.code.size() > maxLength) {
            throw UsageError("the code of " + request.model + " " + request.current +
                             " in the settings is " + std::to_string(request.code.size()) +
                             " characters long; at most " + std::to_string(maxLength) +
                             " fit the request");
        }
    });
    return request;
}

Report writeReport(const WriteRequest& request, const std::string& uid, int status,
                   const std::string& line, const std::string& result, const std::string& label,
                   const std::string& detail) {
    Report report = reportWith({{"model", request.model},
                                {"current", request.current},
                                {"code", request.code},
                                {"uid", uid},
                                {"result", result},
                                {"label", label}});
    if (request.order) {
        report.fields.add("order", request.order->number)
            .add("done", std::int64_t{request.order->done()})
            .add("remaining", std::int64_t{request.order->remaining()});
    }
    report.status = status;
    report.line = line;
    report.detail = detail;
    return report;
}

Report nothingSent(const ProgramFolder& folder, const WriteRequest& request,
                   const std::string& reason, const char* why) {
    folder.log("Error : " + reason);
    Report report = writeReport(request, "", kFailed, "Write Fail", "fail", "",
                                reason + " Nothing was sent to the tag.");
    report.reason = why;
    return report;
}

// Why a device that did not pass failed, from what the cycle came to: the record store, the
// step production mode names in the row's detail, or the tag's answer to the write.
std::string failedWriteReason(const production::DeviceOutcome& device) {
    const std::string& detail = device.detail;
    if (device.recordError) {
        return reason::kStoreFailed;
    }
    if (detail == "no tag") {
        return reason::kNoTag;
    }
    if (detail == "collision") {
        return reason::kCollision;
    }
    if (detail == "inventory failed") {
        // The inventory's answer ends the message: "... (Request=260100):ANSWER".
        const std::string& message = device.outcome.reason;
        return answerReason(message.substr(message.rfind(':') + 1), reason::kReaderError);
    }
    if (detail.rfind("verify read failed", 0) == 0) {
        return reason::kVerifyFailed;
    }
    if (detail.rfind("verify read ", 0) == 0) {
        return reason::kVerifyMismatch;
    }
    return answerReason(device.outcome.answer, reason::kWriteFailed);
}

// Whether the write prints its label: not with --no-label, nor in production mode on a line
// that labels its devices elsewhere (Label=0), as the window.
bool printsLabel(const Session& session, const config::ProductionSettings& production) {
    return !session.invocation().noLabel && (!production.enabled || production.label);
}

// Records need Qt's application object; so does the label, which wants a GUI one. Returns why
// it could not start; empty when it did or is not needed.
std::string startQt(Session& session, const config::ProductionSettings& production) {
    if (!production.enabled) {
        return {};
    }
    try {
        if (printsLabel(session, production)) {
            session.labels().startApplication();
        } else if (!production.records.empty()) {
            session.startCoreApplication();
        }
    } catch (const LabelError& error) {
        return error.what();
    }
    return {};
}

// What the write needs of the command line: the memory file and the label. It keeps no
// selection of its own, and has no one to ask: a tag written before is refused, never
// written again.
production::CycleHooks commandLineHooks(Session& session, config::SelectionMemory& memory,
                                        const config::ProductionSettings& production) {
    const bool productionMode = production.enabled;
    const ProgramFolder& folder = session.folder();
    production::CycleHooks hooks;
    hooks.select = [](const std::string&, const std::string&) {};
    hooks.remember = [&folder, &memory, productionMode](const std::string& model,
                                                        const std::string& current) {
        // As the window's production mode: a test station writing one selection call after
        // call leaves the file as it is instead of waiting for the disk each time.
        if (productionMode && memory.savedFirst(model, current, folder.memoryPath())) {
            return;
        }
        const std::string notice = memory.RememberSelection(model, current, folder.memoryPath());
        if (!notice.empty()) {
            folder.log(notice);
        }
    };
    if (printsLabel(session, production)) {
        hooks.printDeviceLabel = [&folder, &labels = session.labels()](
                                     const std::string& text, const std::string& dataMatrix) {
            production::LabelResult label = labels.print(folder.settingsText(), text, dataMatrix);
            if (label.status == production::LabelResult::Status::NotPrinted) {
                folder.log("Print Error : " + label.message);  // as the window logs it
            }
            return label;
        };
    }
    return hooks;
}

Report outcomeReport(const ProgramFolder& folder, const WriteRequest& request,
                     const production::DeviceOutcome& device) {
    if (device.memory.status == production::MemoryResult::Status::NotSaved) {
        return nothingSent(folder, request, device.memory.message, reason::kMemoryFailed);
    }
    const reader::Outcome& outcome = device.outcome;
    // Without production mode no row is stored: the write's own verdict.
    const std::string result =
        !device.result.empty() ? device.result : (outcome.passed ? "pass" : "fail");
    const auto report = [&](int status, const std::string& line, const std::string& label,
                            const std::string& detail, const std::string& why = {}) {
        Report made = writeReport(request, outcome.uid, status, line, result, label, detail);
        made.reason = why;
        return made;
    };
    if (result == records::kDuplicate) {
        return report(
            kDuplicate, outcome.status, "",
            outcome.status + ": tag " + outcome.uid + " " + outcome.reason + "; not written again",
            reason::kDuplicate);
    }
    if (!outcome.passed) {
        std::string detail = failure(outcome);
        if (device.recordError && device.written) {
            detail +=
                ". The tag was written, but no record of it was stored and no label "
                "printed.";
        }
        return report(kFailed, outcome.status, "", detail, failedWriteReason(device));
    }
    switch (device.label.status) {
        case production::LabelResult::Status::NotAsked:
            return report(kDone, outcome.status, "skipped", "");  // --no-label, Label=0
        case production::LabelResult::Status::Printed:
            return report(kDone, outcome.status, "printed", "");
        case production::LabelResult::Status::NotPrinted:
            break;
    }
    return report(kFailed, outcome.status + ", but no label was printed", "failed",
                  device.label.message + "; the tag stays written.", reason::kLabelFailed);
}

// The order's quantity reached: refused before the reader is even called.
Report orderComplete(const ProgramFolder& folder, const WriteRequest& request) {
    const std::string reason = production::orderCompleteText(*request.order);
    folder.log("Error : " + reason + ", nothing sent");
    Report report = writeReport(request, "", kOrderComplete, "Order complete", "", "",
                                reason + "; nothing was sent to the tag");
    report.reason = reason::kOrderComplete;
    return report;
}

// Counts a passed device in the running order. A count that cannot be saved is told: the
// next write would otherwise go beyond the quantity unnoticed.
std::function<void(const reader::Outcome&)> countInOrder(const ProgramFolder& folder,
                                                         WriteRequest& request,
                                                         std::string& countError) {
    return [&folder, &request, &countError](const reader::Outcome& outcome) {
        try {
            request.order =
                production::WorkOrderFile(folder.stationDirectory()).countPassed(outcome.uid);
        } catch (const std::exception& error) {
            countError = error.what();
            folder.log("Error : order count not saved: " + countError);
        }
    };
}

}  // namespace

Report writeTag(Session& session) {
    const ProgramFolder& folder = session.folder();
    CommandLineView& view = session.view();
    const config::ProductionSettings production = session.productionSettings();
    // An order file that cannot be read stops the write: the station would not know its order.
    std::optional<production::WorkOrder> order;
    // Held to the end of this device: no other program writes or counts one of the same order
    // meanwhile, so the quantity is never passed.
    std::unique_ptr<platform::FileLock> orderHeld;
    try {
        const production::WorkOrderFile orders(folder.stationDirectory());
        order = orders.load();
        if (order) {
            orderHeld = orders.lock(production::kOrderWait);
            order = orders.load();  // as it is now that it is held
        }
    } catch (const production::WorkOrderError& error) {
        folder.log(std::string("Error : ") + error.what());
        throw CommandFailure(error.what(), reason::kOrderFailed);
    }
    WriteRequest request = writeRequest(session, production, order);
    request.order = order;
    if (request.order && request.order->complete()) {
        return orderComplete(folder, request);
    }

    // The window refuses every write while its memory file cannot be read.
    config::SelectionMemory memory;
    try {
        memory.Load(folder.memoryPath());
    } catch (const std::exception& error) {
        return nothingSent(folder, request, error.what(), reason::kMemoryFailed);
    }
    if (const std::string notStarted = startQt(session, production); !notStarted.empty()) {
        return nothingSent(folder, request, notStarted, reason::kLabelFailed);
    }

    reader::ReaderBinding binding(folder.readerLibrary());
    session.logLoadProblems(binding);
    if (const std::string notReady = reader::enterIso15693Mode(binding, view); !notReady.empty()) {
        Report report = writeReport(request, "", kFailed, "Reader not ready", "fail", "",
                                    notReadyText(binding, notReady));
        report.reason = notReadyReason(binding);
        return report;
    }
    view.select(request.model, folder.settings().readKeyNames(request.model), request.current,
                request.code);
    production::DeviceCycle cycle(production, session.recordStore(production));
    production::CycleHooks hooks = commandLineHooks(session, memory, production);
    std::string countError;
    if (request.order) {
        hooks.passed = countInOrder(folder, request, countError);
        hooks.workOrder = [number = request.order->number] { return number; };
    }
    Report report = outcomeReport(folder, request,
                                  cycle.run(binding, view, hooks, production::Trigger::Button));
    if (!countError.empty()) {
        report.status = kFailed;
        report.reason = reason::kOrderFailed;
        report.detail =
            "The tag was written, but the work order's count could not be saved: " + countError;
    }
    return report;
}

}  // namespace cli
