#pragma once

// Per-platform pieces behind the shared file functions; implemented in
// files_posix.cpp and files_win.cpp.

#include <cstdio>
#include <string>

namespace platform::native {

// Opens the file for reading in binary mode; null when it cannot be opened.
std::FILE* openForReading(const std::string& path);

}  // namespace platform::native

namespace platform::native {

// Removes the directory tree on a detached thread.
void startTreeRemoval(const std::string& path);

}  // namespace platform::native

namespace platform::native {

// While it lives, the usual termination signals (SIGINT, SIGTERM, SIGHUP) remove the
// temporary file at `path` before the program ends as the signal ends it, unless the program
// ignores or handles that signal itself. Nothing on Windows.
class RemovedOnTermination {
public:
    explicit RemovedOnTermination(const std::string& path);
    ~RemovedOnTermination();
    RemovedOnTermination(const RemovedOnTermination&) = delete;
    RemovedOnTermination& operator=(const RemovedOnTermination&) = delete;

private:
    int slot_ = -1;  // none: not recorded
};

}  // namespace platform::native
