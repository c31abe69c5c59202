#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "production/counters.h"
#include "records/sqlite_record_store.h"

using production::Counters;

TEST(Counters, WithoutRecordsTheyCountSinceStartUp) {
    records::MemoryRecordStore store;
    Counters counters(store, "S1", records::systemClock);
    counters.reload();
    EXPECT_EQ(counters.yieldPercent(), 0.0);
    counters.count(records::kPass, "U1");
    counters.count(records::kPass, "U2");
    counters.count(records::kFail, "");
    counters.count(records::kDuplicate, "U1");
    EXPECT_EQ(counters.passes(), 2);
    EXPECT_EQ(counters.failures(), 1);
    EXPECT_EQ(counters.total(), 3);
    EXPECT_NEAR(counters.yieldPercent(), 66.67, 0.01);
    EXPECT_EQ(counters.lastUid(), "U1");
}

TEST(Counters, WithRecordsTheyCountTodaysRowsOfTheStationAcrossRestartsAndMidnight) {
    QTemporaryDir dir;
    records::SqliteRecordStore store(dir.filePath("r.db").toStdString());
    QDateTime now(QDate(2026, 12, 15), QTime(23, 59, 59, 500));  // local time
    const records::Clock clock = [&] { return now; };
    const auto add = [&](const char* result, const char* station) {
        store.add({records::recordTime(now), station, "M", "C", "00", "U", result, ""});
    };
    add(records::kPass, "S1");
    add(records::kFail, "S1");
    add(records::kPass, "S2");
    {
        Counters counters(store, "S1", clock);
        counters.reload();
        EXPECT_EQ(counters.passes(), 1);
        EXPECT_EQ(counters.failures(), 1);
        add(records::kPass, "S1");
        counters.count(records::kPass, "U");
        EXPECT_EQ(counters.passes(), 2);
        now = now.addSecs(1);  // past midnight: a new day
        add(records::kPass, "S1");
        counters.count(records::kPass, "U");
        EXPECT_EQ(counters.passes(), 1);
        EXPECT_EQ(counters.failures(), 0);
    }
    Counters restarted(store, "S1", clock);
    restarted.reload();
    EXPECT_EQ(restarted.passes(), 1);
}

// A lasting store that counts how often the day's rows are counted, and can refuse to.
class CountingStore : public records::MemoryRecordStore {
public:
    records::Counts counts(const std::string& station, const std::string& from,
                           const std::string& to) override {
        ++asked;
        if (refuse) {
            throw records::RecordError("away");
        }
        return MemoryRecordStore::counts(station, from, to);
    }
    bool persistent() const override { return true; }
    int asked = 0;
    bool refuse = false;
};

TEST(Counters, FiguresNobodyLoadedNeverCountTheDayAtAWrite) {
    CountingStore store;
    Counters counters(store, "S1", records::systemClock);
    for (int i = 0; i < 3; ++i) {
        counters.count(records::kPass, "U");
    }
    EXPECT_EQ(store.asked, 0) << "the command line's write counts no day";
    EXPECT_EQ(counters.passes(), 3);

    // The window's figures, whose first load failed, are loaded at the next device.
    CountingStore shown;
    Counters band(shown, "S1", records::systemClock);
    shown.refuse = true;
    EXPECT_THROW(band.reload(), records::RecordError);
    shown.refuse = false;
    shown.add({records::recordTime(QDateTime::currentDateTime()), "S1", "M", "C", "00", "U",
               records::kPass, ""});
    band.count(records::kPass, "U");
    EXPECT_EQ(shown.asked, 2);
    EXPECT_EQ(band.passes(), 1);
}

// Rows another program stored at this station (the command line beside the window, or rows of
// the morning sent from an offline buffer now) show within the follow interval, with or without
// a device of the window's own; no more than one count of the day per interval.
TEST(Counters, RowsOthersStoredShowWithoutADeviceOfTheirOwn) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("r.db").toStdString();
    records::SqliteRecordStore window(path);
    records::SqliteRecordStore commandLine(path);  // another connection to the same file
    QDateTime now(QDate(2026, 12, 15), QTime(14, 0));
    const records::Clock clock = [&] { return now; };
    const auto add = [&](records::SqliteRecordStore& store, const QDateTime& time,
                         const char* result, const char* station = "S1") {
        store.add({records::recordTime(time), station, "M", "C", "00", "U", result, ""});
    };
    Counters counters(window, "S1", clock);
    counters.reload();
    EXPECT_EQ(counters.total(), 0);

    add(commandLine, now, records::kPass);
    add(commandLine, now, records::kPass, "S2");
    add(commandLine, QDateTime(QDate(2026, 12, 15), QTime(8, 0)), records::kFail);  // buffered
    add(commandLine, QDateTime(QDate(2026, 12, 14), QTime(8, 0)), records::kPass);  // yesterday
    counters.refresh();
    EXPECT_EQ(counters.total(), 0) << "loaded just now: not asked again";
    now = now.addSecs(Counters::kFollowSeconds);
    counters.refresh();
    EXPECT_EQ(counters.passes(), 1);
    EXPECT_EQ(counters.failures(), 1);

    // A device of the window's own after another program's: both counted.
    add(commandLine, now, records::kPass);
    now = now.addSecs(Counters::kFollowSeconds);
    add(window, now, records::kPass);
    counters.count(records::kPass, "U");
    EXPECT_EQ(counters.passes(), 3);
    // And within the interval a device is counted as it comes.
    add(window, now, records::kFail);
    counters.count(records::kFail, "U");
    EXPECT_EQ(counters.failures(), 2);
}
