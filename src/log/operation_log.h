#pragma once

#include <functional>
#include <string>

#include "platform/file_system.h"

namespace oplog {

// A moment on the local clock, as the log names and time stamps need it.
struct LocalDateTime {
    int year;
    int month;  // 1..12
    int day;    // 1..31
    int hour;   // 0..23
    int minute;
    int second;
    int millisecond;
};

// Source of the local time; replaceable so tests can set dates, minutes and milliseconds.
using Clock = std::function<LocalDateTime()>;

// The local time now, milliseconds included.
LocalDateTime systemClock();

// Appends "hh:nn:ss:zzz <message>\r\n" to <directory><yyyymmdd>/<baseName>.txt, each run of
// line breaks and tabs in the message written as one space.
// Nothing happens unless level <= 5 and debugSetting is exactly "1". A day file larger than
// 10 MiB is first moved aside to <baseName>_hhnn.txt; creating a day file starts the removal
// of the day directory dated 60 days back. `directory` ends with a path separator.
// Failures are silent and lose only this line. `files` lets tests make the steps fail.
void WriteLog(const std::string& debugSetting, const std::string& directory,
              const std::string& baseName, const std::string& message, int level,
              const Clock& clock = systemClock,
              platform::FileSystem& files = platform::systemFileSystem()) noexcept;

// The day file WriteLog writes at the clock's time: <directory><yyyymmdd>/<baseName>.txt.
std::string dayLogFile(const std::string& directory, const std::string& baseName,
                       const Clock& clock = systemClock);

}  // namespace oplog
