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

// A range bound as text that orders among stored record times as the time it names. The
// records' format holds the years 0000-9999 only: a bound in a later year (more than four
// digits, or a '+') lies after every record ("~"), one before year 0 ('-') before every record
// (""). Any other bound is returned as it is.
std::string textBound(const std::string& bound);

}  // namespace records
