#include "config/station_paths.h"

#include "config/ini_file.h"
#include "platform/files.h"

namespace config {
namespace {

// A path from the paths file: relative ones are taken from the program folder.
std::string fromProgramFolder(const std::string& programDirectory, const std::string& path) {
    if (platform::nativePath(path).is_absolute()) {
        return path;
    }
    return programDirectory + platform::kPathSeparator + path;
}

}  // namespace

std::string StationPaths::memoryFile(const std::string& configured) const {
    if (memoryDirectory.empty() || configured.empty() ||
        platform::nativePath(configured).is_absolute()) {
        return configured;
    }
    return memoryDirectory + platform::kPathSeparator + configured;
}

StationPaths readStationPaths(const std::string& programDirectory,
                              const std::string& programSettingsFile) {
    StationPaths paths{programSettingsFile, programDirectory, programDirectory, {}};
    // A missing paths file reads as an empty one: the program folder's paths.
    const IniFile file(programDirectory + platform::kPathSeparator + kPathsFileName);
    const std::string settings = file.readString("PATHS", "Settings", "");
    if (!settings.empty()) {
        paths.settingsFile = fromProgramFolder(programDirectory, settings);
        paths.logoDirectory = platform::directoryOf(paths.settingsFile);
    }
    const std::string station = file.readString("PATHS", "Station", "");
    if (!station.empty()) {
        paths.stationDirectory = fromProgramFolder(programDirectory, station);
        paths.memoryDirectory = paths.stationDirectory;
    }
    return paths;
}

}  // namespace config
