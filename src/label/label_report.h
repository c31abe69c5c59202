#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "config/ini_file.h"

class QPainter;

namespace label {

// The label's geometry: lengths in whole millimetres, the font size in points.
struct LabelLayout {
    int pageBottomMargin = 5;
    int pageLeftMargin = 5;
    int pageLength = 35;
    int pageRightMargin = 5;
    int pageTopMargin = 5;
    int pageWidth = 70;
    int bandHeight = 25;
    int bandWidth = 60;
    int fontSize = 12;
};

// Reads the PRINT section key by key (Page_BottomMargin, Page_LeftMargin, Page_Length,
// Page_RightMargin, Page_TopMargin, Page_Width, Band_Height, Band_Width, Font_Size); a missing
// or malformed value gives its default. No range check.
LabelLayout readLabelLayout(const config::IniFile& settings);

// Draws one label page: the band at the top-left corner of the area inside the margins, the
// text element's box 0 mm / 1.32 mm inside the band, one line that is never wrapped, Arial
// regular at fontSize points, black on white. The painter must be active on a device whose page
// is the layout's page, with the coordinate origin at the page's top-left corner (full page).
// Text wider than the band runs on past it; nothing is clipped but the page itself.
void renderLabel(QPainter& painter, const LabelLayout& layout, const std::string& text);

// No label came out. what() is the message for the operator and names the label's text.
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where labels go: the default printer in the product, stand-ins in tests and benchmarks.
class LabelPrinter {
public:
    virtual ~LabelPrinter() = default;
    // Prints one page; returns once the page has been handed over. Throws PrintError.
    virtual void print(const LabelLayout& layout, const std::string& text) = 0;
};

// The system's default printer, looked up at each print so that a printer set up while the
// program runs is used. No default printer, or a printer that refuses the job, throws PrintError.
std::unique_ptr<LabelPrinter> makeDefaultPrinter();

// Writes each label into one PDF file (replaced on every print), with the printed page's geometry.
class PdfLabelPrinter : public LabelPrinter {
public:
    explicit PdfLabelPrinter(std::string path);
    void print(const LabelLayout& layout, const std::string& text) override;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The hidden label window: holds the label report and prints it. Never shown, so not a widget.
class LabelForm {
public:
    // printer must not be null.
    explicit LabelForm(std::unique_ptr<LabelPrinter> printer);

    // What the main window's activation handler does: applies the PRINT section to the report.
    void applyLayout(const config::IniFile& settings);
    // Sets QRLabel1's text (replacing the previous one, also when printing then fails) and prints
    // one page. Throws PrintError when no label came out.
    void print(const std::string& text);

    const LabelLayout& layout() const { return QuickRep1; }
    const std::string& labelText() const { return QRLabel1; }

private:
    std::unique_ptr<LabelPrinter> printer_;
    // The report: page size and margins, and the geometry of its one band DetailBand1
    // (bandHeight, bandWidth) and of the text element on it (fontSize).
    LabelLayout QuickRep1;
    // The text element's text.
    std::string QRLabel1;
};

}  // namespace label
