#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <string>
#include <vector>

#include "records/record_store.h"
#include "records/record_time.h"

// The edges of a time range, as export-records asks for whole local days: rows at the first
// and the last millisecond of a day and of its neighbours, ranges from the far past to the far
// future, and a day without rows. Works on any store.
namespace record_edges {

inline std::string dayStart(const QDate& day) {
    return records::recordTime(day.startOfDay());
}

inline std::string lastMillisecond(const QDate& day) {
    return records::recordTime(day.addDays(1).startOfDay().addMSecs(-1));
}

inline const QDate kDay{2026, 3, 14};

inline void addRows(records::RecordStore& store) {
    const std::vector<std::string> times = {lastMillisecond(kDay.addDays(-1)), dayStart(kDay),
                                            lastMillisecond(kDay), dayStart(kDay.addDays(1))};
    for (std::size_t i = 0; i < times.size(); ++i) {
        store.add({times[i], "S1", "ModelA", "350mA", "0A0B0C0D", "UID" + std::to_string(i),
                   records::kPass, ""});
    }
}

// The UIDs of the rows in each range, and the passes counted there.
inline void expectRanges(records::RecordStore& store) {
    const std::string none;  // an open end, as the command line gives it
    const std::string after = "~";
    const struct {
        const char* name;
        std::string from, to;
        std::vector<std::string> uids;
    } cases[] = {
        {"the day: its first and last millisecond",
         dayStart(kDay),
         dayStart(kDay.addDays(1)),
         {"UID1", "UID2"}},
        {"the day before", dayStart(kDay.addDays(-1)), dayStart(kDay), {"UID0"}},
        {"the day after", dayStart(kDay.addDays(1)), dayStart(kDay.addDays(2)), {"UID3"}},
        {"a day with no rows", dayStart(kDay.addDays(2)), dayStart(kDay.addDays(3)), {}},
        {"far past to far future",
         dayStart(QDate(1, 1, 1)),
         dayStart(QDate(10000, 1, 1)),
         {"UID0", "UID1", "UID2", "UID3"}},
        {"to the last day there is",
         none,
         dayStart(QDate(9999, 12, 31).addDays(1)),
         {"UID0", "UID1", "UID2", "UID3"}},
        {"a year of five digits",
         "2026-03-14T00:00:00.000Z",
         "10000-01-01T00:00:00.000Z",
         {"UID1", "UID2", "UID3"}},
        {"from the far past on", dayStart(QDate(1, 1, 1)), after, {"UID0", "UID1", "UID2", "UID3"}},
        {"from the far future on", dayStart(QDate(9999, 12, 31)), after, {}},
        {"after the far future", "10000-01-01T00:00:00.000Z", after, {}},
        {"up to the far past", none, dayStart(QDate(1, 1, 2)), {}},
        {"before year one", dayStart(QDate(-1, 12, 31)), dayStart(QDate(1, 1, 1)), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.from + " .. " + c.to);
        std::vector<std::string> uids;
        for (const records::DeviceRecord& row : store.rowsBetween(c.from, c.to)) {
            uids.push_back(row.uid);
        }
        EXPECT_EQ(uids, c.uids);
        EXPECT_EQ(store.counts("S1", c.from, c.to).passes, static_cast<int>(c.uids.size()));
    }
}

}  // namespace record_edges
