#pragma once

#include <string>

#include "config/ini_file.h"
#include "config/station_paths.h"

namespace cli {

// The program folder as the window sees it: its settings file, the selection
// memory file named there and the day log, shared with the window program.
class ProgramFolder {
public:
    // Reads `<programDirectory>/currentwriter.ini`. Throws UsageError when the
    // file cannot be read: the command line never runs on defaults.
    explicit ProgramFolder(const std::string& programDirectory);

    const config::IniFile& settings() const { return settings_; }
    const std::string& settingsText() const { return settingsText_; }  // the file's bytes
    const std::string& programDirectory() const { return programDirectory_; }
    const std::string& settingsPath() const { return settingsPath_; }
    // The log, the record files and the offline buffer: the program folder, or the
    // station folder an installed package names.
    const std::string& stationDirectory() const { return paths_.stationDirectory; }
    const std::string& memoryPath() const { return memoryPath_; }

    // The reader library as the window loads it: the ReaderLibrary setting (a
    // relative path taken from the program folder), or the vendor's bare name.
    std::string readerLibrary() const;

    // One line in the window's day log, LOG/<yyyymmdd>/currentwriter.txt.
    void log(const std::string& message) const;
    // Today's day log file.
    std::string dayLogFile() const;

private:
    std::string programDirectory_;
    config::StationPaths paths_;
    std::string settingsPath_;
    std::string settingsText_;
    config::IniFile settings_;
    std::string memoryPath_;
    std::string debug_;
    std::string logDirectory_;
};

// Both programs share one settings file, one day log and one program name in it.
inline constexpr const char* kWindowProgramName = "currentwriter";

}  // namespace cli
