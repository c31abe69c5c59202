// The record store's share of one device with the line's PostgreSQL server on this machine
// (through its local socket): the checks before the write (checkWritable, the duplicate
// guard's findPassed) and the record after it (add). Median and worst of 1,000 devices.
// Then the time from the server's return to an empty buffer for 1,000 waiting records.
// The station's own SQLite store beside it, for comparison.
// Starts and stops a private server with tests/support/pg-start.sh.
// Usage: cw_postgres_bench [FOLDER]    (default /tmp/cw-pg-bench)
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "records/postgres_store.h"
#include "records/sqlite_record_store.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string uid(int n) {
    char text[17];
    std::snprintf(text, sizeof text, "E0040100%08X", n);
    return text;
}

records::DeviceRecord record(int n) {
    char time[32];
    std::snprintf(time, sizeof time, "2026-12-16T12:%02d:%02d.%03dZ", n / 60000 % 60, n / 1000 % 60,
                  n % 1000);
    return {time, "BENCH", "ModelA", "700mA", "0A0B0C1E", uid(n), "pass", ""};
}

bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

void report(const char* name, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    std::printf("%-52s median %8.3f ms   worst %8.3f ms\n", name, micros[micros.size() / 2] / 1000,
                micros.back() / 1000);
}

// One device's store calls, as the device cycle makes them with the duplicate guard on.
std::vector<double> devices(records::RecordStore& store, int first) {
    std::vector<double> micros;
    for (int n = first; n < first + 1000; ++n) {
        const auto start = Clock::now();
        store.checkWritable();
        if (store.findPassed(uid(n))) {
            std::fprintf(stderr, "unexpected duplicate\n");
        }
        store.add(record(n));
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return micros;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string dir = argc > 1 ? argv[1] : "/tmp/cw-pg-bench";
    const std::string scripts = CW_PG_SCRIPTS;
    if (!shell("bash " + scripts + "/pg-start.sh " + dir + " 5439 >/dev/null")) {
        return 1;
    }
    // The server's socket folder, which pg-start.sh made under /tmp.
    std::string sockets;
    std::getline(std::ifstream(dir + "/sockets"), sockets);
    const std::string psql = "psql -X -q -h " + sockets + " -p 5439 -U postgres ";
    // The test fixture's server trades durability for speed; a line's server does not.
    shell(psql +
          "-c 'ALTER SYSTEM SET fsync = on' -c 'ALTER SYSTEM SET synchronous_commit = on' "
          "-c 'ALTER SYSTEM SET full_page_writes = on' -c 'SELECT pg_reload_conf()' "
          ">/dev/null");
    shell(psql + "-c 'CREATE DATABASE bench'");
    shell(psql + "-d bench -v station=cw_station -f " + CW_RECORDS_SQL);

    std::string error;
    auto address = records::parsePostgresUri(
        "postgresql://cw_station@/bench?host=" + sockets + "&port=5439", error);
    QTemporaryDir folder;
    {
        records::SqliteRecordStore store(folder.path().toStdString() + "/records.db");
        store.open();
        devices(store, 0);
        report("SQLite store (the station's own file), per device", devices(store, 1000));
    }
    int lines = 0;
    {
        records::PostgresRecordStore store(
            *address, folder.path().toStdString() + "/records-pending.db",
            [&](const std::string&) { ++lines; }, std::chrono::milliseconds(0));
        store.open();
        devices(store, 0);  // warm-up: connection, plans, the table's first pages
        report("PostgreSQL store, per device", devices(store, 1000));

        shell("bash " + scripts + "/pg-control.sh " + dir + " stop");
        report("PostgreSQL store offline (buffer), per device", devices(store, 2000));
        shell("bash " + scripts + "/pg-control.sh " + dir + " start");
        const auto start = Clock::now();
        // One step at a time, as the window's steps go without a device between them.
        for (int step = 0; step < 1000 && store.waiting() > 0; ++step) {
            store.retry();
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("%-52s %8.1f ms (%lld left waiting)\n", "1,000 waiting records sent", ms,
                    static_cast<long long>(store.waiting()));
    }
    shell("bash " + scripts + "/pg-stop.sh " + dir);
    return 0;
}
