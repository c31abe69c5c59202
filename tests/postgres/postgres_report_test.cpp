// The shift report's questions on the line's server give what they give on a station's file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "pg_server.h"
#include "records/postgres_store.h"
#include "records/record_reader.h"
#include "records/report_figures.h"
#include "records/sqlite_record_store.h"

namespace {

using records::DeviceRecord;

DeviceRecord failed(const std::string& time, const std::string& station, const std::string& uid,
                    const std::string& detail) {
    DeviceRecord row = record(time, station, uid, records::kFail);
    row.detail = detail;
    return row;
}

// Quarter edges, the clock change of 25 October 2026 in Berlin, a tag passed on two days and
// at two stations, reasons, duplicates and a UID holding LIKE's wildcards.
const std::vector<DeviceRecord> kRows = {
    record("2026-10-24T21:59:59.999Z", "A", "E004010000000001"),
    record("2026-10-24T22:00:00.000Z", "A", "E004010000000002"),
    record("2026-10-25T00:14:59.999Z", "A", "E004010000000003"),
    record("2026-10-25T00:15:00.000Z", "B", "E004010000000004"),
    record("2026-10-25T01:30:00.000Z", "B", "E004010000000001"),
    failed("2026-10-25T01:31:00.000Z", "B", "", "no tag"),
    failed("2026-10-25T01:32:00.000Z", "A", "E004010000000005", "verify read 00000000"),
    failed("2026-10-25T01:33:00.000Z", "A", "", "no tag"),
    record("2026-10-25T01:34:00.000Z", "A", "E004010000000001", records::kDuplicate),
    record("2026-10-25T22:59:59.999Z", "A", "E0040100%_\\00006"),
};

template <typename T>
void expectSame(const std::vector<T>& server, const std::vector<T>& file,
                const std::function<std::string(const T&)>& text) {
    ASSERT_EQ(server.size(), file.size());
    for (std::size_t i = 0; i < server.size(); ++i) {
        EXPECT_EQ(text(server[i]), text(file[i])) << i;
    }
}

TEST(Report, TheServerCountsAsTheStationsFile) {
    PgServer pg;
    const std::string db = "cw_report";
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    QTemporaryDir dir;
    const std::string file = dir.filePath("records.db").toStdString();
    {
        records::PostgresRecordStore server(pg.address("cw_station", db),
                                            dir.filePath("pending.db").toStdString(),
                                            [](const std::string&) {});
        records::SqliteRecordStore station(file);
        for (const DeviceRecord& row : kRows) {
            server.add(row);
            station.add(row);
        }
        ASSERT_FALSE(server.offline());
    }
    // Reading needs no more than SELECT.
    pg.sql(db, "GRANT SELECT ON devices TO cw_reader");
    const auto onServer = records::makeRecordReader(pg.uri("cw_reader", db), "/");
    const auto inFile = records::makeRecordReader(file, "/");

    for (const records::RecordFilter& filter :
         {records::RecordFilter{"", "~", "", "", "", ""},
          records::RecordFilter{"2026-10-24T22:00:00.000Z", "2026-10-25T23:00:00.000Z", "A", "", "",
                                ""},
          records::RecordFilter{"2026-10-25T00:15:00.000Z", "2026-10-25T01:32:00.000Z", "", "", "",
                                ""}}) {
        SCOPED_TRACE(filter.from + " " + filter.to + " " + filter.station);
        expectSame<records::QuarterCount>(
            onServer->quarterCounts(filter), inFile->quarterCounts(filter), [](const auto& c) {
                return c.quarter + " " + c.station + " " + c.result + " " + std::to_string(c.count);
            });
        expectSame<records::ReasonCount>(
            onServer->failureReasons(filter), inFile->failureReasons(filter),
            [](const auto& c) { return c.reason + " " + std::to_string(c.count); });
        expectSame<records::RepeatedPass>(
            onServer->repeatedPasses(filter), inFile->repeatedPasses(filter), [](const auto& c) {
                return c.uid + " " + std::to_string(c.passes) + " " + c.first + " " + c.last;
            });
        expectSame<DeviceRecord>(onServer->newestRows(filter, 5), inFile->newestRows(filter, 5),
                                 [](const auto& r) { return r.time + " " + r.uid; });
        const auto devices = [](const records::DeviceCounts& c) {
            return std::to_string(c.devices) + " " + std::to_string(c.firstAttempts) + " " +
                   std::to_string(c.firstPasses);
        };
        EXPECT_EQ(devices(onServer->deviceCounts(filter)), devices(inFile->deviceCounts(filter)));
        EXPECT_EQ(onServer->distinctDevices(filter), inFile->distinctDevices(filter));
        const auto repeated = [](const records::RepeatedPasses& passes) {
            std::string text = std::to_string(passes.total);
            for (const records::RepeatedPass& c : passes.first) {
                text += " " + c.uid + " " + std::to_string(c.passes) + " " + c.first + " " + c.last;
            }
            return text;
        };
        EXPECT_EQ(repeated(onServer->firstRepeatedPasses(filter, 1)),
                  repeated(inFile->firstRepeatedPasses(filter, 1)));
        for (const bool byOrder : {false, true}) {
            // The report's one pass over a page counts as the questions alone, on either store.
            const records::PageCounts page = onServer->pageCounts(filter, byOrder);
            EXPECT_EQ(devices(page.devices), devices(inFile->deviceCounts(filter)));
            EXPECT_EQ(repeated(onServer->repeatedAmong(page.sharedPassed, 10)),
                      repeated(inFile->firstRepeatedPasses(filter, 10)));
            expectSame<records::ModelCount>(
                page.models, inFile->modelCounts(filter, byOrder), [](const auto& c) {
                    return c.model + " " + c.current + " " + c.order + " " +
                           std::to_string(c.passes) + " " + std::to_string(c.failures) + " " +
                           std::to_string(c.duplicates) + " " + std::to_string(c.devices);
                });
            expectSame<records::ModelCount>(
                onServer->modelCounts(filter, byOrder), inFile->modelCounts(filter, byOrder),
                [](const auto& c) {
                    return c.model + " " + c.current + " " + c.order + " " +
                           std::to_string(c.passes) + " " + std::to_string(c.failures) + " " +
                           std::to_string(c.duplicates) + " " + std::to_string(c.devices);
                });
        }
    }
    const records::RecordFilter all{"", "~", "", "", "", ""};
    EXPECT_EQ(onServer->quarterCounts(all).front().quarter, "2026-10-24T21:45");
    EXPECT_EQ(onServer->repeatedPasses(all).size(), 1u);
    records::RecordFilter wildcards = all;
    wildcards.uid = "%_\\";
    ASSERT_EQ(onServer->newestRows(wildcards, 10).size(), 1u);
    EXPECT_EQ(onServer->newestRows(wildcards, 10)[0].uid, "E0040100%_\\00006");

    // The day of the clock change in Berlin (TZ set by the test): 25 hours, alike.
    const records::DayFigures server = records::dayFigures(*onServer, QDate(2026, 10, 25), "");
    const records::DayFigures station = records::dayFigures(*inFile, QDate(2026, 10, 25), "");
    ASSERT_EQ(server.hours.size(), 25u);
    EXPECT_EQ(server.totals.total(), 9);
    for (std::size_t hour = 0; hour < 25; ++hour) {
        EXPECT_EQ(server.hours[hour].counts.total(), station.hours[hour].counts.total()) << hour;
    }
    EXPECT_EQ(server.hours[0].counts.passes, 1);   // 00:00:00.000 CEST
    EXPECT_EQ(server.hours[2].counts.passes, 2);   // 02:14:59.999 and 02:15 CEST
    EXPECT_EQ(server.hours[3].counts.total(), 5);  // 02:30 to 02:34 CET
}

TEST(Report, AServerThatCannotBeReachedIsAnError) {
    const auto reader = records::makeRecordReader(
        "postgresql://cw_reader@/none?host=/nonexistent&connect_timeout=1", "/");
    EXPECT_THROW(reader->quarterCounts({"", "~", "", "", "", ""}), records::RecordError);
}

}  // namespace
