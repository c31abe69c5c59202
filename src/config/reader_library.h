#pragma once

#include <string>

#include "config/ini_file.h"

namespace config {

// The reader library both programs load, from the `[SYSTEM] ReaderLibrary`
// setting: missing or empty gives `bareName` unchanged (the binding maps the
// Windows name to this platform's); an absolute path is taken as it is; a
// relative path is taken from `programDirectory`.
std::string readerLibraryPath(const IniFile& settings, const std::string& programDirectory,
                              const std::string& bareName = "CR95HF.dll");

}  // namespace config
