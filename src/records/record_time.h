#pragma once

#include <QDateTime>
#include <functional>
#include <string>

namespace records {

using Clock = std::function<QDateTime()>;
QDateTime systemClock();

// UTC, YYYY-MM-DDTHH:MM:SS.mmmZ: the records' time format.
std::string recordTime(const QDateTime& time);

// The local calendar day holding `now`, as record times: from <= time < to.
struct TimeRange {
    std::string from;
    std::string to;
};
TimeRange localDayOf(const QDateTime& now);

}  // namespace records
