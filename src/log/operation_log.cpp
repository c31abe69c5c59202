#include "log/operation_log.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/files.h"

namespace oplog {
namespace {

using platform::FileKind;
using platform::FileSystem;
using platform::OpenMode;
using platform::WritableFile;

constexpr std::uint64_t kSizeLimit = 10'485'760;
constexpr int kMaxLevel = 5;
constexpr int kDaysKept = 60;

// Zero-padded decimal, as the date and time patterns want it.
void appendPadded(std::string& out, int value, int width) {
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%0*d", width, value);
    if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Outside text (a server's, a loader's, a print system's message) may hold line breaks and
// tabs; each run of them becomes one space, so every message stays one stamped line.
void appendOneLine(std::string& out, const std::string& message) {
    bool inBreak = false;
    for (const char c : message) {
        const bool isBreak = c == '\r' || c == '\n' || c == '\t' || c == '\v' || c == '\f';
        if (!isBreak) {
            out += c;
        } else if (!inBreak) {
            out += ' ';
        }
        inBreak = isBreak;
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

void writeLine(const std::string& debugSetting, const std::string& directory,
               const std::string& baseName, const std::string& message, int level,
               const Clock& clock, FileSystem& files) {
    if (level > kMaxLevel) {
        return;
    }
    if (debugSetting != "1") {
        return;
    }

    const std::string dayDir = dayDirectory(directory, clock());
    if (files.kindOf(dayDir) != FileKind::Directory) {
        files.createDirectories(dayDir);  // a failure shows when the file is opened
    }
    const std::string dayFile = dayDir + '/' + baseName + ".txt";

    std::error_code error;
    std::unique_ptr<WritableFile> file;
    if (files.kindOf(dayFile) != FileKind::Missing) {
        // Another program writing the same day log (the command line beside the window) may
        // move the file aside between the look and the open: then this line starts the new one.
        file = files.open(dayFile, OpenMode::AppendOrCreate, error);
        if (!file) {
            return;
        }
        std::uint64_t size = 0;
        if (!file->size(size) && size > kSizeLimit) {
            file.reset();
            const LocalDateTime now = clock();
            std::string rotated = dayDir + '/' + baseName + '_';
            appendPadded(rotated, now.hour, 2);
            appendPadded(rotated, now.minute, 2);
            rotated += ".txt";
            // Never over an earlier rotated file: a second rotation within the same
            // minute fails and leaves both files as they are.
            files.renameNoReplace(dayFile, rotated);
            // Either a fresh day file, or the oversized one again when the move failed.
            file = files.open(dayFile, OpenMode::AppendOrCreate, error);
        }
    } else {
        const std::string oldDir = dayDirectoryDaysBack(directory, clock());
        if (files.kindOf(oldDir) == FileKind::Directory) {
            files.removeTreeInBackground(oldDir);
        }
        file = files.open(dayFile, OpenMode::AppendOrCreate, error);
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
    appendOneLine(line, message);
    line += "\r\n";
    // One write, so the line never lands in pieces; a short or failed write is not retried.
    std::size_t written = 0;
    file->write(line.data(), line.size(), written);
}

}  // namespace

LocalDateTime systemClock() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t wholeSeconds = system_clock::to_time_t(now);
    const std::tm local = platform::localTime(wholeSeconds);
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

std::string dayLogFile(const std::string& directory, const std::string& baseName,
                       const Clock& clock) {
    return dayDirectory(directory, clock()) + '/' + baseName + ".txt";
}

void WriteLog(const std::string& debugSetting, const std::string& directory,
              const std::string& baseName, const std::string& message, int level,
              const Clock& clock, platform::FileSystem& files) noexcept {
    try {
        writeLine(debugSetting, directory, baseName, message, level, clock, files);
    } catch (...) {
        // Logging never disturbs the caller; the line is lost.
    }
}

}  // namespace oplog
