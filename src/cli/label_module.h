#pragma once

#include <cstddef>

// The label printing of the command line, in a library of its own beside the
// program (libcurrentwriter-label.so): it brings Qt's GUI and printing
// libraries, which a run without a label then never loads. Plain C at the
// boundary, and no exception crosses it.
extern "C" {

// What the module's entry point returns.
enum CwLabelResult { kCwLabelPrinted = 0, kCwLabelNotPrinted = 1 };

// Prints one label with the PRINT layout of `settings` (the settings file's
// bytes) and `text`, on the default printer. On failure writes the reason,
// NUL-terminated, into `error` (at most `errorSize` bytes).
using CwPrintLabelFn = int (*)(const char* settings, std::size_t settingsLength, const char* text,
                               std::size_t textLength, char* error, std::size_t errorSize);

// Makes the GUI application object that printing needs and keeps it until the
// stop entry is called, for a run that needs Qt before its label (the record
// store). Nothing happens when an application object exists. 0 on success.
using CwLabelStartFn = int (*)();
using CwLabelStopFn = void (*)();
}

// The entry point's exported name.
inline constexpr const char* kCwPrintLabelEntry = "currentwriter_print_label";
inline constexpr const char* kCwLabelStartEntry = "currentwriter_label_start";
inline constexpr const char* kCwLabelStopEntry = "currentwriter_label_stop";
// The module by its Windows name, as the reader library is named.
inline constexpr const char* kCwLabelModule = "currentwriter-label.dll";
