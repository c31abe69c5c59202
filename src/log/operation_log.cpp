#include "log/operation_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace oplog {
namespace {

namespace fs = std::filesystem;

constexpr off_t kSizeLimit = 10'485'760;
constexpr int kMaxLevel = 5;
constexpr int kDaysKept = 60;

// Owns a POSIX file descriptor; -1 stands for "no file".
struct FdCloser {
    struct pointer {
        int fd = -1;
        pointer() = default;
        pointer(std::nullptr_t) {}
        explicit pointer(int f) : fd(f) {}
        explicit operator bool() const { return fd >= 0; }
        friend bool operator==(pointer, pointer) = default;
    };
    void operator()(pointer p) const noexcept { ::close(p.fd); }
};
using UniqueFd = std::unique_ptr<int, FdCloser>;

UniqueFd openForAppend(const std::string& path, int extraFlags) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | extraFlags, 0644);
    return UniqueFd(FdCloser::pointer(fd));
}

// Zero-padded decimal, as the date and time patterns want it.
void appendPadded(std::string& out, int value, int width) {
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%0*d", width, value);
    if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
    }
}

std::string dayDirectory(const std::string& root, int year, int month, int day) {
    std::string dir = root;
    appendPadded(dir, year, 4);
    appendPadded(dir, month, 2);
    appendPadded(dir, day, 2);
    return dir;
}

std::string dayDirectory(const std::string& root, const LocalDateTime& t) {
    return dayDirectory(root, t.year, t.month, t.day);
}

std::string dayDirectoryDaysBack(const std::string& root, const LocalDateTime& t) {
    using namespace std::chrono;
    const year_month_day today{year{t.year}, month{static_cast<unsigned>(t.month)},
                               day{static_cast<unsigned>(t.day)}};
    const year_month_day back{sys_days{today} - days{kDaysKept}};
    return dayDirectory(root, static_cast<int>(back.year()),
                        static_cast<int>(static_cast<unsigned>(back.month())),
                        static_cast<int>(static_cast<unsigned>(back.day())));
}

// Moves the day file aside without replacing a file that already has the target name:
// a second rotation within the same minute must fail and leave both files as they are.
void moveAside(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        // File system without RENAME_NOREPLACE: link() refuses an existing name as well.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
        }
    }
}

// Removes the old day directory in the background; nobody waits for it or looks at the result.
// The thread owns its copy of the path and touches nothing else, so it may outlive main().
void startRemoval(std::string dir) {
    std::thread([path = std::move(dir)]() noexcept {
        try {
            std::error_code ec;
            fs::remove_all(fs::path(path), ec);
        } catch (...) {
        }
    }).detach();
}

void writeLine(const std::string& debugSetting, const std::string& directory,
               const std::string& baseName, const std::string& message, int level,
               const Clock& clock) {
    if (level > kMaxLevel) {
        return;
    }
    if (debugSetting != "1") {
        return;
    }

    std::error_code ec;
    const std::string dayDir = dayDirectory(directory, clock());
    if (!fs::is_directory(dayDir, ec)) {
        fs::create_directories(dayDir, ec);  // a failure shows when the file is opened
    }
    const std::string dayFile = dayDir + '/' + baseName + ".txt";

    UniqueFd file;
    if (fs::exists(dayFile, ec)) {
        // Another program writing the same day log (the command line beside the window) may
        // move the file aside between the test and the open: then this line starts the new one.
        file = openForAppend(dayFile, O_CREAT);
        if (!file) {
            return;
        }
        const off_t size = ::lseek(file.get().fd, 0, SEEK_END);
        if (size > kSizeLimit) {
            file.reset();
            const LocalDateTime now = clock();
            std::string rotated = dayDir + '/' + baseName + '_';
            appendPadded(rotated, now.hour, 2);
            appendPadded(rotated, now.minute, 2);
            rotated += ".txt";
            moveAside(dayFile, rotated);
            // Either a fresh day file, or the oversized one again when the move failed.
            file = openForAppend(dayFile, O_CREAT);
        }
    } else {
        const std::string oldDir = dayDirectoryDaysBack(directory, clock());
        if (fs::is_directory(oldDir, ec)) {
            startRemoval(oldDir);
        }
        file = openForAppend(dayFile, O_CREAT);
    }
    if (!file) {
        return;
    }

    const LocalDateTime now = clock();
    std::string line;
    line.reserve(12 + 1 + message.size() + 2);
    appendPadded(line, now.hour, 2);
    line += ':';
    appendPadded(line, now.minute, 2);
    line += ':';
    appendPadded(line, now.second, 2);
    line += ':';
    appendPadded(line, now.millisecond, 3);
    line += ' ';
    line += message;
    line += "\r\n";
    // One write, so the line never lands in pieces; a short or failed write is not retried.
    [[maybe_unused]] const ssize_t written = ::write(file.get().fd, line.data(), line.size());
}

}  // namespace

LocalDateTime systemClock() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t wholeSeconds = system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&wholeSeconds, &local);
    const auto sinceEpoch = now.time_since_epoch();
    const auto ms = duration_cast<milliseconds>(sinceEpoch - duration_cast<seconds>(sinceEpoch));
    return LocalDateTime{local.tm_year + 1900,
                         local.tm_mon + 1,
                         local.tm_mday,
                         local.tm_hour,
                         local.tm_min,
                         local.tm_sec,
                         static_cast<int>(ms.count())};
}

void WriteLog(const std::string& debugSetting, const std::string& directory,
              const std::string& baseName, const std::string& message, int level,
              const Clock& clock) noexcept {
    try {
        writeLine(debugSetting, directory, baseName, message, level, clock);
    } catch (...) {
        // Logging never disturbs the caller; the line is lost.
    }
}

}  // namespace oplog
