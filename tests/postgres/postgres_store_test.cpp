#include "records/postgres_store.h"
#include "production/result_view.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "paused_server.h"
#include "pg_server.h"
#include "production/counters.h"
#include "record_edges.h"
#include "records/record_reader.h"
#include "records/record_time.h"
#include "records/threaded_record_store.h"
#include "silent_relay.h"

using records::DeviceRecord;
using records::PendingBuffer;
using records::PostgresRecordStore;

namespace {

// A station: its folder (with records-pending.db), its log lines, its store.
struct StationStore {
    StationStore(const records::PostgresAddress& address, const QString& folder) : folder(folder) {
        make(address);
    }
    void make(const records::PostgresAddress& address,
              std::chrono::milliseconds retryInterval = std::chrono::milliseconds(0)) {
        store = std::make_unique<PostgresRecordStore>(
            address, bufferPath(), [this](const std::string& line) { log.push_back(line); },
            retryInterval);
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

// The store's refusal, as the operator reads it.
std::string refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const records::RecordError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no refusal";
    return {};
}

class Store : public ::testing::Test {
protected:
    PgServer pg;
    QTemporaryDir stationA, stationB;
};

TEST_F(Store, StationsOnOneDatabaseShareTheGuardAndNameThemselves) {
    const std::string db = testDatabase();
    pg.freshDatabase(db, "cw_admin");
    // The database's owner may create the table: the first station does.
    StationStore a(pg.address("cw_admin", db), stationA.path());
    StationStore b(pg.address("cw_admin", db), stationB.path());
    a.store->open();
    b.store->open();
    EXPECT_EQ(a.logged("table devices created"), 1);
    EXPECT_EQ(b.logged("table devices created"), 0);

    const std::string uid = "E004010012345678";
    EXPECT_FALSE(a.store->findPassed(uid));
    a.store->checkWritable();
    a.store->add(record("2026-12-16T08:00:00.125Z", "A", uid));

    const auto found = b.store->findPassed(uid);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, record("2026-12-16T08:00:00.125Z", "A", uid));
    b.store->add(record("2026-12-16T08:00:01.000Z", "B", uid, "duplicate"));
    b.store->add(record("2026-12-16T08:00:02.000Z", "B", "E004010012345679", "fail"));

    EXPECT_EQ(serverRows(pg, db), (std::vector<std::string>{uid + " A pass", uid + " B duplicate",
                                                            "E004010012345679 B fail"}));
    EXPECT_EQ(pg.sql(db, "SELECT indexdef FROM pg_indexes WHERE indexname = 'devices_uid'").size(),
              1u);
    EXPECT_EQ(pg.sql(db,
                     "SELECT data_type FROM information_schema.columns WHERE table_name = "
                     "'devices' AND column_name = 'time'"),
              std::vector<std::string>{"timestamp with time zone"});

    // Rows for the export and the counters, by time, in the station's own text form.
    const auto rows = a.store->rowsBetween("2026-12-16T08:00:01.000Z", "2026-12-17T00:00:00.000Z");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], record("2026-12-16T08:00:01.000Z", "B", uid, "duplicate"));
    // Bounds that order before and after every time, as the station's own file takes them.
    EXPECT_EQ(a.store->rowsBetween("", "~").size(), 3u);
    EXPECT_EQ(a.store->counts("B", "", "~").failures, 1);
    const auto counts =
        a.store->counts("B", "2026-12-16T00:00:00.000Z", "2026-12-17T00:00:00.000Z");
    EXPECT_EQ(counts.passes, 0);
    EXPECT_EQ(counts.failures, 1);
    EXPECT_EQ(counts.duplicates, 1);
    EXPECT_EQ(a.store->counts("A", "2026-12-16T08:00:00.126Z", "2026-12-17T00:00:00.000Z").passes,
              0);
    EXPECT_FALSE(a.store->offline());
    EXPECT_EQ(production::recordsBandText(a.store->status()), "");
}

