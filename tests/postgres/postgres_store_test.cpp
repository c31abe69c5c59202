#include "production/postgres_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>

#include "pg_server.h"

using production::DeviceRecord;
using production::PendingBuffer;
using production::PostgresRecordStore;

namespace {

// A station: its folder (with records-pending.db), its log lines, its store.
struct Station {
    Station(const production::PostgresAddress& address, const QString& folder) : folder(folder) {
        make(address);
    }
    void make(const production::PostgresAddress& address) {
        store = std::make_unique<PostgresRecordStore>(
            address, bufferPath(), [this](const std::string& line) { log.push_back(line); },
            std::chrono::milliseconds(0));
    }
    std::string bufferPath() const { return (folder + "/records-pending.db").toStdString(); }
    int logged(const std::string& part) const {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        }));
    }

    QString folder;
    std::vector<std::string> log;
    std::unique_ptr<PostgresRecordStore> store;
};

std::string testDatabase() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    return "t_" + name;
}

// uid and station of every row on the server, in id order.
std::vector<std::string> serverRows(PgServer& pg, const std::string& db) {
    return pg.sql(db, "SELECT uid || ' ' || station || ' ' || result FROM devices ORDER BY id");
}

}  // namespace

class Store : public ::testing::Test {
protected:
    PgServer pg;
    QTemporaryDir stationA, stationB;
};

TEST_F(Store, StationsOnOneDatabaseShareTheGuardAndNameThemselves) {
    const std::string db = testDatabase();
    pg.freshDatabase(db, "cw_admin");
    // The database's owner may create the table: the first station does.
    Station a(pg.address("cw_admin", db), stationA.path());
    Station b(pg.address("cw_admin", db), stationB.path());
    std::string error;
    ASSERT_TRUE(a.store->open(error)) << error;
    ASSERT_TRUE(b.store->open(error)) << error;
    EXPECT_EQ(a.logged("table devices created"), 1);
    EXPECT_EQ(b.logged("table devices created"), 0);

    std::optional<DeviceRecord> found;
    ASSERT_TRUE(a.store->findPassed("E004010012345678", found, error)) << error;
    EXPECT_FALSE(found);
    ASSERT_TRUE(a.store->add(record("2026-12-16T08:00:00.125Z", "A", "E004010012345678"), error))
        << error;

    ASSERT_TRUE(b.store->findPassed("E004010012345678", found, error)) << error;
    ASSERT_TRUE(found);
    EXPECT_EQ(found->station, "A");
    EXPECT_EQ(found->time, "2026-12-16T08:00:00.125Z");
    EXPECT_EQ(found->model, "ModelA");
    EXPECT_EQ(found->current, "700mA");
    ASSERT_TRUE(b.store->add(
        record("2026-12-16T08:00:01.000Z", "B", "E004010012345678", "duplicate"), error));

    EXPECT_EQ(serverRows(pg, db), (std::vector<std::string>{"E004010012345678 A pass",
                                                            "E004010012345678 B duplicate"}));
    EXPECT_EQ(pg.sql(db, "SELECT indexdef FROM pg_indexes WHERE indexname = 'devices_uid'").size(),
              1u);
    EXPECT_EQ(pg.sql(db,
                     "SELECT data_type FROM information_schema.columns WHERE table_name = "
                     "'devices' AND column_name = 'time'"),
              std::vector<std::string>{"timestamp with time zone"});

    // Rows for the export, by time; text in the station's own form.
    std::vector<DeviceRecord> rows;
    ASSERT_TRUE(a.store->rows("2026-12-16T08:00:01.000Z", "", rows, error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].station, "B");
    EXPECT_EQ(rows[0].result, "duplicate");
    ASSERT_TRUE(a.store->rows("", "2026-12-17T00:00:00.000Z", rows, error)) << error;
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_FALSE(a.store->offline());
    EXPECT_EQ(a.store->bandText(), "");
}

TEST_F(Store, StationRoleWithOnlySelectAndInsertOnTheAdministratorsTable) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    Station a(pg.address("cw_station", db), stationA.path());
    std::string error;
    ASSERT_TRUE(a.store->open(error)) << error;
    // Text that would change a statement built from it stays a value.
    const std::string uid = "X'); DROP TABLE devices; --";
    ASSERT_TRUE(a.store->add(record("2026-12-16T09:00:00.000Z", "A'B", uid), error)) << error;
    std::optional<DeviceRecord> found;
    ASSERT_TRUE(a.store->findPassed(uid, found, error)) << error;
    ASSERT_TRUE(found);
    EXPECT_EQ(found->station, "A'B");
    EXPECT_EQ(serverRows(pg, db), std::vector<std::string>{uid + " A'B pass"});
}

TEST_F(Store, ServerThatRefusesIsAnErrorWithItsWordsNotOffline) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    std::string error;

    // No table and no right to make one.
    Station a(pg.address("cw_station", db), stationA.path());
    EXPECT_FALSE(a.store->open(error));
    EXPECT_NE(error.find("permission denied for schema public"), std::string::npos) << error;
    EXPECT_FALSE(a.store->offline());

    // A role that may read but not insert.
    pg.adminCreatesTable(db, "cw_station");
    pg.sql(db, "GRANT SELECT ON devices TO cw_reader");
    Station r(pg.address("cw_reader", db), stationB.path());
    ASSERT_TRUE(r.store->open(error)) << error;
    EXPECT_FALSE(r.store->add(record("2026-12-16T09:00:00.000Z", "R", "E004010000000001"), error));
    EXPECT_NE(error.find("permission denied for table devices"), std::string::npos) << error;
    EXPECT_FALSE(r.store->offline());
    EXPECT_EQ(r.store->waiting(), 0);
    EXPECT_EQ(r.store->bandText(), "");

    // A role the server does not know, and a database that is not there.
    for (const auto& [role, database] : {std::pair<std::string, std::string>{"nobody_here", db},
                                         {"cw_station", "no_such_database"}}) {
        Station s(pg.address(role, database), stationA.path());
        EXPECT_FALSE(s.store->open(error));
        EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
        EXPECT_FALSE(s.store->offline());
    }
    EXPECT_TRUE(serverRows(pg, db).empty());
}

