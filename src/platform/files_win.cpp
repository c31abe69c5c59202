// The file layer on Windows: wide-character calls throughout.

#include <windows.h>

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>

#include "platform/files.h"
#include "platform/files_native.h"
#include "platform/text_win.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// The portable conditions the shared code asks about; anything else keeps its system code.
std::error_code errorFrom(DWORD code) {
    // Several Windows codes fold into one condition, so callers can compare with std::errc as on
    // POSIX: a file another program holds open without sharing (ERROR_SHARING_VIOLATION) reads as
    // permission_denied, like a refused access.
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::make_error_code(std::errc::file_exists);
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_WRITE_PROTECT:
            return std::make_error_code(std::errc::read_only_file_system);
        default:
            return {static_cast<int>(code), std::system_category()};
    }
}

// Must come straight after the failed call, as a later API call may replace the thread's last
// error.
std::error_code lastError() {
    return errorFrom(::GetLastError());
}

class WinFile final : public WritableFile {
public:
    explicit WinFile(HANDLE handle) : handle_(handle) {}
    ~WinFile() override { close(); }
    WinFile(const WinFile&) = delete;
    WinFile& operator=(const WinFile&) = delete;

    std::error_code write(const char* data, std::size_t size, std::size_t& written) override {
        written = 0;
        // WriteFile takes a 32-bit length, so one call sends at most 1 GiB. Of 3 GiB the first
        // call takes no more than that, and the caller goes on from `written`; a plain cast of 4
        // GiB would give 0.
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!::WriteFile(handle_, data, chunk, &done, nullptr)) {
            return lastError();
        }
        written = done;
        return {};
    }
    std::error_code truncate(std::uint64_t size) override {
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(size);
        // SetEndOfFile cuts or extends the file at the current position, so the pointer is moved
        // there first. It stays there, and the next write on this handle starts at the new end.
        if (!::SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN) ||
            !::SetEndOfFile(handle_)) {
            return lastError();
        }
        return {};
    }
    std::error_code size(std::uint64_t& size) override {
        LARGE_INTEGER length;
        if (!::GetFileSizeEx(handle_, &length)) {
            return lastError();
        }
        size = static_cast<std::uint64_t>(length.QuadPart);
        return {};
    }
    std::error_code flush() override {
        return ::FlushFileBuffers(handle_) ? std::error_code() : lastError();
    }
    std::error_code close() override {
        if (handle_ == INVALID_HANDLE_VALUE) {
            return {};
        }
        const HANDLE handle = handle_;
        // Marked closed before the call, so the destructor after an explicit close() does nothing.
        // Handle values are reused, and a second CloseHandle could hit another object.
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) ? std::error_code() : lastError();
    }

private:
    HANDLE handle_;
};

// Handles are not inherited by child processes (no security attributes), and
// other processes may read, write, rename or delete the file while it is open,
// as on POSIX.
std::unique_ptr<WritableFile> create(const std::wstring& path, DWORD access, DWORD disposition,
                                     std::error_code& error) {
    const HANDLE handle =
        ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return nullptr;
    }
    error.clear();
    return std::make_unique<WinFile>(handle);
}

class WinFileSystem final : public FileSystem {
public:
    std::unique_ptr<WritableFile> open(const std::string& path, OpenMode mode,
                                       std::error_code& error) override {
        // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end.
        constexpr DWORD append = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
        switch (mode) {
            case OpenMode::Append:
                return create(widen(path), append, OPEN_EXISTING, error);
            case OpenMode::AppendOrCreate:
                return create(widen(path), append, OPEN_ALWAYS, error);
            case OpenMode::Overwrite:
                break;
        }
        // Writing starts at byte 0 and the old content is kept; bytes beyond what is written stay
        // until truncate() cuts them.
        return create(widen(path), GENERIC_WRITE, OPEN_EXISTING, error);
    }