// The window keeps its store on a thread of its own, which ends with the store: a station that
// closes its window and opens it again gets a new one. Each connection is made, used and
// closed on that thread, and the program goes on after it.
TEST_F(Store, AStoreOnAThreadOfItsOwnEndsWithItsThread) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    std::vector<std::string> log;
    for (int round = 0; round < 2; ++round) {
        records::ThreadedRecordStore store([&] {
            return std::make_unique<PostgresRecordStore>(
                pg.address("cw_station", db),
                (stationA.path() + "/records-pending.db").toStdString(),
                [&log](const std::string& line) { log.push_back(line); });
        });
        store.open();
        const std::string tag = "E00401000000000" + std::to_string(round + 1);
        EXPECT_FALSE(store.findPassed(tag));
        store.add(record("2026-12-16T10:00:0" + std::to_string(round) + ".000Z", "A", tag));
        EXPECT_TRUE(store.findPassed(tag));
        EXPECT_EQ(production::recordsBandText(store.status()), "");
    }
    EXPECT_EQ(serverRows(pg, db).size(), 2u);
}

TEST_F(Store, StationRoleWithOnlySelectAndInsertOnTheAdministratorsTable) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    StationStore a(pg.address("cw_station", db), stationA.path());
    a.store->open();
    a.store->checkWritable();
    // Text that would change a statement built from it stays a value.
    const std::string uid = "X'); DROP TABLE devices; --";
    a.store->add(record("2026-12-16T09:00:00.000Z", "A'B", uid));
    const auto found = a.store->findPassed(uid);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->station, "A'B");
    EXPECT_EQ(serverRows(pg, db), std::vector<std::string>{uid + " A'B pass"});
}

TEST_F(Store, ServerThatRefusesIsAnErrorWithItsWordsNotOffline) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);

    // No table and no right to make one.
    StationStore a(pg.address("cw_station", db), stationA.path());
    EXPECT_NE(refusal([&] { a.store->open(); }).find("permission denied for schema public"),
              std::string::npos);
    EXPECT_FALSE(a.store->offline());

    // A role that may read but not insert: refused before a tag is written, and again when a
    // record comes all the same; nothing waits as if the server were away.
    pg.adminCreatesTable(db, "cw_station");
    pg.sql(db, "GRANT SELECT ON devices TO cw_reader");
    StationStore r(pg.address("cw_reader", db), stationB.path());
    r.store->open();
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { r.store->checkWritable(); },
             [&] { r.store->add(record("2026-12-16T09:00:00.000Z", "R", "E004010000000001")); }}) {
        const std::string error = refusal(call);
        EXPECT_NE(error.find("permission denied for table devices"), std::string::npos) << error;
        EXPECT_NE(error.find(pg.uri("cw_reader", db)), std::string::npos) << error;
    }
    EXPECT_FALSE(r.store->offline());
    EXPECT_EQ(r.store->waiting(), 0);
    EXPECT_EQ(production::recordsBandText(r.store->status()), "");

    // INSERT without the sequence.
    pg.sql(db, "GRANT INSERT ON devices TO cw_reader");
    StationStore s(pg.address("cw_reader", db), stationB.path());
    EXPECT_NE(refusal([&] { s.store->checkWritable(); }).find("no USAGE on sequence"),
              std::string::npos);

    // A role the server does not know, and a database that is not there.
    for (const auto& [role, database] : {std::pair<std::string, std::string>{"nobody_here", db},
                                         {"cw_station", "no_such_database"}}) {
        StationStore t(pg.address(role, database), stationA.path());
        EXPECT_NE(refusal([&] { t.store->open(); }).find("does not exist"), std::string::npos);
        EXPECT_FALSE(t.store->offline());
    }
    EXPECT_TRUE(serverRows(pg, db).empty());
}

TEST_F(Store, ARecordTheServerAlreadyHoldsIsNotSentTwice) {
    // A send whose local removal was lost (the program ended in between) leaves the record
    // on the server and in the buffer.
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    StationStore a(pg.address("cw_station", db), stationA.path());
    a.store->open();
    const DeviceRecord sent = record("2026-12-16T10:00:00.001Z", "A", "E004010000000001");
    const DeviceRecord next = record("2026-12-16T10:00:00.002Z", "A", "E004010000000002");
    a.store->add(sent);
    {
        PendingBuffer buffer(a.bufferPath());
        std::string error;
        ASSERT_TRUE(buffer.add(sent, error)) << error;
        ASSERT_TRUE(buffer.add(next, error)) << error;
    }
    a.make(pg.address("cw_station", db));
    a.store->open();
    EXPECT_EQ(a.store->waiting(), 0);
    EXPECT_EQ(serverRows(pg, db),
              (std::vector<std::string>{"E004010000000001 A pass", "E004010000000002 A pass"}));
}

