#include "cr95hf_sim/storage.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define CR95HF_SIM_PID _getpid
#else
#include <unistd.h>
#define CR95HF_SIM_PID getpid
#endif

namespace sim {

std::filesystem::path simulatorDirectory(const std::filesystem::path& binary) {
    const char* value = std::getenv(kDirectoryVariable);
    if (value != nullptr && *value != '\0') {
        return std::filesystem::path(value);
    }
    return binary.parent_path();
}

std::optional<std::string> readTextFile(const std::filesystem::path& path) {
    // A folder opens like an empty file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return text.str();
}

bool replaceTextFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temporary = path;
    temporary += ".tmp" + std::to_string(CR95HF_SIM_PID());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out << text;
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace sim
