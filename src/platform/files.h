#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// Which file a path reaches: on POSIX its device and inode, on Windows its volume's serial
// number and file index. Another file put in its place, or the name removed, gives another
// identity (or none), however long the old file is kept open.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` reaches (links followed); none when it cannot be reached.
std::optional<FileIdentity> fileIdentity(const std::string& path);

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

// Whether this process lets go of all its locks on a file as it closes any handle of that file
// (POSIX record locks, on which SQLite's journal relies); Windows keeps locks per handle.
constexpr bool kAnyCloseDropsFileLocks =
#ifdef _WIN32
    false;
#else
    true;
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

// Content made while it is written: `produce` hands its pieces, in order, to the function it
// is given, so that a large file never stands in memory whole. What `produce` throws ends the
// write (nothing replaced) and is thrown on as it is.
using ContentPieces = std::function<void(const std::function<void(const std::string&)>& write)>;

// writeFileAtomically of content made in pieces. Rewriting in place gathers the pieces first.
SaveMethod writeFileAtomically(const std::string& path, const ContentPieces& produce,
                               FileSystem& files = systemFileSystem(),
                               InPlace inPlace = InPlace::Allowed);

// A file the program keeps (the record store, the day log, the settings file...), which a file
// written on request must never replace.
struct KeptFile {
    std::string what;  // as in "NAME is the record store /var/lib/currentwriter/records.db"
    std::string path;
};

// The kept file that `path` would write, however it is spelled: "./", "..", an absolute
// path, a symbolic link (followed, dangling or not) or a hard link; null when none.
const KeptFile* keptFileNamed(const std::string& path, const std::vector<KeptFile>& kept);

// The file that writing `path` reaches: its symbolic links followed (a relative link from the
// link's folder), up to the name that is no link. Throws std::runtime_error for a loop.
std::string linkTarget(const std::string& path);

// Writes a file named on request (an export, a report). A symbolic link is followed and its
// target written; a regular file (or a missing one) is replaced whole through
// writeFileAtomically beside that target; a device or pipe is written directly. Throws
// std::runtime_error on any failure.
void writeNamedFile(const std::string& path, const std::string& content,
                    InPlace inPlace = InPlace::Allowed, FileSystem& files = systemFileSystem());
// The same, of content made in pieces (see ContentPieces).
void writeNamedFile(const std::string& path, const ContentPieces& produce,
                    InPlace inPlace = InPlace::Allowed, FileSystem& files = systemFileSystem());

// Writes all of `content` to the process's standard output, as bytes (no line-end
// translation); throws std::runtime_error when it cannot.
void writeStandardOutput(const std::string& content);

// The next line of standard input without its line end ('\n'); none at its end. Read through
// C's stdio, so that a program that reads a line needs no iostreams (whose set-up every start
// would pay).
std::optional<std::string> standardInputLine();

}  // namespace platform