TEST_F(Store, RangesAreComparedAsTimesToTheirEdges) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    StationStore a(pg.address("cw_station", db), stationA.path());
    record_edges::addRows(*a.store);
    record_edges::expectRanges(*a.store);
}

// Windows-1252 names reach the server as the operator sees them, straight or through the
// buffer, and a record sent twice is still recognised as one.
TEST_F(Store, NamesAreStoredAsTheOperatorSeesThem) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    StationStore a(pg.address("cw_station", db), stationA.path());
    DeviceRecord grave = record("2026-12-16T10:00:00.001Z", "L\xEDnea", "E004010000000001");
    grave.model = "Mod\xE8le";
    DeviceRecord acute = record("2026-12-16T10:00:00.002Z", "L\xEDnea", "E004010000000002");
    acute.model = "Mod\xE9le";
    a.store->add(grave);
    {
        PendingBuffer buffer(a.bufferPath());
        std::string error;
        ASSERT_TRUE(buffer.add(grave, error)) << error;  // its removal was lost
        ASSERT_TRUE(buffer.add(acute, error)) << error;
    }
    a.make(pg.address("cw_station", db));
    a.store->open();
    EXPECT_EQ(a.store->waiting(), 0);
    EXPECT_EQ(
        pg.sql(db, "SELECT station || ' ' || model FROM devices ORDER BY id"),
        (std::vector<std::string>{"L\xC3\xADnea Mod\xC3\xA8le", "L\xC3\xADnea Mod\xC3\xA9le"}));
    EXPECT_EQ(a.store->findPassed("E004010000000002")->model, "Mod\xC3\xA9le");
    EXPECT_EQ(a.store->counts("L\xEDnea", "", "~").passes, 2);
}

// The check before a device proves that a row can be stored now, not only that the role may
// insert, and leaves no row behind.
TEST_F(Store, CheckWritableRefusesAServerThatTakesNoRows) {
    const std::string db = testDatabase();
    const struct {
        const char* name;
        std::vector<std::string> setUp;  // as the superuser, after the table is made
        const char* words;               // the server's, in the refusal
    } cases[] = {
        {"read-only database",
         {"ALTER DATABASE " + db + " SET default_transaction_read_only = on"},
         "read-only transaction"},
        {"a trigger that rejects rows",
         {"CREATE FUNCTION no_rows() RETURNS trigger LANGUAGE plpgsql AS "
          "$$BEGIN RAISE EXCEPTION 'devices are closed'; END$$",
          "CREATE TRIGGER no_rows BEFORE INSERT ON devices FOR EACH ROW EXECUTE FUNCTION "
          "no_rows()"},
         "devices are closed"},
        {"a constraint no row meets",
         {"ALTER TABLE devices ADD CONSTRAINT closed CHECK (false) NOT VALID"},
         "violates check constraint"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pg.freshDatabase(db);
        pg.adminCreatesTable(db, "cw_station");
        for (const std::string& statement : c.setUp) {
            pg.sql(db, statement);
        }
        StationStore a(pg.address("cw_station", db), stationA.path());
        const std::string error = refusal([&] { a.store->checkWritable(); });
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        EXPECT_FALSE(a.store->offline());
    }
    // A server that takes rows: the check passes and the table stays empty.
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    StationStore a(pg.address("cw_station", db), stationA.path());
    a.store->checkWritable();
    EXPECT_TRUE(serverRows(pg, db).empty());
}

// Runs against a server of its own (fixture postgres_outage), which it stops and starts.
class Outage : public Store {
protected:
    void TearDown() override {
        pg.control("resume");
        pg.control("start");
    }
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
    static constexpr const char* kDay = "2026-12-16T00:00:00.000Z";
    static constexpr const char* kNextDay = "2026-12-17T00:00:00.000Z";
};

// A session holds table devices (a stalled server): every statement gives up within its
// bound, the station goes offline, and the record waits in the buffer, once, until the server
// takes it. Without the bounds the calls wait for the lock (released after 20 s) and the
// record goes straight to the server.
TEST_F(Store, AStalledServerIsAnOutageAndTheRecordWaitsOnce) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    StationStore a(pg.address("cw_station", db), stationA.path());
    a.store->open();
    a.store->add(record("2026-12-16T10:00:00.000Z", "A", "E004010000000001"));
    {
        HeldLock lock(pg, db);
        a.store->checkWritable();
        EXPECT_TRUE(a.store->offline());
        EXPECT_FALSE(a.store->findPassed("E004010000000002"));
        a.store->add(record("2026-12-16T10:00:01.000Z", "A", "E004010000000002"));
        EXPECT_TRUE(a.store->offline());
        EXPECT_EQ(a.store->waiting(), 1);
        EXPECT_EQ(a.logged("cannot be reached"), 1);
    }
    a.store->retry();
    EXPECT_FALSE(a.store->offline());
    EXPECT_EQ(a.store->waiting(), 0);
    a.store->retry();
    a.store->add(record("2026-12-16T10:00:02.000Z", "A", "E004010000000003"));
    EXPECT_EQ(serverRows(pg, db),
              (std::vector<std::string>{"E004010000000001 A pass", "E004010000000002 A pass",
                                        "E004010000000003 A pass"}));
}

