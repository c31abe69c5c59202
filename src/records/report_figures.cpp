#include "records/report_figures.h"

#include <QTimeZone>
#include <algorithm>
#include <map>
#include <set>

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

// How the clocks changed on `day`: a change from the page's first moment on (one at the
// start of a day, as at midnight in Santiago, makes the day start at 01:00) up to its end.
std::string clockChange(const QDate& day, const QDateTime& start, const QDateTime& end,
                        const char* page) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QTimeZone::OffsetData change = zone.nextTransition(start.addMSecs(-1));
    if (!change.atUtc.isValid() || change.atUtc < start || change.atUtc >= end) {
        return {};
    }
    const QDateTime before = change.atUtc.addSecs(-1).toLocalTime();
    const QDateTime after = change.atUtc.toLocalTime();
    const qint64 hours = (start.secsTo(end)) / 3600;
    return "The clocks went " +
           std::string(after.offsetFromUtc() > before.offsetFromUtc() ? "forward" : "back") +
           " at " + change.atUtc.addSecs(before.offsetFromUtc()).toString("HH:mm").toStdString() +
           " " + abbreviation(before) + " to " + hourMinute(after) + ": this " + page + " has " +
           std::to_string(hours) + " hours (" + day.toString(Qt::ISODate).toStdString() + ").";
}

}  // namespace

double firstPassPercent(const DeviceCounts& devices) {
    return devices.firstAttempts == 0 ? 0.0
                                      : 100.0 * static_cast<double>(devices.firstPasses) /
                                            static_cast<double>(devices.firstAttempts);
}

QDateTime localTimeOn(const QDate& day, int minutes) {
    const QTime time(minutes / 60, minutes % 60);
    const QDateTime local(day, time);
    if (local.isValid() || !day.isValid()) {
        return local;
    }
    // A time the clocks skipped (00:00 in Santiago the day they go forward) is the moment as
    // far after the change: the clock read as before it, in the offset it had the day before.
    const int before = QDateTime(day.addDays(-1), time).offsetFromUtc();
    return QDateTime(day, time, QTimeZone::utc()).addSecs(-before).toLocalTime();
}

QDateTime dayStart(const QDate& day, const std::vector<int>& shifts) {
    return shifts.empty() ? day.startOfDay() : localTimeOn(day, shifts.front());
}

std::pair<QDateTime, QDateTime> shiftOf(const QDateTime& time, const std::vector<int>& shifts) {
    const QDateTime local = time.toLocalTime();
    if (shifts.empty()) {
        return {local.date().startOfDay(), local.date().addDays(1).startOfDay()};
    }
    QDate day = local.date();
    const int minute = local.time().hour() * 60 + local.time().minute();
    auto next = std::upper_bound(shifts.begin(), shifts.end(), minute);
    std::size_t index = 0;
    if (next == shifts.begin()) {
        // Before the day's first shift: the last shift of the day before, still running.
        day = day.addDays(-1);
        index = shifts.size() - 1;
    } else {
        index = static_cast<std::size_t>(next - shifts.begin()) - 1;
    }
    const auto at = [](const QDate& date, int minutes) { return localTimeOn(date, minutes); };
    const QDateTime start = at(day, shifts[index]);
    const QDateTime end =
        index + 1 < shifts.size() ? at(day, shifts[index + 1]) : at(day.addDays(1), shifts.front());
    return {start, end};
}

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

// A page's hour: "HH" on the clock's hour, "HH:mm" for a page that starts between hours.
std::string hourLabel(const QDateTime& hour) {
    return hour.toString(hour.time().minute() == 0 ? "HH" : "HH:mm").toStdString();
}

// "22:00 to 06:00": a shift's page as its local times.
std::string shiftText(const QDateTime& start, const QDateTime& end) {
    return start.toString("HH:mm").toStdString() + " to " + end.toString("HH:mm").toStdString();
}

