#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace platform {

// An open file; closed when destroyed. Every step reports its own error, so a
// writer can tell a full disk from a refused folder and keep the old content.
class WritableFile {
public:
    virtual ~WritableFile() = default;
    // One write at the file's position (at its end when opened for appending);
    // `written` may come out short of `size` without an error.
    virtual std::error_code write(const char* data, std::size_t size, std::size_t& written) = 0;
    // Cuts the file to `size` bytes.
    virtual std::error_code truncate(std::uint64_t size) = 0;
    // The file's current length.
    virtual std::error_code size(std::uint64_t& size) = 0;
    // Waits until the written bytes are on the disk.
    virtual std::error_code flush() = 0;
    // Closes the file; a later close does nothing.
    virtual std::error_code close() = 0;
};

enum class OpenMode {
    Append,          // an existing file, written at its end
    AppendOrCreate,  // as Append, creating a missing file
    Overwrite,       // an existing file, written from its start and not emptied
};

enum class FileKind { Missing, File, Directory, Other };

// The file-system steps of the files the tool writes (the selection memory and
// the operation log). The system's own is systemFileSystem(); tests pass one
// that fails chosen steps. Paths are the tool's 8-bit path strings (UTF-8 on
// Windows where valid, else the system's code page).
class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual std::unique_ptr<WritableFile> open(const std::string& path, OpenMode mode,
                                               std::error_code& error) = 0;
    // Creates a new, empty file with a unique name in the directory of `path`,
    // with the permissions `path` has (or new files get), and names it in `tempPath`.
    virtual std::unique_ptr<WritableFile> createTemporaryBeside(const std::string& path,
                                                                std::string& tempPath,
                                                                std::error_code& error) = 0;
    // Renames `from` to `to`, replacing an existing `to` in one step.
    virtual std::error_code replace(const std::string& from, const std::string& to) = 0;
    // Renames `from` to `to`; fails, leaving both, when `to` exists.
    virtual std::error_code renameNoReplace(const std::string& from, const std::string& to) = 0;
    virtual std::error_code remove(const std::string& path) = 0;
    virtual std::error_code createDirectories(const std::string& path) = 0;
    virtual FileKind kindOf(const std::string& path) = 0;
    // True when this process may write the existing file.
    virtual bool isWritable(const std::string& path) = 0;
    // Removes the directory and everything in it on a thread of its own; nobody
    // waits for it or learns the outcome.
    virtual void removeTreeInBackground(const std::string& path) = 0;
};

// The operating system's file system.
FileSystem& systemFileSystem();

// Writes all of `data`, going on after short writes; stops at the first error.
std::error_code writeAll(WritableFile& file, const std::string& data);

}  // namespace platform