// A host that takes the connection and never answers: the store goes offline within its
// connect bound, the record waits, and it reaches the server once the address works again.
TEST_F(Store, AHostThatNeverAnswersIsAnOutageAndTheRecordFollowsLater) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    SilentHost silent;
    std::string error;
    const auto away = records::parsePostgresUri(silent.uri("cw_station", db), error);
    ASSERT_TRUE(away) << error;
    StationStore a(*away, stationA.path());
    a.make(*away, std::chrono::hours(1));  // asked once, at the start
    a.store->open();
    EXPECT_TRUE(a.store->offline());
    a.store->checkWritable();
    EXPECT_FALSE(a.store->findPassed("E004010000000001"));
    a.store->add(record("2026-12-16T10:00:00.000Z", "A", "E004010000000001"));
    EXPECT_EQ(a.store->waiting(), 1);
    EXPECT_EQ(a.logged("cannot be reached"), 1);

    a.make(pg.address("cw_station", db));
    a.store->open();
    EXPECT_FALSE(a.store->offline());
    EXPECT_EQ(a.store->waiting(), 0);
    EXPECT_EQ(serverRows(pg, db), (std::vector<std::string>{"E004010000000001 A pass"}));
}

// A path that falls silent while the connection is made (the driver's first questions after
// the server took it): the start is cut at the same bound, and the store is offline.
TEST_F(Store, APathThatFallsSilentWhileTheConnectionIsMadeIsAnOutage) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    SilentRelay path(pg.host() + "/.s.PGSQL." + pg.port(), "SET DATESTYLE");
    std::string error;
    const auto address = records::parsePostgresUri(
        "postgresql://cw_station@127.0.0.1:" + std::to_string(path.port()) + "/" + db, error);
    ASSERT_TRUE(address) << error;
    StationStore a(*address, stationA.path());
    a.make(*address, std::chrono::hours(1));
    const auto started = std::chrono::steady_clock::now();
    a.store->open();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(16));
    EXPECT_TRUE(path.silent());
    EXPECT_TRUE(a.store->offline());
    EXPECT_EQ(a.logged("(no answer within 5 s)"), 1);
    a.store->add(record("2026-12-16T10:00:00.000Z", "A", "E004010000000001"));
    EXPECT_EQ(a.store->waiting(), 1);
}

// The station's address of database `db` through `relay`, over TCP.
records::PostgresAddress throughRelay(const SilentRelay& relay, const std::string& db) {
    std::string error;
    const auto address = records::parsePostgresUri(
        "postgresql://cw_station@127.0.0.1:" + std::to_string(relay.port()) + "/" + db, error);
    EXPECT_TRUE(address) << error;
    return address.value_or(records::PostgresAddress{});
}

