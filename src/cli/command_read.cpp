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

}  // namespace cli
