#include "cli/label_output.h"

#include <QGuiApplication>

#include "label/label_report.h"

namespace cli {
namespace {

char kProgram[] = "currentwriter-cli";
char kPlatformOption[] = "-platform";
char kOffscreen[] = "offscreen";

}  // namespace

LabelOutput::LabelOutput() : argv_{kProgram, kPlatformOption, kOffscreen, nullptr} {}

LabelOutput::~LabelOutput() = default;

void LabelOutput::print(const config::IniFile& settings, const std::string& text) {
    if (!application_) {
        application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    label::TQRLabelForm form(label::makeDefaultPrinter());
    form.applyLayout(settings);
    form.print(text);
}

}  // namespace cli
