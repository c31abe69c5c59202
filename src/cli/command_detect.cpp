#include <chrono>
#include <thread>

#include "cli/command.h"
#include "reader/detection.h"

namespace cli {

Report detectReader(Session& session) {
    reader::ReaderBinding binding(session.folder().readerLibrary());
    session.logLoadProblems(binding);
    reader::DetectionHooks hooks;
    hooks.binding = [&binding] { return &binding; };
    hooks.processEvents = [] {};
    hooks.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    const reader::Outcome outcome = reader::runDetection(session.view(), hooks);

    Report report = reportWith({{"status", outcome.status}});
    report.line = outcome.status;
    if (!outcome.passed) {
        report.status = kFailed;
        report.reason = notReadyReason(binding);
        report.detail = failure(outcome);
        if (!binding.isLoaded()) {
            report.detail += " (" + missingLibrary(binding) + ")";
        }
    }
    return report;
}

}  // namespace cli
