// What the command line hands to the label code's C entry points (a label, the report's
// shapes), loaded (Linux) or linked in (Windows) alike.
#include <array>
#include <vector>

#include "cli/label_module.h"
#include "cli/label_output.h"
#include "report/drawing.h"

namespace cli {

production::LabelResult printLabelWith(CwPrintLabelFn print, const std::string& settings,
                                       const std::string& text, const std::string& dataMatrix) {
    const CwLabel label{settings.data(), settings.size(),   text.data(),
                        text.size(),     dataMatrix.data(), dataMatrix.size()};
    std::array<char, 2048> error{};
    if (print(&label, error.data(), error.size()) != kCwLabelPrinted) {
        return production::LabelResult::notPrinted(error.data());
    }
    return production::LabelResult::printed();
}

void writeReportPdfWith(CwReportPdfFn write, const report::Drawing& drawing,
                        const std::string& path) {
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
    if (write(shapes.data(), shapes.size(), drawing.pages.size(), drawing.width, drawing.height,
              drawing.title.c_str(), path.c_str(), error.data(), error.size()) != 0) {
        throw LabelError(error.data());
    }
}

}  // namespace cli
