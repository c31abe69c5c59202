#include <windows.h>

#include <filesystem>
#include <fstream>

#include "window_platform.h"

namespace fs = std::filesystem;

namespace window_platform {

const char* const kBareReaderLibrary = "CR95HF.dll";

// The system's own text (its language, its wording under Wine), as the loader reports it.
std::string missingLibraryError(const std::string& name) {
    char* buffer = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, ERROR_MOD_NOT_FOUND, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text(buffer, length);
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    return name + ": " + text;
}

struct UnreadableFile::Hold {
    HANDLE handle;
    ~Hold() { ::CloseHandle(handle); }
};

// A file another program holds open without sharing (a spreadsheet that has it open, say).
UnreadableFile::UnreadableFile(const std::string& wanted) : path_(wanted) {
    std::ofstream(wanted, std::ios::binary) << "ModelB=500mA\r\n";
    const HANDLE handle = ::CreateFileW(fs::path(wanted).c_str(), GENERIC_READ, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw fs::filesystem_error(
            "cannot hold the file open", fs::path(wanted),
            std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
    }
    hold_.reset(new Hold{handle});
}

UnreadableFile::~UnreadableFile() = default;

// Windows keeps a running program file from being written or removed, not from being renamed:
// updates move it aside and put the new one in its place.
void replaceRunningProgram(const std::string& path) {
    fs::rename(path, path + ".old");
    fs::copy_file(path + ".old", path);
}

}  // namespace window_platform
