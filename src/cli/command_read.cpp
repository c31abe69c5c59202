#include <exception>

#include "cli/command.h"
#include "config/selection.h"
#include "config/selection_memory.h"
#include "reader/detection.h"
#include "reader/tag_read.h"

namespace cli {

Report readTag(Session& session) {
    const ProgramFolder& folder = session.folder();
    CommandLineView& view = session.view();
    std::string warning;
    std::string model;
    if (session.invocation().operands.empty()) {
        config::SelectionMemory memory;
        try {
            memory.Load(folder.memoryPath());
        } catch (const std::exception& error) {
            warning = error.what();
        }
        model = config::modelShownAtStart(folder.settings(), memory);
    } else {
        model = session.invocation().operands[0];
        session.checked([&] { requireModel(folder.settings(), model); });
    }
    view.select(model, folder.settings().readKeyNames(model), "", "");

    reader::ReaderBinding binding(folder.readerLibrary());
    session.logLoadProblems(binding);
    const std::string notReady = reader::enterIso15693Mode(binding, view);
    if (!notReady.empty()) {
        return notReadyReport(binding, notReady, {{"model", model}, {"code", ""}, {"current", ""}});
    }
    const reader::Outcome outcome = reader::runTagRead(binding, folder.settings(), view);
    // Block 0 of zeros is a tag never written (unless a current's code is zeros): a station
    // checking a device must not pass it.
    const bool blank = outcome.passed && outcome.current.empty() && !outcome.code.empty() &&
                       outcome.code.find_first_not_of('0') == std::string::npos;

    Report report = reportWith({{"model", model},
                                {"code", outcome.code},
                                {"current", outcome.current},
                                {"result", outcome.passed && !blank ? "pass" : "fail"}});
    report.line = outcome.status;
    if (outcome.passed) {
        report.line += ": code " + outcome.code + ", current " +
                       (outcome.current.empty() ? "none of model " + named(model)
                                                : outcome.current + " of model " + model);
    } else {
        report.status = kFailed;
        report.reason = answerReason(outcome.answer, reason::kReadFailed);
        report.detail = failure(outcome);
    }
    if (blank) {
        report.status = kFailed;
        report.reason = reason::kBlankTag;
        report.detail = "the tag is blank: block 0 holds " + outcome.code +
                        " and no current of model " + named(model) + " has that code";
    }
    if (!warning.empty()) {
        report.detail += (report.detail.empty() ? "" : "; ") + warning;
    }
    return report;
}

}  // namespace cli