    // Draws names until one is new. The file lies in the target's directory so that replace(),
    // which does not copy between volumes, can move it over the target.
    std::unique_ptr<WritableFile> createTemporaryBeside(const std::string& path,
                                                        std::string& tempPath,
                                                        std::error_code& error) override {
        const fs::path target(widen(path));
        const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(L".");
        std::random_device seed;
        std::mt19937 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            wchar_t suffix[16];
            // Six hex digits with leading zeros: 0xA3F gives ".000a3f", so "a.txt" becomes
            // ".a.txt.000a3f". The dot, the digits and the closing zero take 8 of the 16 places.
            std::swprintf(suffix, 16, L".%06x", static_cast<unsigned>(random() & 0xFFFFFF));
            const fs::path temp = dir / (L"." + target.filename().wstring() + suffix);
            // CREATE_NEW checks and creates in one step, so two programs that draw the same name
            // cannot both get the file.
            std::unique_ptr<WritableFile> file =
                create(temp.wstring(), GENERIC_WRITE, CREATE_NEW, error);
            // Only a taken name is worth another draw. Another error, such as a missing directory,
            // would just repeat, so it ends the loop with `error` set and a null file.
            if (file || error != std::errc::file_exists) {
                tempPath = narrow(temp.wstring());
                return file;
            }
        }
        // All hundred names were taken: `error` still says file_exists and tempPath is left as it
        // came.
        return nullptr;
    }

    std::error_code replace(const std::string& from, const std::string& to) override {
        // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a
        // copy, which others could see half done. Write-through makes the call wait until the move
        // is on disk.
        return ::MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? std::error_code()
                   : lastError();
    }

    std::error_code renameNoReplace(const std::string& from, const std::string& to) override {
        // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
        return ::MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_WRITE_THROUGH)
                   ? std::error_code()
                   : lastError();
    }

    std::error_code remove(const std::string& path) override {
        return ::DeleteFileW(widen(path).c_str()) ? std::error_code() : lastError();
    }

    std::error_code createDirectories(const std::string& path) override {
        std::error_code error;
        fs::create_directories(fs::path(widen(path)), error);
        return error;
    }

    FileKind kindOf(const std::string& path) override {
        const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
        // Must be tested first: INVALID_FILE_ATTRIBUTES has all bits set, so the directory test
        // below would report a missing path as Directory.
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return FileKind::Missing;
        }
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::File;
    }

    bool isWritable(const std::string& path) override {
        const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) {
            return false;
        }
        // Opening for writing without changing anything answers for the ACL as well.
        std::error_code error;
        // The opened file is a temporary object that closes at the end of this statement, and
        // OPEN_EXISTING keeps the test from creating a file. The answer is also false while
        // another program holds the file without sharing writes.
        return create(widen(path), GENERIC_WRITE, OPEN_EXISTING, error) != nullptr;
    }

    void removeTreeInBackground(const std::string& path) override {
        native::startTreeRemoval(path);
    }
};

}  // namespace

FileSystem& systemFileSystem() {
    static WinFileSystem system;
    return system;
}

std::string programFilePath() {
    return moduleFilePath(nullptr);
}

// Built from wide text because fs::path would read a narrow string in the active code page.
fs::path nativePath(const std::string& path) {
    return fs::path(widen(path));
}

std::string pathString(const fs::path& path) {
    return narrow(path.wstring());
}

// Windows stations keep their folder's rights with the installer: nothing to add.
std::string writeAccessHint(const std::string&) {
    return {};
}

// The volume serial number and the file index together tell whether two paths lead to the same
// file. FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open directories as well. A path that cannot
// be opened or queried gives nullopt.
std::optional<FileIdentity> fileIdentity(const std::string& path) {
    // No access asked: only the file's information is read, whoever else has it open.
    const HANDLE handle = ::CreateFileW(
        widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    // Closes the handle on both returns below. It is made after the check, so INVALID_HANDLE_VALUE
    // does not reach CloseHandle.
    const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> closed(handle, &::CloseHandle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        return std::nullopt;
    }
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 0x100000002.
    return FileIdentity{
        info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

void writeStandardOutput(const std::string& content) {
    // The handle itself, past the C library's text mode: CR LF stays CR LF.
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    std::size_t done = 0;
    while (done < content.size()) {
        const std::size_t rest = content.size() - done;
        const DWORD chunk = rest > 0x40000000u ? 0x40000000u : static_cast<DWORD>(rest);
        DWORD written = 0;
        // GetStdHandle gives null when the program has no standard output and INVALID_HANDLE_VALUE
        // when it fails. A write that succeeds with 0 bytes counts as a failure too, or the loop
        // might not end.
        if (out == nullptr || out == INVALID_HANDLE_VALUE ||
            !::WriteFile(out, content.data() + done, chunk, &written, nullptr) || written == 0) {
            throw std::runtime_error("Cannot write to standard output: " + lastError().message());
        }
        done += written;
    }
}

std::tm localTime(std::time_t time) {
    // The Windows localtime_s takes the result first and the time second, the reverse of the C
    // standard's function.
    std::tm local{};
    ::localtime_s(&local, &time);
    return local;
}

namespace native {

std::FILE* openForReading(const std::string& path) {
    return ::_wfopen(widen(path).c_str(), L"rb");
}

// Windows ends a console program on Ctrl+C with the file still open, which cannot be deleted
// then: nothing recorded.
RemovedOnTermination::RemovedOnTermination(const std::string&) {}

// slot_ keeps its initial -1 here, so there is no slot to give back.
RemovedOnTermination::~RemovedOnTermination() = default;

}  // namespace native

}  // namespace platform
