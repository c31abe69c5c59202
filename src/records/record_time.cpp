#include "records/record_time.h"

#include <QTimeZone>

namespace records {

QDateTime systemClock() {
    return QDateTime::currentDateTime();
}

std::string recordTime(const QDateTime& time) {
    return time.toUTC().toString("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'").toStdString();
}

TimeRange localDayOf(const QDateTime& now) {
    const QDate day = now.toLocalTime().date();
    return {recordTime(day.startOfDay()), recordTime(day.addDays(1).startOfDay())};
}

std::string textBound(const std::string& bound) {
    if (!bound.empty() && bound[0] == '-') {
        return "";
    }
    std::size_t digits = 0;
    while (digits < bound.size() && bound[digits] >= '0' && bound[digits] <= '9') {
        ++digits;
    }
    if ((!bound.empty() && bound[0] == '+') || digits > 4) {
        return "~";
    }
    return bound;
}

}  // namespace records
