#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace platform {

std::string programFilePath() {
#ifdef _WIN32
    char buffer[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, length);
#else
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
#endif
}

std::string directoryOf(const std::string& path) {
    return fs::path(path).parent_path().string();
}

std::string baseNameOf(const std::string& path) {
    return fs::path(path).stem().string();
}

std::string replaceExtension(const std::string& path, const std::string& extension) {
    fs::path result(path);
    result.replace_extension(extension);
    return result.string();
}

bool readWholeFile(const std::string& path, std::string& content) {
    content.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        return false;
    }
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        content.append(buffer, n);
    }
    return std::ferror(file.get()) == 0;
}

bool isExistingFile(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    const auto status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

}  // namespace platform

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

#ifndef _WIN32
namespace {

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

void writeFileAtomically(const std::string& path, const std::string& content,
                         const std::function<void()>& beforeRename) {
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("Cannot write file " + path + ": " + why);
    };
    if (path.empty()) {
        fail("no file name");
    }
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && ::access(path.c_str(), W_OK) != 0) {
        fail("the file is read-only");
    }
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    FdCloser file{::mkstemp(temp.data())};
    if (file.fd < 0) {
        fail(std::strerror(errno));
    }
    try {
        if (exists) {
            ::fchmod(file.fd, existing.st_mode & 07777);
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(file.fd, 0666 & ~mask);
        }
        std::size_t written = 0;
        while (written < content.size()) {
            const ssize_t n = ::write(file.fd, content.data() + written, content.size() - written);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(std::strerror(errno));
            }
            written += static_cast<std::size_t>(n);
        }
        if (::fsync(file.fd) != 0) {
            fail(std::strerror(errno));
        }
        const int fd = file.fd;
        file.fd = -1;
        if (::close(fd) != 0) {
            fail(std::strerror(errno));
        }
        if (beforeRename) {
            beforeRename();
        }
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            fail(std::strerror(errno));
        }
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}
#endif

}  // namespace platform