// A path that passes the start of each connection (the server has begun to answer, so a ping
// gets through) and then falls silent or cuts it: no answer from the server, an outage. The
// device is written, its record waits once, the next device goes straight to the buffer, and
// both reach the server once it is reached again. The server's own refusals at the start
// (role, database) stay refusals: ServerThatRefusesIsAnErrorWithItsWordsNotOffline.
TEST_F(Store, AStartThatStopsAfterItsFirstBytesIsAnOutageNotARefusal) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    for (const bool cut : {false, true}) {
        SilentRelay path(pg.host() + "/.s.PGSQL." + pg.port(), "\x01never\x01",
                         std::chrono::seconds(40), 300, cut);
        QTemporaryDir folder;
        const records::PostgresAddress address = throughRelay(path, db);
        StationStore a(address, folder.path());
        a.make(address, std::chrono::hours(1));
        EXPECT_NO_THROW(a.store->open()) << cut;
        EXPECT_TRUE(a.store->offline()) << cut;
        EXPECT_NO_THROW(a.store->checkWritable()) << cut;
        const std::string first = cut ? "E004010000000011" : "E004010000000001";
        const std::string second = cut ? "E004010000000012" : "E004010000000002";
        a.store->add(record("2026-12-16T10:00:00.000Z", "A", first));
        a.store->add(record("2026-12-16T10:00:01.000Z", "A", second));
        EXPECT_EQ(a.store->waiting(), 2) << cut;
        EXPECT_EQ(a.logged("cannot be reached"), 1) << cut;

        a.make(pg.address("cw_station", db));
        a.store->open();
        EXPECT_FALSE(a.store->offline()) << cut;
        EXPECT_EQ(a.store->waiting(), 0) << cut;
    }
    EXPECT_EQ(serverRows(pg, db),
              (std::vector<std::string>{"E004010000000001 A pass", "E004010000000002 A pass",
                                        "E004010000000011 A pass", "E004010000000012 A pass"}));
}

// Options libpq refuses before it tries any server (a mistyped sslmode, an unknown service)
// are the address's fault, not an outage: refused, nothing waits for a server that never comes.
TEST_F(Store, AddressOptionsLibpqRefusesAreARefusalNotAnOutage) {
    for (const char* options : {"?sslmode=verfy-full", "?service=no-such-service"}) {
        std::string error;
        const auto address = records::parsePostgresUri(
            "postgresql://cw_station@127.0.0.1:" + pg.port() + "/postgres" + options, error);
        ASSERT_TRUE(address) << error;
        QTemporaryDir folder;
        StationStore a(*address, folder.path());
        const std::string why = refusal([&] { a.store->open(); });
        EXPECT_NE(why.find("cannot be used with the options of its address"), std::string::npos)
            << options << ": " << why;
        EXPECT_FALSE(a.store->offline()) << options;
    }
}

// A server whose connections are all taken (here the role's own limit) is busy: the records
// wait, as in an outage, and go once a connection is free.
TEST_F(Store, AServerWithAllItsConnectionsTakenIsAnOutage) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    // A role of its own, so that its limit holds up no other test.
    pg.sql("postgres",
           "DO $$ BEGIN CREATE ROLE cw_busy LOGIN CONNECTION LIMIT 1; "
           "EXCEPTION WHEN duplicate_object THEN NULL; END $$");
    pg.adminCreatesTable(db, "cw_busy");
    QTemporaryDir folder;
    PostgresRecordStore holder(
        pg.address("cw_busy", db), folder.filePath("other.db").toStdString(),
        [](const std::string&) {}, std::chrono::hours(1));
    holder.open();  // the role's one connection
    ASSERT_FALSE(holder.offline());
    StationStore a(pg.address("cw_busy", db), folder.path());
    a.make(pg.address("cw_busy", db), std::chrono::hours(1));
    EXPECT_NO_THROW(a.store->open());
    EXPECT_TRUE(a.store->offline());
    EXPECT_NO_THROW(a.store->add(record("2026-12-16T10:00:00.000Z", "A", "E004010000000801")));
    EXPECT_EQ(a.store->waiting(), 1);
}

// The connection cut after its start, during the store's first questions (its tables, the
// duplicate guard): an outage, not a refusal without a word of the server's.
TEST_F(Store, ACutDuringTheFirstQuestionsIsAnOutageNotARefusal) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    int n = 0;
    for (const std::size_t bytes : {700u, 1000u, 1300u}) {
        SilentRelay path(pg.host() + "/.s.PGSQL." + pg.port(), "\x01never\x01",
                         std::chrono::seconds(40), bytes, true);
        QTemporaryDir folder;
        const records::PostgresAddress address = throughRelay(path, db);
        StationStore a(address, folder.path());
        a.make(address, std::chrono::hours(1));
        const std::string tag = "E00401000000070" + std::to_string(n);
        EXPECT_NO_THROW({
            a.store->open();
            a.store->checkWritable();
            (void)a.store->findPassed(tag);
            a.store->add(record("2026-12-16T10:00:0" + std::to_string(n) + ".000Z", "A", tag));
        }) << bytes;
        ++n;
    }
}

