#pragma once

#include <functional>
#include <string>

#include "reader/cr95hf_binding.h"
#include "reader/operator_panel.h"
#include "reader/outcome.h"
#include "reader/tag_exchange.h"

namespace reader {

// What the write needs of the main window besides the panel.
struct WriteHooks {
    // Records the selection in the window's state (SelectedModel, SelectedCurrent).
    std::function<void(const std::string& model, const std::string& current)> select;
    // Remembers and saves the selection; throws when the memory cannot be saved,
    // which ends the write before anything is sent.
    std::function<void(const std::string& model, const std::string& current)> remember;
    // Prints the label after a successful write.
    std::function<void(const std::string& text)> printLabel;
};

// "Write Data": remembers the selection, writes the code field's text into
// block 0 of the tag, and prints the label when the tag confirms the write.
// Throws what `remember` or `printLabel` throw.
Outcome runTagWrite(CCR95HFDLLWORKER& binding, OperatorPanel& panel, const WriteHooks& hooks);

}  // namespace reader
