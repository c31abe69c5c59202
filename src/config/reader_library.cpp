#include "config/reader_library.h"

#include <filesystem>

#include "platform/files.h"

namespace config {

std::string readerLibraryPath(const IniFile& settings, const std::string& programDirectory,
                              const std::string& bareName) {
    const std::string configured = settings.readString("SYSTEM", "ReaderLibrary", "");
    if (configured.empty()) {
        return bareName;
    }
    if (std::filesystem::path(configured).is_absolute()) {
        return configured;
    }
    return programDirectory + platform::kPathSeparator + configured;
}

}  // namespace config
