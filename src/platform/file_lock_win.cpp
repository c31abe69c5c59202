#include <windows.h>

#include <thread>

#include "platform/file_lock.h"
#include "platform/text_win.h"

namespace platform {
namespace {

class WindowsLock : public FileLock {
public:
    explicit WindowsLock(HANDLE file) : file_(file) {}
    ~WindowsLock() override { CloseHandle(file_); }  // closing the file lets the lock go
    WindowsLock(const WindowsLock&) = delete;
    WindowsLock& operator=(const WindowsLock&) = delete;

private:
    HANDLE file_;
};

}  // namespace

std::unique_ptr<FileLock> lockFile(const std::string& path, std::chrono::milliseconds wait,
                                   std::string& error) {
    const HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open " + path + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    auto lock = std::make_unique<WindowsLock>(file);
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            return lock;
        }
        if (std::chrono::steady_clock::now() >= until) {
            error = path + " is held by another program";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace platform
