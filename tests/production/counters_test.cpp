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
