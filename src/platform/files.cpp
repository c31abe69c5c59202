#include "platform/files.h"

#include <filesystem>
#include <system_error>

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

bool isExistingFile(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    const auto status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

}  // namespace platform