// The figures of a page from its quarters' counts; its failures' reasons asked when it has
// any, and the first of its tags passed more than once.
// `shared`, when given, receives the page's UIDs that have rows elsewhere too (see PageCounts),
// and is left empty with `sharedKnown` false when the reader did not say.
DayFigures figuresOf(RecordReader& reader, const QDateTime& start, const QDateTime& end,
                     const std::string& shift, const std::string& station,
                     const std::vector<QuarterCount>& quarters, const std::string& order = {},
                     bool byOrders = false, std::vector<std::string>* shared = nullptr,
                     bool* sharedKnown = nullptr) {
    DayFigures figures;
    figures.day = start.date();
    figures.start = start;
    figures.end = end;
    figures.shift = shift;
    figures.zone = localZoneName(figures.day);
    RecordFilter filter{recordTime(start), recordTime(end), station, {}, {}, {}};
    filter.order = order;

    for (QDateTime hour = start; hour < end; hour = hour.addSecs(3600)) {
        figures.hours.push_back({hourLabel(hour), {}});
    }
    figures.clockChange = clockChange(figures.day, start, end, shift.empty() ? "day" : "shift");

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
    PageCounts counts = reader.pageCounts(filter, byOrders);
    figures.devices = counts.devices;
    if (shared != nullptr) {
        *shared = counts.shared;
        *sharedKnown = counts.sharedKnown;
    }
    for (const ModelCount& model : counts.models) {
        ModelFigures row{model.model, model.current, model.order, {}, model.devices};
        row.counts.passes = model.passes;
        row.counts.failures = model.failures;
        row.counts.duplicates = model.duplicates;
        figures.models.push_back(std::move(row));
    }
    // A tag passed twice has another row: among the page's UIDs shared with other rows.
    RepeatedPasses repeated = counts.sharedKnown
                                  ? reader.repeatedAmong(counts.sharedPassed, kRepeatedListed)
                                  : reader.firstRepeatedPasses(filter, kRepeatedListed);
    figures.repeated = std::move(repeated.first);
    figures.repeatedTotal = repeated.total;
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

DayFigures pageFigures(RecordReader& reader, const QDateTime& start, const QDateTime& end,
                       const std::string& shift, const std::string& station) {
    requireDay(start.date());
    requireDay(end.date());
    const RecordFilter filter{recordTime(start), recordTime(end), station, {}, {}, {}};
    return figuresOf(reader, start, end, shift, station, reader.quarterCounts(filter));
}

DayFigures dayFigures(RecordReader& reader, const QDate& day, const std::string& station) {
    requireDay(day);
    return pageFigures(reader, day.startOfDay(), day.addDays(1).startOfDay(), {}, station);
}

ReportFigures reportFigures(RecordReader& reader, const QDate& from, const QDate& to,
                            const std::string& station, const QDateTime& now,
                            const std::string& order, bool byOrders) {
    requireDay(from);
    requireDay(to);
    return reportFigures(reader, from.startOfDay(), to.addDays(1).startOfDay(), {}, station, now,
                         order, byOrders);
}

ReportFigures reportFigures(RecordReader& reader, const QDateTime& start, const QDateTime& end,
                            const std::vector<int>& shifts, const std::string& station,
                            const QDateTime& now, const std::string& order, bool byOrders) {
    requireDay(start.date());
    requireDay(end.date());
    ReportFigures report;
    report.start = start.toLocalTime();
    report.end = end.toLocalTime();
    report.from = report.start.date();
    // The last local day the range touches.
    report.to = report.end.addMSecs(-1).date();
    report.shifts = shifts;
    report.station = station;
    report.order = order;
    report.byOrders = byOrders;
    report.zone = localZoneName(report.to);
    const QDateTime local = now.toLocalTime();
    report.made = local.toString("yyyy-MM-dd HH:mm").toStdString() + " " + abbreviation(local);
    if (end <= start) {
        return report;
    }
    // The whole range asked at once, then sorted into its pages: the cost follows the rows,
    // not the calendar days between the bounds (which may be centuries apart).
    RecordFilter range{recordTime(start), recordTime(end), station, {}, {}, {}};
    range.order = order;
    // A quarter lies within one local hour, and shifts start on quarters: so within one page.
    const auto pageOf = [&](const std::string& quarter) {
        return shiftOf(fromRecordTime(quarter + ":00.000Z"), shifts).first.toMSecsSinceEpoch();
    };
    // Asked once for the range, as the quarters are, then sorted into the pages.
    std::map<qint64, std::map<std::string, ResultCounts>> orders;
    if (byOrders) {
        for (const OrderCount& count : reader.orderCounts(range)) {
            orders[pageOf(count.quarter)][count.order].add(count.result, count.count);
        }
    }
    std::map<qint64, std::vector<QuarterCount>> pages;
    bool everyShared = true;
    std::int64_t alone = 0;
    std::set<std::string> sharedUids;
    for (QuarterCount& count : reader.quarterCounts(range)) {
        const qint64 page = pageOf(count.quarter);
        pages[page].push_back(std::move(count));
    }
    for (const auto& [page, quarters] : pages) {
        // The page's own bounds, cut to the range's.
        const auto [shiftStart, shiftEnd] =
            shiftOf(QDateTime::fromMSecsSinceEpoch(page).toLocalTime(), shifts);
        const QDateTime pageStart = std::max(shiftStart, report.start);
        const QDateTime pageEnd = std::min(shiftEnd, report.end);
        std::vector<std::string> shared;
        bool sharedKnown = false;
        DayFigures figures =
            figuresOf(reader, pageStart, pageEnd,
                      shifts.empty() ? std::string() : shiftText(shiftStart, shiftEnd), station,
                      quarters, order, byOrders, &shared, &sharedKnown);
        // A shift cut by the range is still the shift of the day it began on.
        figures.day = shiftStart.date();
        for (const auto& [number, counts] : orders[page]) {
            figures.orders.push_back({number, counts});
        }
        if (figures.totals.total() > 0) {
            report.days.push_back(std::move(figures));
            // A UID with no row elsewhere is a device of this page alone: the range's devices
            // are those and the shared UIDs of every page, each once.
            everyShared = everyShared && sharedKnown;
            alone += report.days.back().devices.devices - static_cast<std::int64_t>(shared.size());
            sharedUids.insert(shared.begin(), shared.end());
        }
    }
    // A UID's first attempt lies on one page: the pages' first attempts add up to the range's.
    // Its distinct devices do not (a UID on two pages is one device).
    for (const DayFigures& page : report.days) {
        report.devices.firstAttempts += page.devices.firstAttempts;
        report.devices.firstPasses += page.devices.firstPasses;
    }
    if (report.days.size() == 1) {
        report.devices.devices = report.days.front().devices.devices;
    } else if (!report.days.empty() && everyShared) {
        report.devices.devices = alone + static_cast<std::int64_t>(sharedUids.size());
    } else if (!report.days.empty()) {
        report.devices.devices = reader.distinctDevices(range);
    }
    return report;
}

}  // namespace records
