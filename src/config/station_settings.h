#pragma once

#include <string>

#include "config/ini_file.h"

namespace config {

// The [SYSTEM] section, as the window and the command line read it. The reader
// library's key has its own rule (config/reader_library.h).
struct StationSettings {
    std::string memoryFile;   // DefaultModuleFile: the selection memory
    std::string debug;        // Debug: the day log is written only when it is "1"
    std::string caption;      // Caption: the window's title and the log's start line
    std::string productName;  // ProductName: the window's product field
    std::string logoFile;     // LogoFile: relative to the program folder; none when empty
};

// Reads the section, with the defaults the station has always had.
StationSettings readStationSettings(const IniFile& settings);

}  // namespace config
