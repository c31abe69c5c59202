#include "cli/program_folder.h"

#include "cli/arguments.h"
#include "config/reader_library.h"
#include "config/station_settings.h"
#include "log/operation_log.h"
#include "platform/files.h"

namespace cli {

ProgramFolder::ProgramFolder(const std::string& programDirectory)
    : programDirectory_(programDirectory),
      settingsPath_(programDirectory + platform::kPathSeparator + kWindowProgramName + ".ini") {
    if (!platform::isExistingFile(settingsPath_) ||
        !platform::readWholeFile(settingsPath_, settingsText_)) {
        throw UsageError("the settings file " + settingsPath_ + " cannot be read");
    }
    settings_ = config::IniFile::fromText(settingsText_);
    const config::StationSettings system = config::readStationSettings(settings_);
    memoryPath_ = system.memoryFile;
    debug_ = system.debug;
    logDirectory_ = programDirectory + platform::kPathSeparator + "LOG" + platform::kPathSeparator;
}

std::string ProgramFolder::readerLibrary() const {
    return config::readerLibraryPath(settings_, programDirectory_);
}

void ProgramFolder::log(const std::string& message) const {
    oplog::WriteLog(debug_, logDirectory_, kWindowProgramName, message, 1);
}

}  // namespace cli
