#include "cli/label_output.h"

#include <array>
#include <vector>

#include "cli/label_module.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "report/drawing.h"

namespace cli {

LabelOutput::LabelOutput(std::string programDirectory)
    : programDirectory_(std::move(programDirectory)),
      path_(programDirectory_ + platform::kPathSeparator +
            platform::nativeLibraryName(kCwLabelModule)) {}

LabelOutput::~LabelOutput() {
    if (started_) {
        if (const auto stop = reinterpret_cast<CwLabelStopFn>(module().symbol(kCwLabelStopEntry))) {
            stop();
        }
    }
}

const platform::DynamicLibrary& LabelOutput::module() {
    // Loaded once and kept until the process ends: Qt's libraries come with it
    // and are not made to be unloaded while the program runs.
    static const platform::DynamicLibrary loaded(path_);
    return loaded;
}

std::string LabelOutput::moduleMissing(const std::string& text) const {
    return "No label was printed: the label module " + path_ +
           " is missing or damaged. Label text: \"" + text + "\"";
}

void LabelOutput::startApplication() {
    const auto start = reinterpret_cast<CwLabelStartFn>(module().symbol(kCwLabelStartEntry));
    if (start == nullptr) {
        throw LabelError(moduleMissing(""));
    }
    if (start() != 0) {
        throw LabelError("No label can be printed: the label module " + path_ +
                         " could not start Qt's GUI application.");
    }
    started_ = true;
}

production::LabelResult LabelOutput::print(const std::string& settings, const std::string& text,
                                           const std::string& dataMatrix) {
    const auto printLabel = reinterpret_cast<CwPrintLabelFn>(module().symbol(kCwPrintLabelEntry));
    if (printLabel != nullptr) {
        return printLabelWith(printLabel, settings, text, dataMatrix);
    }
    if (module().symbol(kCwOldPrintLabelEntry) != nullptr) {
        // A module left from an older installation draws no DataMatrix code: never a label
        // without the code the settings ask for.
        return production::LabelResult::notPrinted(
            "No label was printed: the label module " + path_ +
            " is older than currentwriter-cli (it has no " + kCwPrintLabelEntry +
            "); install both from the same package. Label text: \"" + text + "\"");
    }
    return production::LabelResult::notPrinted(moduleMissing(text));
}

void LabelOutput::writeReportPdf(const report::Drawing& drawing, const std::string& path) {
    const auto write = reinterpret_cast<CwReportPdfFn>(module().symbol(kCwReportPdfEntry));
    if (write == nullptr) {
        throw LabelError("No PDF report was written: the module " + path_ +
                         " is missing or damaged.");
    }
    writeReportPdfWith(write, drawing, path);
}

}  // namespace cli
