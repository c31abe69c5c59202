// The clock changes of America/Santiago, at midnight: 6 September 2026 starts at 01:00 -03,
// and on 4 April 2026 the clocks go back at 24:00 -03 to 23:00 -04.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

#include "records/record_reader.h"
#include "records/report_figures.h"
#include "records/sqlite_record_store.h"

namespace {

records::DeviceRecord passed(const std::string& time, const std::string& uid) {
    return {time, "S1", "ModelA", "350mA", "0A0B0C0D", uid, records::kPass, ""};
}

TEST(ClockChange, AtMidnightOrAtAShiftsEdgeIsNoted) {
    // Stops the test at once in another zone, where the days and hour counts below would not hold.
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), "America/Santiago") << "TZ is set by the test";
    // Asks for the first change after noon on 5 September. Midnight at -04 is 04:00 UTC on the
    // 6th, so a zone database with another rule fails here and not in the notes below.
    const QTimeZone::OffsetData forward =
        QTimeZone::systemTimeZone().nextTransition(QDateTime(QDate(2026, 9, 5), QTime(12, 0)));
    ASSERT_EQ(forward.atUtc, QDateTime(QDate(2026, 9, 6), QTime(4, 0), QTimeZone::utc()))
        << "the zone's database has the change at 00:00 -04";

    QTemporaryDir dir;
    const std::string path = dir.filePath("records.db").toStdString();
    {
        records::SqliteRecordStore store(path);
        // A device on each day and each shift around both changes.
        for (const char* time :
             {"2026-09-05T12:00:00.000Z", "2026-09-06T05:00:00.000Z", "2026-09-06T14:00:00.000Z",
              "2026-09-06T22:00:00.000Z", "2026-04-04T12:00:00.000Z", "2026-04-05T03:30:00.000Z",
              "2026-04-05T12:00:00.000Z"}) {
            // The UID ends in the last digits of month and day, 95 for 2026-09-05, so rows of one
            // UTC date share it. 03:30 UTC on 5 April is 23:30 -04 on the 4th, within the hour
            // that the clock shows twice.
            store.add(passed(time, std::string("E0040100000000") + time[6] + time[9]));
        }
    }
    const auto reader = records::makeRecordReader(path, dir.path().toStdString());
    const struct {
        QDate day;
        std::vector<int> shifts;
        std::vector<std::string> notes;  // each page's, in order; empty: no note
    } cases[] = {
        {QDate(2026, 9, 5), {}, {""}},
        {QDate(2026, 9, 6),
         {},
         {"The clocks went forward at 00:00 -04 to 01:00 -03: this day has 23 hours "
          "(2026-09-06)."}},
        {QDate(2026, 4, 4),
         {},
         {"The clocks went back at 00:00 -03 to 23:00 -04: this day has 25 hours (2026-04-04)."}},
        {QDate(2026, 4, 5), {}, {""}},
        // Shifts from 00:00, 08:00 and 16:00: the day's first shift starts at the change.
        {QDate(2026, 9, 6),
         {0, 480, 960},
         {"The clocks went forward at 00:00 -04 to 01:00 -03: this shift has 7 hours "
          "(2026-09-06).",
          "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString() + " " +
                     std::to_string(c.shifts.size()) + " shifts");
        // The range runs from the start of the day's first shift to that of the next day's. 6
        // September has no 00:00, so its first shift begins at 01:00 and has 7 hours up to 08:00.
        const records::ReportFigures figures =
            records::reportFigures(*reader, records::dayStart(c.day, c.shifts),
                                   records::dayStart(c.day.addDays(1), c.shifts), c.shifts, "",
                                   QDateTime(QDate(2026, 9, 7), QTime(12, 0)));
        // Stops before the indexing below. With shifts there are three pages, as the rows at
        // 05:00, 14:00 and 22:00 UTC are 02:00, 11:00 and 19:00 at -03, one in each shift.
        ASSERT_EQ(figures.days.size(), c.notes.size());
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            EXPECT_EQ(figures.days[i].clockChange, c.notes[i]) << "page " << i;
        }
        // Only without shifts is the first page a whole day, whose hours these counts are.
        if (c.shifts.empty()) {
            const std::size_t hours = c.day == QDate(2026, 9, 6)   ? 23
                                      : c.day == QDate(2026, 4, 4) ? 25
                                                                   : 24;
            EXPECT_EQ(figures.days[0].hours.size(), hours);
        }
    }
}

}  // namespace
