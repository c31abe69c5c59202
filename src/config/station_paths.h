#pragma once

#include <string>

namespace config {

// Where a station keeps its files. In a program folder (the zip, a build) everything
// sits beside the program and a relative memory file is taken from the working
// directory, as on the original station. An installed package puts a paths file
// beside the program that names the settings file and one writable station folder:
//
//   [PATHS]
//   Settings=/etc/currentwriter/currentwriter.ini
//   Station=/var/lib/currentwriter
//
// The station folder then holds the day log, the record files, the offline buffer
// and a relative memory file; a relative logo is taken from the settings file's
// folder. The reader library and the label module stay in the program folder.
struct StationPaths {
    std::string settingsFile;
    std::string stationDirectory;  // LOG/, a relative Records, records-pending.db
    std::string logoDirectory;     // a relative LogoFile
    std::string memoryDirectory;   // a relative DefaultModuleFile; empty: the working directory

    // The memory file as it is opened: `configured` itself unless a memory
    // directory is set and `configured` is relative.
    std::string memoryFile(const std::string& configured) const;
};

// The paths file's name; only the package installs it.
inline constexpr const char* kPathsFileName = "currentwriter.paths";

// The paths for the program in `programDirectory`, whose own settings file is
// `programSettingsFile`. Without a paths file (or for a key it lacks) the program
// folder's: exactly what the tool did before packages. A relative path in the
// paths file is taken from the program folder.
StationPaths readStationPaths(const std::string& programDirectory,
                              const std::string& programSettingsFile);

}  // namespace config
