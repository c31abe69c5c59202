#pragma once

#include <ctime>
#include <filesystem>
#include <string>

#include "platform/file_system.h"

namespace platform {

// Full path of the running program file.
std::string programFilePath();

// The tool's 8-bit path string as the system's own path, and back. On Windows
// the string is UTF-8 where it is valid UTF-8 and the system's code page
// otherwise; the way back gives UTF-8.
std::filesystem::path nativePath(const std::string& path);
std::string pathString(const std::filesystem::path& path);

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

// True when both paths name one file, however spelled: the same file (device and inode)
// when both exist, otherwise the same absolute path once ".", ".." and links are resolved.
bool sameFile(const std::string& first, const std::string& second);

// Why this process may not write in the folder of `path`, and how an administrator
// mends it, when the folder belongs to a group the user is not in (a shared station
// folder: "the user ... is not in the group ..."); empty otherwise.
std::string writeAccessHint(const std::string& path);

// The calendar time on the local clock.
std::tm localTime(std::time_t time);

constexpr char kPathSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

// How writeFileAtomically put the content in place.
enum class SaveMethod {
    Replaced,  // a temporary file renamed over the target
    InPlace,   // the folder refused a temporary file: the target itself rewritten
};

// Whether writeFileAtomically may rewrite the target where it is.
enum class InPlace { Allowed, Refused };

// Replaces the file's content as a whole: the bytes go to a temporary file in
// the same directory, which is then renamed over the target, so a crash or a
// full disk leaves the old content intact. When the directory refuses the
// temporary file but the existing target may be written, the target is
// rewritten in place and flushed to the disk (unless `inPlace` refuses it);
// should that fail, its old content is written back. An existing target that
// this process may not write is refused. Throws std::runtime_error on any failure.
SaveMethod writeFileAtomically(const std::string& path, const std::string& content,
                               FileSystem& files = systemFileSystem(),
                               InPlace inPlace = InPlace::Allowed);

}  // namespace platform
