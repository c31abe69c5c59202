#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "cli/label_module.h"
#include "production/device_cycle.h"

namespace platform {
class DynamicLibrary;
}
namespace report {
struct Drawing;
}

namespace cli {

// No label came out; what() says why, as the window says it.
class LabelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Prints labels as the window does (the label report with the PRINT layout on
// the default printer, and production mode's DataMatrix code), through the label
// module beside the program, loaded on the first label only.
class LabelOutput {
public:
    explicit LabelOutput(std::string programDirectory);
    ~LabelOutput();
    LabelOutput(const LabelOutput&) = delete;
    LabelOutput& operator=(const LabelOutput&) = delete;

    // `settings` is the settings file's content; `dataMatrix` empty: no code. A label that did
    // not come out (a missing or older module too) is the result, with the message for the
    // operator.
    production::LabelResult print(const std::string& settings, const std::string& text,
                                  const std::string& dataMatrix);

    // Makes the GUI application object now, for a run that needs Qt before its
    // label; kept until this object goes. Throws LabelError.
    void startApplication();

    // Writes the report's pages as a PDF file through the same module. Throws LabelError.
    void writeReportPdf(const report::Drawing& drawing, const std::string& path);

private:
    const platform::DynamicLibrary& module();
    std::string moduleMissing(const std::string& text) const;

    std::string programDirectory_;
    std::string path_;
    bool started_ = false;
};

// Hands the report's shapes to the label code's PDF entry point `write`. Throws LabelError.
void writeReportPdfWith(CwReportPdfFn write, const report::Drawing& drawing,
                        const std::string& path);

// Hands one label to the label code's entry point `print`: printed, or why not.
production::LabelResult printLabelWith(CwPrintLabelFn print, const std::string& settings,
                                       const std::string& text, const std::string& dataMatrix);

}  // namespace cli
