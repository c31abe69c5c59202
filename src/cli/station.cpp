#include "cli/station.h"

#include <filesystem>

#include "cli/arguments.h"
#include "log/operation_log.h"
#include "platform/files.h"

namespace cli {

Station::Station(const std::string& programDirectory)
    : programDirectory_(programDirectory),
      settingsPath_(programDirectory + platform::kPathSeparator + kWindowProgramName + ".ini") {
    if (!platform::isExistingFile(settingsPath_) ||
        !platform::readWholeFile(settingsPath_, settingsText_)) {
        throw UsageError("the settings file " + settingsPath_ + " cannot be read");
    }
    settings_ = config::IniFile::fromText(settingsText_);
    memoryPath_ = settings_.readString("SYSTEM", "DefaultModuleFile", "DefaultModuleFile.TXT");
    debug_ = settings_.readString("SYSTEM", "Debug", "0");
    logDirectory_ = programDirectory + platform::kPathSeparator + "LOG" + platform::kPathSeparator;
}

std::string Station::readerLibrary() const {
    const std::string configured = settings_.readString("SYSTEM", "ReaderLibrary", "");
    if (configured.empty()) {
        return "CR95HF.dll";  // mapped to this platform's name by the binding
    }
    if (std::filesystem::path(configured).is_absolute()) {
        return configured;
    }
    return programDirectory_ + platform::kPathSeparator + configured;
}

void Station::log(const std::string& message) const {
    oplog::WriteLog(debug_, logDirectory_, kWindowProgramName, message, 1);
}

}  // namespace cli
