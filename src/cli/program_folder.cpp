#include "cli/program_folder.h"

#include "cli/arguments.h"
#include "config/reader_library.h"
#include "config/station_settings.h"
#include "log/operation_log.h"
#include "platform/files.h"

namespace cli {

ProgramFolder::ProgramFolder(const std::string& programDirectory)
    : programDirectory_(programDirectory),
      paths_(config::readStationPaths(
          programDirectory,
          programDirectory + platform::kPathSeparator + kWindowProgramName + ".ini")),
      settingsPath_(paths_.settingsFile) {
    if (!platform::isExistingFile(settingsPath_) ||
        !platform::readWholeFile(settingsPath_, settingsText_)) {
        throw UsageError("the settings file " + settingsPath_ + " cannot be read");
    }
    settings_ = config::IniFile::fromText(settingsText_);
    const config::StationSettings station = config::readStationSettings(settings_);
    memoryPath_ = paths_.memoryFile(station.memoryFile);
    debug_ = station.debug;
    logDirectory_ =
        paths_.stationDirectory + platform::kPathSeparator + "LOG" + platform::kPathSeparator;
}

std::string ProgramFolder::readerLibrary() const {
    return config::readerLibraryPath(settings_, programDirectory_);
}

std::string ProgramFolder::dayLogFile() const {
    return oplog::dayLogFile(logDirectory_, kWindowProgramName);
}

void ProgramFolder::log(const std::string& message) const {
    oplog::WriteLog(debug_, logDirectory_, kWindowProgramName, message, 1);
}

}  // namespace cli
