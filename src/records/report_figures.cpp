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

// The figures of a local day from its quarters' counts; its failures' reasons asked when it
// has any, and its repeated tags as `repeated` says.
template <typename Repeated>
DayFigures figuresOf(RecordReader& reader, const QDate& day, const std::string& station,
                     const std::vector<QuarterCount>& quarters, Repeated repeated,
                     const std::string& order = {}) {
    DayFigures figures;
    figures.day = day;
    figures.zone = localZoneName(day);
    const QDateTime start = day.startOfDay();
    const QDateTime end = day.addDays(1).startOfDay();
    RecordFilter filter{recordTime(start), recordTime(end), station, {}, {}, {}};
    filter.order = order;

    for (QDateTime hour = start; hour < end; hour = hour.addSecs(3600)) {
        figures.hours.push_back({hour.toString("HH").toStdString(), {}});
    }
    figures.clockChange = clockChange(day, start, end);

    std::map<std::string, ResultCounts> stations;
    const qint64 startSecs = start.toSecsSinceEpoch();
    for (const QuarterCount& count : quarters) {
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
    if (figures.totals.failures > 0) {
        figures.reasons = reader.failureReasons(filter);
    }
    figures.repeated = repeated(filter);
    for (RepeatedPass& pass : figures.repeated) {
        pass.first = localTimeText(pass.first);
        pass.last = localTimeText(pass.last);
    }
    return figures;
}

// Qt's calendar has no year 0: such a day is invalid, and a loop over days would never end.
void requireDay(const QDate& day) {
    if (!day.isValid()) {
        throw RecordError("The report needs days from year 1 on; year 0 is no day of its calendar");
    }
}

}  // namespace

DayFigures dayFigures(RecordReader& reader, const QDate& day, const std::string& station) {
    requireDay(day);
    const RecordFilter filter{
        recordTime(day.startOfDay()), recordTime(day.addDays(1).startOfDay()), station, {}, {}, {}};
    return figuresOf(reader, day, station, reader.quarterCounts(filter),
                     [&](const RecordFilter& today) { return reader.repeatedPasses(today); });
}

ReportFigures reportFigures(RecordReader& reader, const QDate& from, const QDate& to,
                            const std::string& station, const QDateTime& now,
                            const std::string& order, bool byOrders) {
    requireDay(from);
    requireDay(to);
    ReportFigures report;
    report.from = from;
    report.to = to;
    report.station = station;
    report.order = order;
    report.byOrders = byOrders;
    report.zone = localZoneName(to);
    const QDateTime local = now.toLocalTime();
    report.made = local.toString("yyyy-MM-dd HH:mm").toStdString() + " " + abbreviation(local);
    if (to < from) {
        return report;
    }
    // The whole range asked at once, then sorted into its local days: the cost follows the
    // rows, not the calendar days between the bounds (which may be centuries apart).
    RecordFilter range{
        recordTime(from.startOfDay()), recordTime(to.addDays(1).startOfDay()), station, {}, {}, {}};
    range.order = order;
    const std::vector<RepeatedPass> repeated = reader.repeatedPasses(range);
    // Asked once for the range, as the quarters are, then sorted into the local days.
    std::map<QDate, std::map<std::string, ResultCounts>> orders;
    if (byOrders) {
        for (const OrderCount& count : reader.orderCounts(range)) {
            const QDate day = fromRecordTime(count.quarter + ":00.000Z").toLocalTime().date();
            orders[day][count.order].add(count.result, count.count);
        }
    }
    std::map<QDate, std::vector<QuarterCount>> days;
    for (QuarterCount& count : reader.quarterCounts(range)) {
        // A quarter lies within one local hour, so within one local day.
        const QDate day = fromRecordTime(count.quarter + ":00.000Z").toLocalTime().date();
        days[day].push_back(std::move(count));
    }
    for (const auto& [day, quarters] : days) {
        // The report's list, asked once: those of its tags passed on this day.
        const auto passedToday = [&](const RecordFilter& today) {
            std::vector<RepeatedPass> found;
            for (const RepeatedPass& pass : repeated) {
                // first and last span every pass of the tag, at any station.
                if (pass.last < today.from || pass.first >= today.to) {
                    continue;
                }
                RecordFilter tag = today;
                tag.uid = pass.uid;
                tag.result = kPass;
                if (!reader.newestRows(tag, 1).empty()) {
                    found.push_back(pass);
                }
            }
            return found;
        };
        DayFigures figures = figuresOf(reader, day, station, quarters, passedToday, order);
        for (const auto& [number, counts] : orders[day]) {
            figures.orders.push_back({number, counts});
        }
        if (figures.totals.total() > 0) {
            report.days.push_back(std::move(figures));
        }
    }
    return report;
}

}  // namespace records
