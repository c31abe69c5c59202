#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "window_platform.h"

namespace fs = std::filesystem;

namespace window_platform {

const char* const kBareReaderLibrary = "libCR95HF.so";

std::string missingLibraryError(const std::string& name) {
    return name + ": cannot open shared object file: No such file or directory";
}

struct UnreadableFile::Hold {};

// Root reads every file whatever its mode: the process's own memory file cannot be read.
UnreadableFile::UnreadableFile(const std::string& wanted)
    : path_(::geteuid() == 0 ? "/proc/self/mem" : wanted) {
    if (path_ == wanted) {
        std::ofstream(wanted, std::ios::binary) << "ModelB=500mA\r\n";
        fs::permissions(wanted, fs::perms::none);
    }
}

UnreadableFile::~UnreadableFile() = default;

// Linux updates put the new file beside the running one and rename it over.
void replaceRunningProgram(const std::string& path) {
    fs::copy_file(path, path + ".new");
    fs::rename(path + ".new", path);
}

}  // namespace window_platform
