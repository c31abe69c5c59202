// The line's server with a line's rows: the indexes the questions need, a waiting row without
// a UID sent without reading the rows that share its empty UID, and the reader's own bound.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pg_server.h"
#include "records/pending_buffer.h"
#include "records/postgres_store.h"
#include "records/record_reader.h"
#include "records/records_csv.h"

namespace {

using records::DeviceRecord;

const std::vector<std::string> kLineIndexes = {"devices_pass_uid", "devices_station_time",
                                               "devices_time", "devices_uid"};

// What the table used to be made with: no index but the UID's.
const char* kOldTable =
    "CREATE TABLE devices (id bigserial PRIMARY KEY, \"time\" timestamptz NOT NULL, station "
    "text, model text, \"current\" text, code text, uid text, result text, detail text); "
    "CREATE INDEX devices_uid ON devices (uid)";

std::vector<std::string> indexes(PgServer& pg, const std::string& db) {
    return pg.sql(db,
                  "SELECT indexname FROM pg_indexes WHERE tablename = 'devices' AND "
                  "indexname <> 'devices_pkey' ORDER BY 1");
}

// `rows` rows of one station without a UID (no tag answered), a second apart from `from`.
void addRowsWithoutUid(PgServer& pg, const std::string& db, int rows, const char* from) {
    pg.sql(db,
           "INSERT INTO devices (\"time\", station, model, \"current\", code, uid, result, "
           "detail) SELECT timestamptz '" +
               std::string(from) +
               "' + i * interval '1 second', 'A', 'ModelA', '700mA', '0A0B0C1E', '', "
               "'fail', 'no tag' FROM generate_series(1, " +
               std::to_string(rows) + ") AS i");
    pg.sql(db, "ANALYZE devices");
}

struct Station {
    Station(const records::PostgresAddress& address)
        : store(address, dir.filePath("records-pending.db").toStdString(),
                [this](const std::string& line) { log.push_back(line); }) {}
    bool logged(const std::string& part) const {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    QTemporaryDir dir;
    std::vector<std::string> log;
    records::PostgresRecordStore store;
};

TEST(LineScale, TheIndexesAreMadeWithTheTableAndByTheAdministratorsSql) {
    PgServer pg;
    pg.freshDatabase("t_scale_first", "cw_admin");
    {
        Station station(pg.address("cw_admin", "t_scale_first"));
        station.store.open();
        ASSERT_FALSE(station.store.offline());
    }
    EXPECT_EQ(indexes(pg, "t_scale_first"), kLineIndexes);

    pg.freshDatabase("t_scale_admin");
    pg.adminCreatesTable("t_scale_admin", "cw_station");
    EXPECT_EQ(indexes(pg, "t_scale_admin"), kLineIndexes);
    // On a table made before, the same SQL adds what it lacks.
    pg.freshDatabase("t_scale_old");
    pg.sql("t_scale_old", kOldTable);
    pg.adminCreatesTable("t_scale_old", "cw_station");
    EXPECT_EQ(indexes(pg, "t_scale_old"), kLineIndexes);
}

TEST(LineScale, AnOlderTableGetsTheIndexesFromItsOwnerOrTheLogSaysWhatToRun) {
    PgServer pg;
    // Owned by the station's role: added at its start.
    pg.freshDatabase("t_scale_owner", "cw_admin");
    pg.sql("t_scale_owner", std::string("SET ROLE cw_admin; ") + kOldTable);
    {
        Station station(pg.address("cw_admin", "t_scale_owner"));
        station.store.open();
        EXPECT_TRUE(station.logged("index devices_time added to table devices"));
    }
    EXPECT_EQ(indexes(pg, "t_scale_owner"), kLineIndexes);

    // The administrator's table, a station role with SELECT and INSERT: the log names the
    // statements, and the records go on.
    pg.freshDatabase("t_scale_granted");
    pg.sql("t_scale_granted", kOldTable);
    pg.sql("t_scale_granted",
           "GRANT SELECT, INSERT ON devices TO cw_station; GRANT USAGE ON "
           "SEQUENCE devices_id_seq TO cw_station");
    Station station(pg.address("cw_station", "t_scale_granted"));
    station.store.add(record("2026-12-16T09:00:00.000Z", "A", "E004010000000001"));
    EXPECT_FALSE(station.store.offline());
    EXPECT_TRUE(
        station.logged("lacks the indexes devices_time, devices_station_time, "
                       "devices_pass_uid"));
    EXPECT_TRUE(
        station.logged("CREATE INDEX CONCURRENTLY IF NOT EXISTS devices_time ON devices "
                       "(\"time\");"));
    EXPECT_EQ(indexes(pg, "t_scale_granted"), std::vector<std::string>{"devices_uid"});
}

// The table's rows read and inserted so far, as the server's statistics count them: a
// session's figures arrive once it has ended, so this waits for `inserted` rows.
std::int64_t rowsReadOnceInserted(PgServer& pg, const std::string& db, std::int64_t inserted) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        const auto figures =
            pg.sql(db,
                   "SELECT n_tup_ins || ' ' || (coalesce(seq_tup_read, 0) + (SELECT "
                   "coalesce(sum(idx_tup_read), 0) FROM pg_stat_user_indexes WHERE relname = "
                   "'devices')) FROM pg_stat_user_tables WHERE relname = 'devices'");
        if (!figures.empty() && std::stoll(figures[0]) == inserted) {
            return std::stoll(figures[0].substr(figures[0].find(' ') + 1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the server's statistics never showed " << inserted << " rows inserted";
    return 0;
}

TEST(LineScale, AWaitingRowWithoutUidIsSentWithoutReadingTheRowsThatShareItsEmptyUid) {
    PgServer pg;
    const std::string db = "t_scale_no_uid";
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    constexpr int kOnServer = 100000;
    addRowsWithoutUid(pg, db, kOnServer, "2026-12-01 00:00:00+00");
    const std::int64_t before = rowsReadOnceInserted(pg, db, kOnServer);

    QTemporaryDir dir;
    const std::string buffer = dir.filePath("records-pending.db").toStdString();
    constexpr int kWaiting = 30;
    {
        records::PendingBuffer pending(buffer);
        std::string error;
        for (int i = 0; i < kWaiting; ++i) {
            DeviceRecord row = record("2026-12-02T08:00:" + std::to_string(10 + i) + ".000Z", "A",
                                      i == 0 ? "E004010000000001" : "", i == 0 ? "pass" : "fail");
            row.detail = i == 0 ? "" : "no tag";
            ASSERT_TRUE(pending.add(row, error)) << error;
        }
    }
    {
        records::PostgresRecordStore store(pg.address("cw_station", db), buffer,
                                           [](const std::string&) {});
        store.open();
        EXPECT_FALSE(store.offline());
        EXPECT_EQ(store.waiting(), 0);
    }
    const std::int64_t read = rowsReadOnceInserted(pg, db, kOnServer + kWaiting) - before;
    EXPECT_LT(read, 1000) << "rows the send read on the server for " << kWaiting << " records";
}

TEST(LineScale, TheCommandLinesQuestionsHaveABoundOfTheirOwn) {
    PgServer pg;
    const std::string db = "t_scale_reader";
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    addRowsWithoutUid(pg, db, 100000, "2026-12-01 00:00:00+00");
    pg.sql(db, "GRANT SELECT ON devices TO cw_reader");
    // A bound no question over these rows keeps: the window's reader keeps it, the command
    // line's sets its own.
    const std::string uri = pg.uri("cw_reader", db) + "&options=-c%20statement_timeout%3D1";
    const records::RecordFilter all{"", "~", "", "", "", ""};
    EXPECT_THROW(records::makeRecordReader(uri, "/")->quarterCounts(all), records::RecordError);
    const auto reader = records::makeRecordReader(uri, "/", records::kLongQuestions);
    std::int64_t counted = 0;
    for (const records::QuarterCount& count : reader->quarterCounts(all)) {
        counted += count.count;
    }
    EXPECT_EQ(counted, 100000);

    // The export's rows, in order, to the last day of the calendar.
    std::string csv;
    const records::RecordFilter toTheEnd{
        "2026-12-01T00:00:00.000Z", "10000-01-01T00:00:00.000Z", "", "", "", ""};
    EXPECT_EQ(records::writeRecordsCsv(*reader, toTheEnd,
                                       [&](const std::string& piece) { csv += piece; }),
              100000);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 100001);
    EXPECT_EQ(csv.substr(csv.find('\n') + 1, 25), "2026-12-01T00:00:01.000Z,");
}

}  // namespace
