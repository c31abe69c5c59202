#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace report {

enum class Align { Left, Center, Right };

// One thing drawn on a page, in points from the page's top left corner. The report is
// described once as shapes; the PDF and the HTML back ends only draw them.
struct Shape {
    enum class Kind { Box, Line, Text };
    Kind kind = Kind::Box;
    double x = 0;
    double y = 0;
    double width = 0;  // a line goes from (x, y) to (x + width, y + height)
    double height = 0;
    std::uint32_t color = 0;  // 0xRRGGBB: a box's fill, a line's or a text's colour
    double size = 1;          // a text's size or a line's width, in points
    bool bold = false;
    Align align = Align::Left;  // a text within its box, centred from top to bottom
    std::string text;           // UTF-8
};

struct Page {
    std::vector<Shape> shapes;
};

struct Drawing {
    double width = 595;  // A4 in points
    double height = 842;
    std::string title;
    std::vector<Page> pages;
};

// The colours of the three results, in the chart and the tables.
inline constexpr std::uint32_t kPassColor = 0x2e7d32;
inline constexpr std::uint32_t kFailColor = 0xc62828;
inline constexpr std::uint32_t kDuplicateColor = 0xf9a825;

}  // namespace report