TEST_F(Store, ARecordTheServerAlreadyHoldsIsNotSentTwice) {
    // A send whose local removal was lost (the program ended in between) leaves the record
    // on the server and in the buffer.
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    Station a(pg.address("cw_station", db), stationA.path());
    std::string error;
    ASSERT_TRUE(a.store->open(error)) << error;
    const DeviceRecord sent = record("2026-12-16T10:00:00.001Z", "A", "E004010000000001");
    const DeviceRecord next = record("2026-12-16T10:00:00.002Z", "A", "E004010000000002");
    ASSERT_TRUE(a.store->add(sent, error)) << error;
    {
        PendingBuffer buffer(a.bufferPath());
        ASSERT_TRUE(buffer.add(sent, error)) << error;
        ASSERT_TRUE(buffer.add(next, error)) << error;
    }
    a.make(pg.address("cw_station", db));
    ASSERT_TRUE(a.store->open(error)) << error;
    EXPECT_EQ(a.store->waiting(), 0);
    EXPECT_EQ(serverRows(pg, db),
              (std::vector<std::string>{"E004010000000001 A pass", "E004010000000002 A pass"}));
}

// Runs against a server of its own (fixture postgres_outage), which it stops and starts.
class Outage : public Store {
protected:
    void TearDown() override { pg.control("start"); }
    static std::string uid(int n) {
        char text[17];
        std::snprintf(text, sizeof text, "E0040100%08d", n);
        return text;
    }
    static std::string at(int n) {
        char text[32];
        std::snprintf(text, sizeof text, "2026-12-16T11:00:%02d.%03dZ", n / 1000, n % 1000);
        return text;
    }
    std::vector<std::string> expected(int from, int to) {
        std::vector<std::string> rows;
        for (int n = from; n <= to; ++n) {
            rows.push_back(uid(n) + " A pass");
        }
        return rows;
    }
};

TEST_F(Outage, RecordsWaitWhileTheServerIsDownAndArriveOnceInOrder) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    Station a(pg.address("cw_station", db), stationA.path());
    std::string error;
    ASSERT_TRUE(a.store->open(error)) << error;
    ASSERT_TRUE(a.store->add(record(at(1), "A", uid(1)), error)) << error;

    pg.control("stop");
    for (int n = 2; n <= 6; ++n) {
        ASSERT_TRUE(a.store->add(record(at(n), "A", uid(n)), error)) << n << ": " << error;
    }
    EXPECT_TRUE(a.store->offline());
    EXPECT_EQ(a.store->waiting(), 5);
    EXPECT_EQ(a.store->bandText(), "Records: offline, 5 waiting");
    EXPECT_EQ(a.logged("cannot be reached"), 1);

    // The guard still knows what this station wrote: before the outage and during it.
    std::optional<DeviceRecord> found;
    for (int n : {1, 4}) {
        ASSERT_TRUE(a.store->findPassed(uid(n), found, error)) << error;
        ASSERT_TRUE(found) << n;
        EXPECT_EQ(found->time, at(n));
    }
    ASSERT_TRUE(a.store->findPassed(uid(99), found, error)) << error;
    EXPECT_FALSE(found);
    EXPECT_EQ(a.logged("could not ask the server about UID=" + uid(4)), 1);
    EXPECT_EQ(a.logged("cannot be reached"), 1);

    pg.control("start");
    ASSERT_TRUE(a.store->retry(error)) << error;
    EXPECT_FALSE(a.store->offline());
    EXPECT_EQ(a.store->waiting(), 0);
    EXPECT_EQ(a.store->bandText(), "");
    EXPECT_EQ(a.logged("answers again"), 1);
    ASSERT_TRUE(a.store->add(record(at(7), "A", uid(7)), error)) << error;
    EXPECT_EQ(serverRows(pg, db), expected(1, 7));
    EXPECT_EQ(a.logged("cannot be reached"), 1);
    EXPECT_EQ(a.logged("answers again"), 1);
}

TEST_F(Outage, NothingLostOrDoubledWhenTheProgramRestartsWhileOffline) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    Station a(pg.address("cw_station", db), stationA.path());
    std::string error;
    ASSERT_TRUE(a.store->open(error)) << error;

    pg.control("stop");
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(a.store->add(record(at(n), "A", uid(n)), error)) << error;
    }
    // The program ends and starts again, still without the server.
    a.make(pg.address("cw_station", db));
    ASSERT_TRUE(a.store->open(error)) << error;
    EXPECT_TRUE(a.store->offline());
    EXPECT_EQ(a.store->bandText(), "Records: offline, 3 waiting");
    std::optional<DeviceRecord> found;
    ASSERT_TRUE(a.store->findPassed(uid(2), found, error)) << error;
    EXPECT_TRUE(found);
    ASSERT_TRUE(a.store->add(record(at(4), "A", uid(4)), error)) << error;

    // And once more, now with the server back: the start sends everything.
    pg.control("start");
    a.make(pg.address("cw_station", db));
    ASSERT_TRUE(a.store->open(error)) << error;
    EXPECT_FALSE(a.store->offline());
    EXPECT_EQ(a.store->waiting(), 0);
    EXPECT_EQ(serverRows(pg, db), expected(1, 4));
}