TEST_F(Outage, RecordsWaitWhileTheServerIsDownAndArriveOnceInOrder) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    StationStore a(pg.address("cw_station", db), stationA.path());
    a.store->open();
    a.store->add(record(at(1), "A", uid(1)));
    EXPECT_EQ(a.store->counts("A", kDay, kNextDay).passes, 1);

    pg.control("stop");
    for (int n = 2; n <= 6; ++n) {
        a.store->checkWritable();
        a.store->add(record(at(n), "A", uid(n)));
    }
    EXPECT_TRUE(a.store->offline());
    EXPECT_EQ(a.store->waiting(), 5);
    EXPECT_EQ(production::recordsBandText(a.store->status()), "Records: offline, 5 waiting");
    EXPECT_EQ(a.logged("cannot be reached"), 1);
    EXPECT_EQ(a.store->counts("A", kDay, kNextDay).passes, 6);
    EXPECT_THROW(a.store->rowsBetween(kDay, kNextDay), records::RecordError);

    // The guard still knows what this station wrote: before the outage and during it.
    for (int n : {1, 4}) {
        const auto found = a.store->findPassed(uid(n));
        ASSERT_TRUE(found) << n;
        EXPECT_EQ(found->time, at(n));
    }
    EXPECT_FALSE(a.store->findPassed(uid(99)));
    EXPECT_EQ(a.logged("could not ask the server about UID=" + uid(4)), 1);
    EXPECT_EQ(a.logged("cannot be reached"), 1);

    pg.control("start");
    a.store->retry();
    EXPECT_FALSE(a.store->offline());
    EXPECT_EQ(a.store->waiting(), 0);
    EXPECT_EQ(production::recordsBandText(a.store->status()), "");
    EXPECT_EQ(a.logged("answers again"), 1);
    a.store->add(record(at(7), "A", uid(7)));
    EXPECT_EQ(serverRows(pg, db), expected(1, 7));
    EXPECT_EQ(a.logged("cannot be reached"), 1);
    EXPECT_EQ(a.logged("answers again"), 1);
}

// A server that is back but refuses what waits (its rights taken away meanwhile) refuses:
// the station hears it at its retry and at each device until the next retry, as it would have
// without the outage, and the records keep waiting.
TEST_F(Outage, AServerBackThatRefusesIsARefusalNotStillOffline) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    StationStore a(pg.address("cw_station", db), stationA.path());
    a.make(pg.address("cw_station", db), std::chrono::hours(1));  // the window's pace
    a.store->open();
    a.store->add(record(at(1), "A", uid(1)));
    pg.control("stop");
    a.store->checkWritable();
    a.store->add(record(at(2), "A", uid(2)));
    ASSERT_TRUE(a.store->offline());
    pg.control("start");
    pg.sql(db, "REVOKE INSERT ON devices FROM cw_station");
    EXPECT_THROW(a.store->retry(), records::RecordError);
    try {
        a.store->checkWritable();
        ADD_FAILURE() << "the next device was taken for the outage";
    } catch (const records::RecordError& refused) {
        EXPECT_NE(std::string(refused.what()).find("permission denied"), std::string::npos)
            << refused.what();
    }
    EXPECT_THROW(a.store->add(record(at(3), "A", uid(3))), records::RecordError);
    EXPECT_EQ(a.logged("refused the waiting records: ERROR:  permission denied"), 1);
    EXPECT_EQ(a.store->waiting(), 1);
    EXPECT_EQ(serverRows(pg, db), (std::vector<std::string>{uid(1) + " A pass"}));
}

