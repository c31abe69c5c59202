#pragma once

#include <string>

namespace platform {

// Full path of the running program file.
std::string programFilePath();

// The file's directory, without a trailing separator.
std::string directoryOf(const std::string& path);
// The file name without directory and extension.
std::string baseNameOf(const std::string& path);
// The path with its extension replaced by `extension` (appended when it has none).
std::string replaceExtension(const std::string& path, const std::string& extension);

// True for an existing file that is not a directory.
bool isExistingFile(const std::string& path);

constexpr char kPathSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

}  // namespace platform
