#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace platform {

// An exclusive lock on a file, shared by every program on the machine (the window and the
// command line alike); released when the object goes, or when the program ends.
class FileLock {
public:
    virtual ~FileLock() = default;
};

// Takes the lock on `path` (made when missing), waiting at most `wait` for another program
// holding it; null when it could not be had, with `error` saying why.
std::unique_ptr<FileLock> lockFile(const std::string& path, std::chrono::milliseconds wait,
                                   std::string& error);

}  // namespace platform
