#pragma once

#include "config/ini_file.h"
#include "reader/operator_view.h"
#include "reader/outcome.h"
#include "reader/reader_binding.h"

namespace reader {

// "Read Data": reads block 0 of the tag, shows its code and the current of the
// shown model that carries that code. `settings` is the settings file as opened
// for this click.
Outcome runTagRead(ReaderBinding& binding, const config::IniFile& settings, OperatorView& view);

}  // namespace reader
