#include "report/html_report.h"

#include <cstdio>

namespace report {
namespace {

std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Control characters have no place in XML.
                out += (static_cast<unsigned char>(c) < 0x20 && c != '\t') ? ' ' : c;
        }
    }
    return out;
}

std::string num(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

std::string colour(std::uint32_t rgb) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%06x", static_cast<unsigned>(rgb & 0xffffff));
    return buffer;
}

std::string svgShape(const Shape& shape) {
    switch (shape.kind) {
        case Shape::Kind::Box:
            return "<rect x=\"" + num(shape.x) + "\" y=\"" + num(shape.y) + "\" width=\"" +
                   num(shape.width) + "\" height=\"" + num(shape.height) + "\" fill=\"" +
                   colour(shape.color) + "\"/>";
        case Shape::Kind::Line:
            return "<line x1=\"" + num(shape.x) + "\" y1=\"" + num(shape.y) + "\" x2=\"" +
                   num(shape.x + shape.width) + "\" y2=\"" + num(shape.y + shape.height) +
                   "\" stroke=\"" + colour(shape.color) + "\" stroke-width=\"" + num(shape.size) +
                   "\"/>";
        case Shape::Kind::Text: {
            const double x = shape.align == Align::Left     ? shape.x
                             : shape.align == Align::Center ? shape.x + shape.width / 2
                                                            : shape.x + shape.width;
            const char* anchor = shape.align == Align::Left     ? "start"
                                 : shape.align == Align::Center ? "middle"
                                                                : "end";
            // The baseline a third of the size below the box's middle centres the letters.
            return "<text x=\"" + num(x) + "\" y=\"" +
                   num(shape.y + shape.height / 2 + shape.size * 0.35) + "\" font-size=\"" +
                   num(shape.size) + "\" text-anchor=\"" + anchor + "\"" +
                   (shape.bold ? " font-weight=\"bold\"" : "") + " fill=\"" + colour(shape.color) +
                   "\">" + escaped(shape.text) + "</text>";
        }
    }
    return {};
}

}  // namespace

std::string htmlReport(const Drawing& drawing) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
        escaped(drawing.title) +
        "</title>\n<style>\n"
        "body { background: #e0e0e0; margin: 0; }\n"
        "svg { display: block; margin: 16px auto; background: #fff; "
        "box-shadow: 0 1px 4px rgba(0,0,0,.3); font-family: Helvetica, Arial, sans-serif; }\n"
        "@media print { body { background: none; } svg { margin: 0; box-shadow: none; "
        "break-after: page; } }\n"
        "</style>\n</head>\n<body>\n";
    for (const Page& page : drawing.pages) {
        html += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + num(drawing.width) +
                " " + num(drawing.height) + "\" width=\"" + num(drawing.width) + "pt\" height=\"" +
                num(drawing.height) + "pt\">\n";
        for (const Shape& shape : page.shapes) {
            html += svgShape(shape) + "\n";
        }
        html += "</svg>\n";
    }
    return html + "</body>\n</html>\n";
}

}  // namespace report
