#pragma once

// Reads PDFs back through poppler's command line tools, independently of Qt.

#include <optional>
#include <string>
#include <vector>

namespace label_test {

constexpr double kPointsPerMm = 72.0 / 25.4;

struct PdfInfo {
    int pages = 0;
    double widthPt = 0;
    double heightPt = 0;
};

// A word as pdftotext -bbox sees it, in points from the page's top-left corner.
struct PdfWord {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Empty when pdfinfo does not accept the file (missing, empty or still being written).
std::optional<PdfInfo> pdfInfo(const std::string& path);
std::vector<PdfWord> pdfWords(const std::string& path);
// The font names pdffonts lists, e.g. "ABCDEF+LiberationSans".
std::vector<std::string> pdfFontNames(const std::string& path);

}  // namespace label_test
