#pragma once

#include <memory>
#include <string>

#include "config/ini_file.h"

class QGuiApplication;

namespace cli {

// Prints labels as the window does: the label report with the PRINT layout on
// the default printer. Qt's fonts and printing want a GUI application object;
// it is made on the first label only, on the offscreen platform, so a command
// line without a label never pays for it and none needs a display.
class LabelOutput {
public:
    LabelOutput();
    ~LabelOutput();
    LabelOutput(const LabelOutput&) = delete;
    LabelOutput& operator=(const LabelOutput&) = delete;

    // Throws label::PrintError when no label came out.
    void print(const config::IniFile& settings, const std::string& text);

private:
    int argc_ = 3;
    char* argv_[4];
    std::unique_ptr<QGuiApplication> application_;
};

}  // namespace cli
