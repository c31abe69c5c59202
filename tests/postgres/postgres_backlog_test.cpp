// A large backlog in the offline buffer once the server answers again: it goes in steps, so a
// device never waits for all of it, and another program sharing the buffer gets the file
// between the steps. Its rows still reach the server once and in order.
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <optional>
#include <thread>
#include <vector>

#include "pg_server.h"
#include "records/pending_buffer.h"
#include "records/postgres_store.h"
#include "records/threaded_record_store.h"

namespace {

using records::DeviceRecord;
using records::PostgresRecordStore;

std::string testDatabase() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    return "t_" + name;
}

constexpr const char* kDay = "2026-12-16T00:00:00.000Z";
constexpr const char* kNextDay = "2026-12-17T00:00:00.000Z";

// The UID of backlog row `n`: every tenth row passed a tag, the others found none.
std::string backlogUid(int n) {
    char text[17];
    std::snprintf(text, sizeof text, "E0040100%08d", n);
    return n % 10 == 0 ? text : "";
}

// `rows` records left waiting in the buffer at `path` by station A, a millisecond apart from
// 08:00, as an outage leaves them (the buffer's own table, filled in one transaction).
void fillBuffer(const std::string& path, int rows) {
    {
        records::PendingBuffer buffer(path);
        std::string error;
        ASSERT_TRUE(buffer.open(error)) << error;
    }
    const QString name = QStringLiteral("backlog-fill");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QString::fromStdString(path));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO devices (\"time\", station, model, \"current\", code, uid, result, "
                "detail, work_order) SELECT printf('2026-12-16T08:%02d:%02d.%03dZ', i / 60000, "
                "(i / 1000) % 60, i % 1000), 'A', 'ModelA', '700mA', '0A0B0C1E', CASE WHEN i % 10 "
                "= 0 THEN printf('E0040100%08d', i) ELSE '' END, CASE WHEN i % 10 = 0 THEN 'pass' "
                "ELSE 'fail' END, CASE WHEN i % 10 = 0 THEN '' ELSE 'no tag' END, '' FROM n")
                .arg(rows)))
            << query.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The device after the backlog.
DeviceRecord device(const std::string& uid) {
    return record("2026-12-16T09:00:00.000Z", "A", uid);
}

// Rows on the server, rows that are there more than once, and whether ids follow the times.
struct OnServer {
    int rows = 0;
    int twice = 0;
    bool inOrder = false;
};

OnServer onServer(PgServer& pg, const std::string& db) {
    const auto figures = pg.sql(
        db,
        "SELECT count(*) || ' ' || (count(*) - count(DISTINCT (\"time\", uid, station))) || ' ' "
        "|| coalesce(bool_and(ordered), true) FROM (SELECT \"time\", uid, station, \"time\" >= "
        "lag(\"time\", 1, '-infinity') OVER (ORDER BY id) AS ordered FROM devices) AS d");
    OnServer out;
    if (figures.size() == 1) {
        char ordered[8] = {};
        std::sscanf(figures[0].c_str(), "%d %d %7s", &out.rows, &out.twice, ordered);
        out.inOrder = std::string(ordered) == "t" || std::string(ordered) == "true";
    }
    return out;
}

class Backlog : public ::testing::Test {
protected:
    PgServer pg;
};

}  // namespace

