#include "cli/label_output.h"

#include <array>

#include "cli/label_module.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"

namespace cli {

LabelOutput::LabelOutput(std::string programDirectory)
    : programDirectory_(std::move(programDirectory)) {}

LabelOutput::~LabelOutput() = default;

void LabelOutput::print(const std::string& settings, const std::string& text) {
    const std::string path =
        programDirectory_ + platform::kPathSeparator + platform::nativeLibraryName(kCwLabelModule);
    // Loaded once and kept until the process ends: Qt's libraries come with it
    // and are not made to be unloaded while the program runs.
    static const platform::DynamicLibrary module(path);
    const auto printLabel = reinterpret_cast<CwPrintLabelFn>(module.symbol(kCwPrintLabelEntry));
    if (printLabel == nullptr) {
        throw LabelError("No label was printed: the label module " + path +
                         " is missing or damaged. Label text: \"" + text + "\"");
    }
    std::array<char, 2048> error{};
    if (printLabel(settings.data(), settings.size(), text.data(), text.size(), error.data(),
                   error.size()) != kCwLabelPrinted) {
        throw LabelError(error.data());
    }
}

}  // namespace cli
