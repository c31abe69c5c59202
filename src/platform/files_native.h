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
