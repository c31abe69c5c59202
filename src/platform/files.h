#pragma once

#include <functional>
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

// Reads the whole file; false when it cannot be opened or a read fails.
bool readWholeFile(const std::string& path, std::string& content);

// True for an existing file that is not a directory.
bool isExistingFile(const std::string& path);

constexpr char kPathSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

}  // namespace platform

namespace platform {

// Replaces the file's content as a whole: the bytes go to a temporary file in
// the same directory, which is then renamed over the target, so a crash or a
// full disk leaves the old content intact. An existing target that this process
// may not write is refused, as an in-place write would be. Throws
// std::runtime_error on any failure. `beforeRename` lets tests interrupt the save.
void writeFileAtomically(const std::string& path, const std::string& content,
                         const std::function<void()>& beforeRename = {});

}  // namespace platform
