#include "records/report_figures.h"

#include <QTimeZone>
#include <algorithm>
#include <map>

#include "records/record_time.h"

namespace records {
namespace {

QDateTime fromRecordTime(const std::string& time) {
    return QDateTime::fromString(QString::fromStdString(time), Qt::ISODateWithMs).toUTC();
}

std::string abbreviation(const QDateTime& time) {
    return time.toLocalTime().timeZoneAbbreviation().toStdString();
}

std::string hourMinute(const QDateTime& local) {
    return local.toString("HH:mm").toStdString() + " " + abbreviation(local);
}

// How the clocks changed on `day`, found from the offset at its start and at its end.
std::string clockChange(const QDate& day, const QDateTime& start, const QDateTime& end) {
    if (start.offsetFromUtc() == end.offsetFromUtc()) {
        return {};
    }
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QTimeZone::OffsetData change = zone.nextTransition(start);
    if (!change.atUtc.isValid() || change.atUtc >= end) {
        return {};
    }
    const QDateTime before = change.atUtc.addSecs(-1).toLocalTime();
    const QDateTime after = change.atUtc.toLocalTime();
    const qint64 hours = (start.secsTo(end)) / 3600;
    return "The clocks went " +
           std::string(after.offsetFromUtc() > before.offsetFromUtc() ? "forward" : "back") +
           " at " + change.atUtc.addSecs(before.offsetFromUtc()).toString("HH:mm").toStdString() +
           " " + abbreviation(before) + " to " + hourMinute(after) + ": this day has " +
           std::to_string(hours) + " hours (" + day.toString(Qt::ISODate).toStdString() + ").";
}

}  // namespace

double ResultCounts::yieldPercent() const {
    const std::int64_t written = passes + failures;
    return written == 0 ? 0.0 : 100.0 * static_cast<double>(passes) / static_cast<double>(written);
}

void ResultCounts::add(const std::string& result, std::int64_t count) {
    if (result == kPass) {
        passes += count;
    } else if (result == kFail) {
        failures += count;
    } else if (result == kDuplicate) {
        duplicates += count;
    }
}

std::string localTimeText(const std::string& recordTime) {
    const QDateTime local = fromRecordTime(recordTime).toLocalTime();
    return local.toString("yyyy-MM-dd HH:mm:ss").toStdString() + " " + abbreviation(local);
}

std::string localZoneName(const QDate& day) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const std::string standard =
        zone.displayName(QDateTime(day, QTime(12, 0)), QTimeZone::ShortName).toStdString();
    std::string name = QTimeZone::systemTimeZoneId().toStdString();
    // The abbreviations of the year: winter's and summer's where the zone has both.
    const QString winter = QDateTime(QDate(day.year(), 1, 15), QTime(12, 0)).timeZoneAbbreviation();
    const QString summer = QDateTime(QDate(day.year(), 7, 15), QTime(12, 0)).timeZoneAbbreviation();
    const std::string abbreviations =
        winter == summer ? winter.toStdString() : (winter + "/" + summer).toStdString();
    if (name.empty()) {
        name = standard;
    }
    return name == abbreviations ? name : name + " (" + abbreviations + ")";
}

namespace {

DayFigures figuresOf(RecordReader& reader, const QDate& day, const std::string& station,
                     const std::vector<RepeatedPass>* repeatedInRange) {
    DayFigures figures;
    figures.day = day;
    figures.zone = localZoneName(day);
    const QDateTime start = day.startOfDay();
    const QDateTime end = day.addDays(1).startOfDay();
    const RecordFilter filter{recordTime(start), recordTime(end), station, {}, {}, {}};

    for (QDateTime hour = start; hour < end; hour = hour.addSecs(3600)) {
        figures.hours.push_back({hour.toString("HH").toStdString(), {}});
    }
    figures.clockChange = clockChange(day, start, end);

    std::map<std::string, ResultCounts> stations;
    const qint64 startSecs = start.toSecsSinceEpoch();
    for (const QuarterCount& count : reader.quarterCounts(filter)) {
        const qint64 secs = fromRecordTime(count.quarter + ":00.000Z").toSecsSinceEpoch();
        const auto hour = static_cast<std::size_t>(std::max<qint64>(0, (secs - startSecs) / 3600));
        if (hour < figures.hours.size()) {
            figures.hours[hour].counts.add(count.result, count.count);
        }
        figures.totals.add(count.result, count.count);
        stations[count.station].add(count.result, count.count);
    }
    for (const auto& [name, counts] : stations) {
        figures.stations.push_back({name, counts});
    }
    if (figures.totals.total() == 0) {
        return figures;
    }
    figures.reasons = reader.failureReasons(filter);
    if (repeatedInRange == nullptr) {
        figures.repeated = reader.repeatedPasses(filter);
    } else {
        // The report's list, asked once: those of its tags passed on this day.
        for (const RepeatedPass& repeated : *repeatedInRange) {
            RecordFilter passedToday = filter;
            passedToday.uid = repeated.uid;
            passedToday.result = kPass;
            if (!reader.newestRows(passedToday, 1).empty()) {
                figures.repeated.push_back(repeated);
            }
        }
    }
    for (RepeatedPass& repeated : figures.repeated) {
        repeated.first = localTimeText(repeated.first);
        repeated.last = localTimeText(repeated.last);
    }
    return figures;
}

}  // namespace

DayFigures dayFigures(RecordReader& reader, const QDate& day, const std::string& station) {
    return figuresOf(reader, day, station, nullptr);
}

ReportFigures reportFigures(RecordReader& reader, const QDate& from, const QDate& to,
                            const std::string& station, const QDateTime& now) {
    ReportFigures report;
    report.from = from;
    report.to = to;
    report.station = station;
    report.zone = localZoneName(to);
    const QDateTime local = now.toLocalTime();
    report.made = local.toString("yyyy-MM-dd HH:mm").toStdString() + " " + abbreviation(local);
    const std::vector<RepeatedPass> repeated =
        reader.repeatedPasses({recordTime(from.startOfDay()),
                               recordTime(to.addDays(1).startOfDay()),
                               station,
                               {},
                               {},
                               {}});
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        DayFigures figures = figuresOf(reader, day, station, &repeated);
        if (figures.totals.total() > 0) {
            report.days.push_back(std::move(figures));
        }
    }
    return report;
}

}  // namespace records
