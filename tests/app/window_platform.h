// What the window tests expect that each platform spells its own way: the loader's error text,
// the reader library's file names, a file this process cannot read, and how an update replaces
// a running program file. One implementation per platform (window_platform_posix.cpp,
// window_platform_win.cpp).
#pragma once

#include <algorithm>
#include <memory>
#include <string>

namespace window_platform {

// The reader library's file name when the settings name none.
extern const char* const kBareReaderLibrary;

// The loader's text for a library that is not there, after "<name>: ".
std::string missingLibraryError(const std::string& name);

// A file this process cannot open for reading or writing while the object lives. Windows joins
// paths with '\', so texts are compared with forwardSlashes.
class UnreadableFile {
public:
    explicit UnreadableFile(const std::string& wanted);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;
    // The path to give the tool: wanted, or another unreadable file where wanted cannot be made
    // unreadable (for the superuser).
    const std::string& path() const { return path_; }

private:
    struct Hold;
    std::string path_;
    std::unique_ptr<Hold> hold_;
};

// Replaces the running program file at path by a copy of itself, as an update does there.
void replaceRunningProgram(const std::string& path);

}  // namespace window_platform

// A path or text with the separators of Windows turned into '/' (unchanged on Linux).
inline std::string forwardSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}
