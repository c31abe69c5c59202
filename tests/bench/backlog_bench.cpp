// A large backlog in the offline buffer once the line's server answers again, as the window
// sends it: a threaded store over the PostgreSQL store, a device every 300 ms meanwhile (its
// checkWritable, findPassed and add). Prints the rows sent per second and the device's wait
// for the store (median, worst) while the backlog goes.
// Starts and stops a private server with tests/support/pg-start.sh, with fsync on.
// Usage: cw_backlog_bench [ROWS] [FOLDER]    (default 150000, /tmp/cw-backlog-bench)
#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "records/pending_buffer.h"
#include "records/postgres_store.h"
#include "records/threaded_record_store.h"

namespace {

using Clock = std::chrono::steady_clock;

bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// `rows` records of station A without a UID (no tag answered), as an outage leaves them.
bool fillBuffer(const std::string& path, int rows) {
    {
        records::PendingBuffer buffer(path);
        std::string error;
        if (!buffer.open(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
    }
    bool filled = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
        db.setDatabaseName(QString::fromStdString(path));
        QSqlQuery query(db);
        filled = db.open() &&
                 query.exec(QStringLiteral(
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < %1) INSERT INTO devices (\"time\", station, model, "
                                "\"current\", code, uid, result, detail, work_order) SELECT "
                                "printf('2026-12-16T%02d:%02d:%02d.%03dZ', 8 + i / 3600000, "
                                "(i / 60000) % 60, (i / 1000) % 60, i % 1000), 'A', 'ModelA', "
                                "'700mA', '0A0B0C1E', '', 'fail', 'no tag', '' FROM n")
                                .arg(rows));
        db.close();
    }
    QSqlDatabase::removeDatabase("fill");
    return filled;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 150000;
    const std::string dir = argc > 2 ? argv[2] : "/tmp/cw-backlog-bench";
    const std::string scripts = CW_PG_SCRIPTS;
    if (!shell("bash " + scripts + "/pg-start.sh " + dir + " 5441 >/dev/null")) {
        return 1;
    }
    std::string sockets;
    std::getline(std::ifstream(dir + "/sockets"), sockets);
    const std::string psql = "psql -X -q -h " + sockets + " -p 5441 -U postgres ";
    // The test fixture's server trades durability for speed; a line's server does not.
    shell(psql +
          "-c 'ALTER SYSTEM SET fsync = on' -c 'ALTER SYSTEM SET synchronous_commit = on' "
          "-c 'ALTER SYSTEM SET full_page_writes = on' -c 'SELECT pg_reload_conf()' "
          ">/dev/null");
    shell(psql + "-c 'DROP DATABASE IF EXISTS backlog' -c 'CREATE DATABASE backlog' >/dev/null");
    shell(psql + "-d backlog -v station=cw_station -f " + CW_RECORDS_SQL + " >/dev/null");

    std::string error;
    const auto address = records::parsePostgresUri(
        "postgresql://cw_station@/backlog?host=" + sockets + "&port=5441", error);
    QTemporaryDir folder;
    const std::string path = QDir(folder.path()).filePath("records-pending.db").toStdString();
    if (!address || !fillBuffer(path, rows)) {
        std::fprintf(stderr, "no server or no buffer %s\n", error.c_str());
        return 1;
    }
    std::vector<double> waits;
    double seconds = 0;
    {
        records::ThreadedRecordStore window([&] {
            return std::make_unique<records::PostgresRecordStore>(
                *address, path, [](const std::string&) {}, std::chrono::milliseconds(0));
        });
        records::PendingBuffer buffer(path);
        const auto start = Clock::now();
        window.open();
        for (int n = 0; buffer.waiting() > 0; ++n) {
            char uid[17];
            std::snprintf(uid, sizeof uid, "E0040100%08X", n);
            const auto device = Clock::now();
            window.checkWritable();
            (void)window.findPassed(uid);
            window.add(
                {"2026-12-16T20:00:00.000Z", "A", "ModelA", "700mA", "0A0B0C1E", uid, "pass", ""});
            waits.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - device).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::sort(waits.begin(), waits.end());
    std::printf("%d waiting records sent in %.1f s (%.0f records/s) with a device every 300 ms\n",
                rows, seconds, rows / seconds);
    if (!waits.empty()) {
        std::printf(
            "a device's store calls meanwhile (%zu devices): median %.1f ms, worst %.1f ms\n",
            waits.size(), waits[waits.size() / 2], waits.back());
    }
    shell("bash " + scripts + "/pg-stop.sh " + dir);
    return 0;
}
