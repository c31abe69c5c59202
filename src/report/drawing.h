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

// The colours of the three results, in the chart and the tables: the result panel's (blue for
// a pass, vermillion for a failure, yellow for a duplicate), which stay apart for the common
// colour-vision deficiencies where green and red become one olive.
inline constexpr std::uint32_t kPassColor = 0x0072b2;
inline constexpr std::uint32_t kFailColor = 0xd55e00;
inline constexpr std::uint32_t kDuplicateColor = 0xf0e442;
// Yellow is too light for words on white: a duplicate's figures are written in ink.
inline constexpr std::uint32_t kDuplicateText = 0x000000;

}  // namespace report
