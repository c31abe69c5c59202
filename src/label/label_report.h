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
    // Production mode's DataMatrix code beside the text ([PRINT] DataMatrix=1): its top-left
    // corner in millimetres inside the band, and the module's side in micrometres.
    bool dataMatrix = false;
    int dataMatrixLeft = 30;
    int dataMatrixTop = 2;
    int dataMatrixModule = 375;
};

// Reads the PRINT section key by key (Page_BottomMargin, Page_LeftMargin, Page_Length,
// Page_RightMargin, Page_TopMargin, Page_Width, Band_Height, Band_Width, Font_Size, and
// DataMatrix, DataMatrix_Left, DataMatrix_Top, DataMatrix_Module); a missing or malformed value
// gives its default. No range check, except a module of at least 100 micrometres.
LabelLayout readLabelLayout(const config::IniFile& settings);

// Draws one label page: the band at the top-left corner of the area inside the margins, the
// text element's box 0 mm / 1.32 mm inside the band, one line that is never wrapped, Arial
// regular at fontSize points, black on white. The painter must be active on a device whose page
// is the layout's page, with the coordinate origin at the page's top-left corner (full page).
// Text wider than the band runs on past it; nothing is clipped but the page itself.
// With layout.dataMatrix and a `dataMatrix` text, its DataMatrix code is drawn at
// DataMatrix_Left / DataMatrix_Top inside the band, in whole modules, with a one-module quiet zone.
void renderLabel(QPainter& painter, const LabelLayout& layout, const std::string& text,
                 const std::string& dataMatrix = {});

// No label came out. what() is the message for the operator and names the label's text.
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A label handed to the printer whose printing may still be under way.
class HandedLabel {
public:
    virtual ~HandedLabel() = default;
    // Waits until the label is printed, on whatever thread may wait; throws PrintError when
    // none came out.
    virtual void finish() = 0;
};

// Where labels go: the default printer in the product, stand-ins in tests and benchmarks.
class LabelPrinter {
public:
    virtual ~LabelPrinter() = default;
    // Hands one page over and returns what is left to wait for, so that a caller may wait off
    // the window's thread. This one prints at once (print, or printWithCode for a code) and
    // leaves nothing to wait for. Throws PrintError.
    virtual std::unique_ptr<HandedLabel> handOver(const LabelLayout& layout,
                                                  const std::string& text,
                                                  const std::string& dataMatrix);
    // Prints one page; returns once the page has been handed over. Throws PrintError.
    virtual void print(const LabelLayout& layout, const std::string& text) = 0;
    // The same page with a DataMatrix code (see renderLabel). A printer that cannot draw it
    // prints the text alone.
    virtual void printWithCode(const LabelLayout& layout, const std::string& text,
                               const std::string& dataMatrix) {
        (void)dataMatrix;
        print(layout, text);
    }
};

// The system's default printer, looked up at each print so that a printer set up while the
// program runs is used. No default printer, or a printer that refuses the job, throws PrintError.
std::unique_ptr<LabelPrinter> makeDefaultPrinter();

// Writes each label into one PDF file (replaced on every print), with the printed page's geometry.
class PdfLabelPrinter : public LabelPrinter {
public:
    explicit PdfLabelPrinter(std::string path);
    void print(const LabelLayout& layout, const std::string& text) override;
    void printWithCode(const LabelLayout& layout, const std::string& text,
                       const std::string& dataMatrix) override;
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
    // Sets the label's text (replacing the previous one, also when printing then fails) and prints
    // one page. Throws PrintError when no label came out.
    void print(const std::string& text);
    // The same with production mode's DataMatrix code (drawn when the layout asks for it).
    void print(const std::string& text, const std::string& dataMatrix);
    // The same, returning once the label is handed over (see LabelPrinter::handOver).
    std::unique_ptr<HandedLabel> handOver(const std::string& text, const std::string& dataMatrix);

    const LabelLayout& layout() const { return layout_; }
    const std::string& labelText() const { return text_; }
    const std::string& labelCode() const { return code_; }

private:
    std::unique_ptr<LabelPrinter> printer_;
    // The report: page size and margins, and the geometry of its one band (bandHeight,
    // bandWidth) and of the text element on it (fontSize).
    LabelLayout layout_;
    // The text element's text.
    std::string text_;
    std::string code_;  // the DataMatrix code's text; empty: none
};

}  // namespace label