// Online with eight steps' rows waiting: a call sends one step of them, not all;
// the device's record goes behind the rest, the guard and the counters see the rows still
// waiting, and the retries send the rest, each row once, in order.
TEST_F(Backlog, GoesInStepsAndTheDevicesRecordWaitsBehindIt) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    QTemporaryDir folder;
    const int rows = 8 * records::PendingBuffer::kStepRows;
    fillBuffer(QDir(folder.path()).filePath("records-pending.db").toStdString(), rows);
    PostgresRecordStore a(
        pg.address("cw_station", db),
        QDir(folder.path()).filePath("records-pending.db").toStdString(), [](const std::string&) {},
        std::chrono::milliseconds(0));
    a.open();
    EXPECT_FALSE(a.offline());
    EXPECT_GE(a.waiting(), rows - records::PendingBuffer::kStepRows);

    // A pass still in the buffer is a pass: the tag is a duplicate.
    const auto found = a.findPassed(backlogUid(rows));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->time, "2026-12-16T08:00:08.000Z");
    const records::Counts counts = a.counts("A", kDay, kNextDay);
    EXPECT_EQ(counts.passes, rows / 10);
    EXPECT_EQ(counts.failures, rows - rows / 10);

    a.add(device("E004010099999999"));
    EXPECT_GT(a.waiting(), 1);
    EXPECT_EQ(pg.sql(db, "SELECT count(*) FROM devices WHERE uid = 'E004010099999999'"),
              std::vector<std::string>{"0"})
        << "the device's record waits behind the rows";
    EXPECT_TRUE(a.findPassed("E004010099999999"));

    for (int step = 0; step < 100 && a.waiting() > 0; ++step) {
        a.retry();
    }
    EXPECT_EQ(a.waiting(), 0);
    const OnServer sent = onServer(pg, db);
    EXPECT_EQ(sent.rows, rows + 1);
    EXPECT_EQ(sent.twice, 0);
    EXPECT_TRUE(sent.inOrder);
    EXPECT_EQ(pg.sql(db, "SELECT uid FROM devices ORDER BY id DESC LIMIT 1"),
              std::vector<std::string>{"E004010099999999"});
}

// The window (a threaded store) sends a backlog in steps by itself, between its calls, while
// another program in the folder writes to the buffer: it gets the file between two steps
// (within a busy wait of 1 s, each of five times), and the command line checks, asks and
// stores a device of its own instead of failing on the locked file. No row reaches the
// server twice.
TEST_F(Backlog, TheCommandLineGetsTheBufferWhileTheWindowSendsIt) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    QTemporaryDir folder;
    const std::string path = QDir(folder.path()).filePath("records-pending.db").toStdString();
    const int rows = 150000;
    fillBuffer(path, rows);
    const records::PostgresAddress address = pg.address("cw_station", db);
    std::optional<records::ThreadedRecordStore> window(std::in_place, [&] {
        return std::make_unique<PostgresRecordStore>(
            address, path, [](const std::string&) {}, std::chrono::milliseconds(0));
    });
    std::thread opening([&] { window->open(); });
    // The window has begun to send.
    for (int wait = 0; wait < 200 && onServer(pg, db).rows == 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(onServer(pg, db).rows, 0);

    const QString name = QStringLiteral("backlog-other");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(QString::fromStdString(path));
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
        ASSERT_TRUE(other.open());
        QSqlQuery query(other);
        for (int time = 0; time < 5; ++time) {
            EXPECT_TRUE(query.exec(QStringLiteral("BEGIN IMMEDIATE")))
                << time << ": " << query.lastError().text().toStdString();
            query.exec(QStringLiteral("COMMIT"));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        other.close();
    }
    QSqlDatabase::removeDatabase(name);

    {
        PostgresRecordStore cli(
            address, path, [](const std::string&) {}, std::chrono::milliseconds(0));
        EXPECT_NO_THROW({
            cli.open();
            cli.checkWritable();
            EXPECT_TRUE(cli.findPassed(backlogUid(rows)));
            cli.add(device("E004010099999999"));
        });
        EXPECT_FALSE(cli.offline());
    }
    opening.join();
    window->retry();
    // The window's store stops between two steps; what is not sent yet waits in the buffer.
    // Counted once it has stopped: a step under way would be in neither count.
    window.reset();
    const OnServer sent = onServer(pg, db);
    EXPECT_EQ(sent.twice, 0);
    EXPECT_TRUE(sent.inOrder);
    records::PendingBuffer buffer(path);
    EXPECT_EQ(sent.rows + buffer.waiting(), rows + 1);
}
