#pragma once

#include "config/ini_file.h"
#include "reader/cr95hf_binding.h"
#include "reader/operator_panel.h"
#include "reader/outcome.h"

namespace reader {

// "Read Data": reads block 0 of the tag, shows its code and the current of the
// shown model that carries that code. `settings` is the settings file as opened
// for this click.
Outcome runTagRead(CCR95HFDLLWORKER& binding, const config::IniFile& settings,
                   OperatorPanel& panel);

}  // namespace reader
