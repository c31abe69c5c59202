#include "config/selection.h"

#include <algorithm>

namespace config {
namespace {

int indexOf(const std::vector<std::string>& items, const std::string& text) {
    const auto found = std::find(items.begin(), items.end(), text);
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

}  // namespace

void ModeComboBoxChange(SelectionControls& controls, const config::IniFile& settings,
                        const config::SelectionMemory& memory) {
    std::string model = controls.modelText();
    controls.setCurrentItems(settings.readKeyNames(model));

    std::string remembered;
    memory.FindRememberedCurrent(model, remembered);
    if (remembered.empty()) {
        controls.selectCurrent(0);
    } else {
        // Exact comparison: a current differing in letter case is not the one remembered.
        controls.selectCurrent(indexOf(controls.currentItems(), remembered));
    }
    CurrentComboBoxChange(controls, settings);
}

void CurrentComboBoxChange(SelectionControls& controls, const config::IniFile& settings) {
    controls.setCodeText(
        settings.readString(controls.modelText(), controls.currentText(), "NOT MATCHED"));
}

void RestoreSelection(SelectionControls& controls, const config::IniFile& settings,
                      const config::SelectionMemory& memory, const std::string& selectedModel,
                      const std::string& selectedCurrent) {
    if (selectedModel.empty() || selectedCurrent.empty()) {
        controls.selectModel(0);
        ModeComboBoxChange(controls, settings, memory);
        return;
    }
    const int model = indexOf(controls.modelItems(), selectedModel);
    if (model >= 0) {
        controls.selectModel(model);
        ModeComboBoxChange(controls, settings, memory);
    } else {
        controls.selectModel(-1);
    }
    const int current = indexOf(controls.currentItems(), selectedCurrent);
    if (current >= 0) {
        controls.selectCurrent(current);
    }
}

}  // namespace config
