#pragma once

#include <QDate>
#include <QDateTime>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "records/record_reader.h"

namespace records {

struct ResultCounts {
    std::int64_t passes = 0;
    std::int64_t failures = 0;
    std::int64_t duplicates = 0;

    std::int64_t total() const { return passes + failures + duplicates; }
    // Passes among the devices written, as the production band counts it: a refused
    // duplicate is neither a pass nor a failure.
    double yieldPercent() const;
    void add(const std::string& result, std::int64_t count);
};

struct HourFigures {
    std::string label;  // the local hour, "HH"
    ResultCounts counts;
};

struct StationFigures {
    std::string station;
    ResultCounts counts;
};

// Rows of one model and current (and work order in a report by orders).
struct ModelFigures {
    std::string model;
    std::string current;
    std::string order;
    ResultCounts counts;
    std::int64_t devices = 0;  // distinct UIDs
};

// The first-pass yield in percent: devices passed at their first attempt among those first
// tried; zero when none was.
double firstPassPercent(const DeviceCounts& devices);

struct OrderFigures {
    std::string order;  // empty: rows stored without a work order
    ResultCounts counts;
};

// One page of a report, in the station's local time: a local calendar day, or one shift
// when the line has shifts (a night shift's hours on both days are one page).
struct DayFigures {
    QDate day;             // the local day the page starts on
    QDateTime start, end;  // the page's bounds, end not included
    std::string shift;     // a shift's page: its local times, "22:00 to 06:00"; empty: a day
    std::string zone;      // the zone named, e.g. "Europe/Berlin (CET/CEST)"
    ResultCounts totals;
    // Every hour the day has, in order: 23 on the day the clocks go forward, 25 when they go
    // back (the repeated hour twice).
    std::vector<HourFigures> hours;
    std::string clockChange;  // how the clocks changed this day; empty on most days
    std::vector<StationFigures> stations;
    std::vector<OrderFigures> orders;  // only in a report by orders
    std::vector<ReasonCount> reasons;
    std::vector<RepeatedPass> repeated;  // first and last as local times (localTimeText)
    std::int64_t repeatedTotal = 0;      // the page's tags passed more than once, listed or not
    DeviceCounts devices;                // distinct UIDs and their first attempts
    std::vector<ModelFigures> models;
};

// A page lists at most this many of its tags passed more than once: a week of half a million
// would be thousands of pages; the rest are in export-records.
inline constexpr std::size_t kRepeatedListed = 200;

struct ReportFigures {
    QDate from;
    QDate to;
    std::string station;      // empty: every station
    std::string order;        // one work order's rows; empty: every row
    bool byOrders = false;    // the days' rows counted per work order too
    QDateTime start, end;     // the range asked, local time, end not included
    std::vector<int> shifts;  // the shifts' starts, minutes after local midnight; empty: days
    std::string zone;
    std::string made;              // local time the report was made
    std::vector<DayFigures> days;  // the pages with records; none when there are none
    DeviceCounts devices;          // the whole range's (a UID on two pages counted once)
};

// The local time `minutes` after midnight on `day`; one the clocks skipped is read as if
// they had not (00:30 in a gap from 00:00 to 01:00 is 01:30).
QDateTime localTimeOn(const QDate& day, int minutes);

// Where the pages of local day `day` begin: its first shift's start, or its midnight.
QDateTime dayStart(const QDate& day, const std::vector<int>& shifts);

// The report for the local days from..to (both included), one station or every station,
// from the reader's counts. Times are the system's local time, which is the station's.
// `order`: one work order's rows; `byOrders`: each day's rows counted per work order as well.
ReportFigures reportFigures(RecordReader& reader, const QDate& from, const QDate& to,
                            const std::string& station, const QDateTime& now,
                            const std::string& order = {}, bool byOrders = false);

// The report for local times start <= time < end, a page per shift (`shifts`: their starts,
// minutes after local midnight, ascending) or per local day (none); a page cut by a bound
// covers the part within the range.
ReportFigures reportFigures(RecordReader& reader, const QDateTime& start, const QDateTime& end,
                            const std::vector<int>& shifts, const std::string& station,
                            const QDateTime& now, const std::string& order = {},
                            bool byOrders = false);

// The shift (of `shifts`) that holds local time `time`: its start and end.
std::pair<QDateTime, QDateTime> shiftOf(const QDateTime& time, const std::vector<int>& shifts);

// One page's figures from `start` to `end`, also when it has no records; `shift` as
// DayFigures's.
DayFigures pageFigures(RecordReader& reader, const QDateTime& start, const QDateTime& end,
                       const std::string& shift, const std::string& station);

// One local day: its figures, also when it has no records.
DayFigures dayFigures(RecordReader& reader, const QDate& day, const std::string& station);

// A record time as local time with the zone's abbreviation, "YYYY-MM-DD HH:MM:SS CEST".
std::string localTimeText(const std::string& recordTime);

// The local time zone named: its identifier and abbreviations, "Europe/Berlin (CET/CEST)".
std::string localZoneName(const QDate& day);

}  // namespace records
