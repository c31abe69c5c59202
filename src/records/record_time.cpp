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

}  // namespace records
