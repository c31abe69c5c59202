// The label printing linked into the command line (the Windows build). Qt is linked statically
// there, and a module of its own would carry a second copy of Qt with its own application object;
// so the module's entry points are called directly and Qt's GUI comes up on the first label only,
// as with the loaded module.
#include "cli/label_module.h"
#include "cli/label_output.h"

extern "C" {
int currentwriter_label_start();
void currentwriter_label_stop();
int currentwriter_print_label_2(const CwLabel* label, char* error, std::size_t errorSize);
int currentwriter_report_pdf(const CwReportShape* shapes, std::size_t shapeCount,
                             std::size_t pageCount, double width, double height, const char* title,
                             const char* path, char* error, std::size_t errorSize);
}

namespace cli {

LabelOutput::LabelOutput(std::string programDirectory)
    : programDirectory_(std::move(programDirectory)) {}

LabelOutput::~LabelOutput() {
    if (started_) {
        currentwriter_label_stop();
    }
}

void LabelOutput::startApplication() {
    if (currentwriter_label_start() != 0) {
        throw LabelError("No label can be printed: Qt's GUI application could not start.");
    }
    started_ = true;
}

production::LabelResult LabelOutput::print(const std::string& settings, const std::string& text,
                                           const std::string& dataMatrix) {
    return printLabelWith(currentwriter_print_label_2, settings, text, dataMatrix);
}

void LabelOutput::writeReportPdf(const report::Drawing& drawing, const std::string& path) {
    writeReportPdfWith(currentwriter_report_pdf, drawing, path);
}

}  // namespace cli
