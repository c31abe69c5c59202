#pragma once

#include <QDate>
#include <QDateTime>
#include <cstdint>
#include <string>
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

struct OrderFigures {
    std::string order;  // empty: rows stored without a work order
    ResultCounts counts;
};

// One local calendar day of a report, in the station's local time.
struct DayFigures {
    QDate day;
    std::string zone;  // the zone named, e.g. "Europe/Berlin (CET/CEST)"
    ResultCounts totals;
    // Every hour the day has, in order: 23 on the day the clocks go forward, 25 when they go
    // back (the repeated hour twice).
    std::vector<HourFigures> hours;
    std::string clockChange;  // how the clocks changed this day; empty on most days
    std::vector<StationFigures> stations;
    std::vector<OrderFigures> orders;  // only in a report by orders
    std::vector<ReasonCount> reasons;
    std::vector<RepeatedPass> repeated;  // first and last as local times (localTimeText)
};

struct ReportFigures {
    QDate from;
    QDate to;
    std::string station;    // empty: every station
    std::string order;      // one work order's rows; empty: every row
    bool byOrders = false;  // the days' rows counted per work order too
    std::string zone;
    std::string made;              // local time the report was made
    std::vector<DayFigures> days;  // the days with records; none when there are none
};

// The report for the local days from..to (both included), one station or every station,
// from the reader's counts. Times are the system's local time, which is the station's.
// `order`: one work order's rows; `byOrders`: each day's rows counted per work order as well.
ReportFigures reportFigures(RecordReader& reader, const QDate& from, const QDate& to,
                            const std::string& station, const QDateTime& now,
                            const std::string& order = {}, bool byOrders = false);

// One local day: its figures, also when it has no records.
DayFigures dayFigures(RecordReader& reader, const QDate& day, const std::string& station);

// A record time as local time with the zone's abbreviation, "YYYY-MM-DD HH:MM:SS CEST".
std::string localTimeText(const std::string& recordTime);

// The local time zone named: its identifier and abbreviations, "Europe/Berlin (CET/CEST)".
std::string localZoneName(const QDate& day);

}  // namespace records