TEST_F(Outage, NothingLostOrDoubledWhenTheProgramRestartsWhileOffline) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    StationStore a(pg.address("cw_station", db), stationA.path());
    a.store->open();

    pg.control("stop");
    for (int n = 1; n <= 3; ++n) {
        a.store->add(record(at(n), "A", uid(n)));
    }
    // The program ends and starts again, still without the server.
    a.make(pg.address("cw_station", db));
    a.store->open();
    EXPECT_TRUE(a.store->offline());
    EXPECT_EQ(production::recordsBandText(a.store->status()), "Records: offline, 3 waiting");
    EXPECT_TRUE(a.store->findPassed(uid(2)));
    a.store->add(record(at(4), "A", uid(4)));

    // And once more, now with the server back: the start sends everything.
    pg.control("start");
    a.make(pg.address("cw_station", db));
    a.store->open();
    EXPECT_FALSE(a.store->offline());
    EXPECT_EQ(a.store->waiting(), 0);
    EXPECT_EQ(serverRows(pg, db), expected(1, 4));
}

// The engineer's questions on a server that is paused: the Records window's (the connection's
// own 3 s on the server) ends within that and 5 s of the station's own, and a long answer (an
// export) paused between two rows ends within the 5 s, instead of waiting for the server.
TEST_F(Outage, AQuestionOnAPausedServerEndsWithinItsBound) {
    using std::chrono::seconds;
    using std::chrono::steady_clock;
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    pg.sql(db,
           "INSERT INTO devices (\"time\", station, model, \"current\", code, uid, result, "
           "detail) SELECT '2026-12-16T10:00:00Z'::timestamptz + n * interval '1 ms', 'A', "
           "'ModelA', '350mA', '0A0B0C0D', 'E00401' || lpad(n::text, 10, '0'), 'pass', '' "
           "FROM generate_series(1, 200000) AS n");
    const records::RecordFilter all{"", "~", "", "", "", ""};
    {
        const auto reader = records::makeRecordReader(pg.uri("cw_station", db), "/");
        EXPECT_EQ(reader->newestRows(all, 5).size(), 5u);  // connected
        pg.control("pause");
        ResumeAtTheLatest latest(pg, seconds(40));
        const auto started = steady_clock::now();
        EXPECT_THROW(reader->newestRows(all, 5), records::RecordError);
        EXPECT_LT(steady_clock::now() - started, seconds(16)) << "twice the bound";
        latest.resume();
    }
    const auto reader =
        records::makeRecordReader(pg.uri("cw_station", db), "/", records::kLongQuestions);
    std::int64_t rows = 0;
    std::optional<ResumeAtTheLatest> latest;
    steady_clock::time_point paused;
    EXPECT_THROW(reader->eachRow(all,
                                 [&](const records::DeviceRecord&) {
                                     if (rows++ == 0) {
                                         pg.control("pause");
                                         latest.emplace(pg, seconds(40));
                                         paused = steady_clock::now();
                                     }
                                 }),
                 records::RecordError);
    EXPECT_LT(steady_clock::now() - paused, seconds(10)) << "twice the bound";
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 200000);
}

TEST_F(Outage, AServerRestartedBetweenDevicesIsNoOutage) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    StationStore a(pg.address("cw_station", db), stationA.path());
    a.store->open();
    a.store->add(record(at(1), "A", uid(1)));

    // The connection the store keeps is cut; the next calls make a new one.
    pg.control("stop");
    pg.control("start");
    EXPECT_TRUE(a.store->findPassed(uid(1)));
    pg.control("stop");
    pg.control("start");
    a.store->add(record(at(2), "A", uid(2)));
    EXPECT_FALSE(a.store->offline());
    EXPECT_EQ(a.store->waiting(), 0);
    EXPECT_EQ(a.logged("cannot be reached"), 0);
    EXPECT_EQ(serverRows(pg, db), expected(1, 2));
}

// Rows another program left in the buffer (the command line during an outage this store never
// saw) reach the server with this store's next device, or with the window's retry timer.
TEST_F(Outage, AnOnlineStoreSendsWhatAnotherProgramLeftWaiting) {
    for (const bool byTimer : {false, true}) {
        const std::string db = testDatabase() + (byTimer ? "_timer" : "_device");
        pg.freshDatabase(db);
        pg.adminCreatesTable(db, "cw_station");
        QTemporaryDir folder;
        StationStore window(pg.address("cw_station", db), folder.path());
        window.store->open();
        window.store->add(record(at(1), "A", uid(1)));

        pg.control("stop");
        {
            StationStore commandLine(pg.address("cw_station", db), folder.path());
            commandLine.store->open();
            commandLine.store->add(record(at(2), "B", uid(2)));
        }
        pg.control("start");
        std::vector<std::string> rows = {uid(1) + " A pass", uid(2) + " B pass"};
        if (byTimer) {
            window.store->retry();
        } else {
            window.store->add(record(at(3), "A", uid(3)));
            rows.push_back(uid(3) + " A pass");
        }
        EXPECT_EQ(window.store->waiting(), 0) << byTimer;
        EXPECT_EQ(serverRows(pg, db), rows) << byTimer;
        EXPECT_FALSE(window.store->offline());
    }
}

