#include "config/selection.h"

#include <algorithm>

namespace config {
namespace {

int indexOf(const std::vector<std::string>& items, const std::string& text) {
    const auto found = std::find(items.begin(), items.end(), text);
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

// The model shown after start-up, by the memory's most recent write: the first model
// when the memory holds none, -1 when the list lacks the remembered one.
int modelIndexAtStart(const std::vector<std::string>& models, const std::string& selectedModel,
                      const std::string& selectedCurrent) {
    if (selectedModel.empty() || selectedCurrent.empty()) {
        return 0;
    }
    return indexOf(models, selectedModel);
}

}  // namespace

void ModelListChange(SelectionControls& controls, const config::IniFile& settings,
                     const config::SelectionMemory& memory) {
    const std::string model = controls.modelText();
    controls.setCurrentItems(settings.readKeyNames(model));

    const std::string remembered = memory.FindRememberedCurrent(model).current;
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
    const int model = modelIndexAtStart(controls.modelItems(), selectedModel, selectedCurrent);
    controls.selectModel(model);
    if (model >= 0) {
        ModelListChange(controls, settings, memory);
    }
    if (selectedModel.empty() || selectedCurrent.empty()) {
        return;
    }
    const int current = indexOf(controls.currentItems(), selectedCurrent);
    if (current >= 0) {
        controls.selectCurrent(current);
    }
}

std::string modelShownAtStart(const IniFile& settings, const SelectionMemory& memory) {
    const RememberedSelection last = memory.FindRememberedCurrent({});  // the most recent
    const std::vector<std::string> models = settings.readKeyNames("SelectModule");
    const int index = modelIndexAtStart(models, last.model, last.current);
    return index >= 0 && index < static_cast<int>(models.size()) ? models[index] : std::string();
}

}  // namespace config
