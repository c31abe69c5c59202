#pragma once

#include <string>
#include <vector>

#include "config/ini_file.h"
#include "config/selection_memory.h"

namespace config {

// The two lists and the code field, as the selection logic sees them.
// Selecting from code never raises the lists' change events.
class SelectionControls {
public:
    virtual ~SelectionControls() = default;

    virtual std::string modelText() const = 0;  // empty when nothing is selected
    virtual std::string currentText() const = 0;
    virtual std::vector<std::string> modelItems() const = 0;
    virtual std::vector<std::string> currentItems() const = 0;
    virtual void selectModel(int index) = 0;  // an index outside the items selects nothing
    virtual void selectCurrent(int index) = 0;
    virtual void setCurrentItems(
        const std::vector<std::string>& items) = 0;  // clears the selection
    virtual void setCodeText(const std::string& code) = 0;
};

// Each takes the settings file as the calling handler opened it, so that one
// action reads the file once.

// The operator chose a model: fill the currents from the model's section and
// preselect the model's remembered current; then show its code.
void ModelListChange(SelectionControls& controls, const config::IniFile& settings,
                     const config::SelectionMemory& memory);

// The operator chose a current: show its code, or "NOT MATCHED".
void CurrentComboBoxChange(SelectionControls& controls, const config::IniFile& settings);

// Start-up: select the most recent model and current again.
void RestoreSelection(SelectionControls& controls, const config::IniFile& settings,
                      const config::SelectionMemory& memory, const std::string& selectedModel,
                      const std::string& selectedCurrent);

// The model RestoreSelection shows, for a program without the lists: empty when
// the remembered model is no longer listed, or when there are no models.
std::string modelShownAtStart(const IniFile& settings, const SelectionMemory& memory);

}  // namespace config