// Counters loaded while the server was away show only the waiting rows; once the server
// answers (a device stored, or the retry timer) they show what it holds for the day.
TEST_F(Outage, CountersFollowTheServerWhenItComesBack) {
    for (const bool byTimer : {false, true}) {
        const std::string db = testDatabase() + (byTimer ? "_timer" : "_device");
        pg.freshDatabase(db);
        pg.adminCreatesTable(db, "cw_station");
        const std::string now = records::recordTime(records::systemClock());
        {
            StationStore before(pg.address("cw_station", db), stationB.path());
            before.store->open();
            for (int n = 1; n <= 3; ++n) {
                before.store->add(record(now, "A", uid(n)));
            }
        }
        pg.control("stop");
        QTemporaryDir folder;
        StationStore a(pg.address("cw_station", db), folder.path());
        a.store->open();
        production::Counters counters(*a.store, "A", records::systemClock);
        counters.reload();
        EXPECT_EQ(counters.passes(), 0);

        pg.control("start");
        if (byTimer) {
            a.store->retry();
            counters.follow();
            EXPECT_EQ(counters.passes(), 3);
        } else {
            a.store->add(record(now, "A", uid(4)));
            counters.count(records::kPass, uid(4));
            EXPECT_EQ(counters.passes(), 4);
        }
    }
}

// The server stops answering with the station's connection open (its processes paused), on
// its unix socket and on TCP (a path of the test's own that passes everything on): the
// device's call is cut at the client's own deadline, its record waits in the buffer once and
// the device is done within the stated bound (8 s); the next device goes straight to the
// buffer. Once the server goes on, the row is there once, though the server may have stored
// the statement it read before it paused.
TEST_F(Outage, APausedServerHoldsADeviceNoLongerThanItsBound) {
    using std::chrono::seconds;
    using std::chrono::steady_clock;
    for (const bool overTcp : {false, true}) {
        const std::string db = testDatabase() + (overTcp ? "_tcp" : "_unix");
        pg.freshDatabase(db);
        pg.adminCreatesTable(db, "cw_station");
        SilentRelay path(pg.host() + "/.s.PGSQL." + pg.port(), "\x01never\x01");
        std::string error;
        const auto address =
            overTcp
                ? records::parsePostgresUri(
                      "postgresql://cw_station@127.0.0.1:" + std::to_string(path.port()) + "/" + db,
                      error)
                : std::optional(pg.address("cw_station", db));
        ASSERT_TRUE(address) << error;
        QTemporaryDir folder;
        StationStore a(*address, folder.path());
        a.make(*address, std::chrono::hours(1));
        a.store->open();
        a.store->add(record(at(1), "A", uid(1)));

        pg.control("pause");
        {
            ResumeAtTheLatest latest(pg, seconds(40));
            auto started = steady_clock::now();
            a.store->add(record(at(2), "A", uid(2)));
            EXPECT_LT(steady_clock::now() - started, seconds(16)) << "twice the bound" << overTcp;
            EXPECT_TRUE(a.store->offline()) << overTcp;
            EXPECT_EQ(a.store->waiting(), 1) << overTcp;
            EXPECT_EQ(a.logged("cannot be reached"), 1) << overTcp;

            started = steady_clock::now();
            EXPECT_TRUE(a.store->findPassed(uid(2))) << overTcp;
            a.store->add(record(at(3), "A", uid(3)));
            EXPECT_LT(steady_clock::now() - started, seconds(4)) << "half the bound" << overTcp;
            EXPECT_EQ(a.store->waiting(), 2) << overTcp;
        }
        a.store->retry();
        EXPECT_FALSE(a.store->offline()) << overTcp;
        EXPECT_EQ(a.store->waiting(), 0) << overTcp;
        EXPECT_EQ(serverRows(pg, db), expected(1, 3)) << overTcp;
    }
}
