// The label printing linked into the command line (the Windows build). Qt is linked statically
// there, and a module of its own would carry a second copy of Qt with its own application object;
// so the module's entry points are called directly and Qt's GUI comes up on the first label only,
// as with the loaded module.
#include <array>
#include <vector>

#include "cli/label_module.h"
#include "cli/label_output.h"
#include "report/drawing.h"

extern "C" {
int currentwriter_label_start();
void currentwriter_label_stop();
int currentwriter_print_label(const char* settings, std::size_t settingsLength, const char* text,
                              std::size_t textLength, char* error, std::size_t errorSize);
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

void LabelOutput::print(const std::string& settings, const std::string& text) {
    std::array<char, 2048> error{};
    if (currentwriter_print_label(settings.data(), settings.size(), text.data(), text.size(),
                                  error.data(), error.size()) != kCwLabelPrinted) {
        throw LabelError(error.data());
    }
}

void LabelOutput::writeReportPdf(const report::Drawing& drawing, const std::string& path) {
    std::vector<CwReportShape> shapes;
    for (std::size_t page = 0; page < drawing.pages.size(); ++page) {
        for (const report::Shape& shape : drawing.pages[page].shapes) {
            shapes.push_back({static_cast<int>(page), static_cast<int>(shape.kind),
                              static_cast<int>(shape.align), shape.bold ? 1 : 0, shape.x, shape.y,
                              shape.width, shape.height, shape.size, shape.color, shape.text.data(),
                              shape.text.size()});
        }
    }
    std::array<char, 2048> error{};
    if (currentwriter_report_pdf(shapes.data(), shapes.size(), drawing.pages.size(), drawing.width,
                                 drawing.height, drawing.title.c_str(), path.c_str(), error.data(),
                                 error.size()) != 0) {
        throw LabelError(error.data());
    }
}

}  // namespace cli
