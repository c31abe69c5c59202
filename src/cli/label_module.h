#pragma once

#include <cstddef>

// The label printing of the command line, and the drawing of a PDF report, in a
// library of its own beside the program (libcurrentwriter-label.so): it brings
// Qt's GUI and printing libraries, which a run without a label or a PDF then
// never loads. Plain C at the boundary, and no exception crosses it.
extern "C" {

// What the module's entry point returns.
enum CwLabelResult { kCwLabelPrinted = 0, kCwLabelNotPrinted = 1 };

// One label: the settings file's bytes (its PRINT layout), the text, and the device's
// DataMatrix code (drawn when the layout asks for it; length 0: none). None need end in NUL.
struct CwLabel {
    const char* settings;
    std::size_t settingsLength;
    const char* text;
    std::size_t textLength;
    const char* dataMatrix;
    std::size_t dataMatrixLength;
};

// Prints `label` on the default printer. On failure writes the reason, NUL-terminated, into
// `error` (at most `errorSize` bytes). The entry's name carries its version: a changed
// CwLabel gets a new name, so a module older than the program is found out by name.
using CwPrintLabelFn = int (*)(const CwLabel* label, char* error, std::size_t errorSize);

// Makes the GUI application object that printing needs and keeps it until the
// stop entry is called, for a run that needs Qt before its label (the record
// store). Nothing happens when an application object exists. 0 on success.
using CwLabelStartFn = int (*)();
using CwLabelStopFn = void (*)();

// One shape of a report page (report::Shape across the boundary); `text` is UTF-8
// and need not end in NUL.
struct CwReportShape {
    int page;
    int kind;   // report::Shape::Kind
    int align;  // report::Align
    int bold;
    double x, y, width, height, size;
    unsigned color;
    const char* text;
    std::size_t textLength;
};

// Writes the pages (`pageCount` of `width` by `height` points, the shapes in page
// order) as a PDF file at `path`, replaced whole or not at all. 0 on success; on
// failure the reason goes into `error` as for a label.
using CwReportPdfFn = int (*)(const CwReportShape* shapes, std::size_t shapeCount,
                              std::size_t pageCount, double width, double height, const char* title,
                              const char* path, char* error, std::size_t errorSize);
}

// The entry points' exported names. The first label entry (text only) is gone; its name tells
// a module that is older than the program.
inline constexpr const char* kCwPrintLabelEntry = "currentwriter_print_label_2";
inline constexpr const char* kCwOldPrintLabelEntry = "currentwriter_print_label";
inline constexpr const char* kCwLabelStartEntry = "currentwriter_label_start";
inline constexpr const char* kCwLabelStopEntry = "currentwriter_label_stop";
inline constexpr const char* kCwReportPdfEntry = "currentwriter_report_pdf";
// The module by its Windows name, as the reader library is named.
inline constexpr const char* kCwLabelModule = "currentwriter-label.dll";
