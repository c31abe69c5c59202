// A line's records at a year's scale: 10,000,000 rows over the last 365 days from ten
// stations, made inside the database by SQL, then what the tool asks of them: a device's
// record (checkWritable, the duplicate guard's findPassed, add), the Records window's today
// for one station, a week's report of every station, and the export of every row (in a
// process of its own, for its peak memory). Run by hand, never by CTest:
//   cw_records_scale_bench sqlite FILE.db [ROWS]     (the file made when missing)
//   cw_records_scale_bench postgres FOLDER [ROWS]    (a private server; its data kept in FOLDER
//                                                     for the next run, made when missing)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "records/postgres_address.h"
#include "records/postgres_store.h"
#include "records/record_reader.h"
#include "records/record_time.h"
#include "records/records_csv.h"
#include "records/report_figures.h"
#include "records/sqlite_record_store.h"
#include "report/html_report.h"
#include "report/report_layout.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpuMilliseconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// The rows' columns from the row number i of n, the same in both dialects: 3 % failures
// without a UID ("no tag"), 1 % refused duplicates, every 100,000th tag passed twice.
const char* kRowColumns =
    "'Station-' || (i % 10 + 1), 'ModelA', '700mA', '0A0B0C1E', CASE WHEN i % 33 = 7 THEN '' "
    "ELSE %1 END, CASE WHEN i % 33 = 7 THEN 'fail' WHEN i % 100 = 50 THEN 'duplicate' ELSE "
    "'pass' END, CASE WHEN i % 33 = 7 THEN 'no tag' ELSE '' END";

QString rowColumns(const QString& uidOf) {
    return QString(kRowColumns).arg(uidOf);
}

void makeSqliteRows(const std::string& path, long long rows) {
    { records::SqliteRecordStore(path).open(); }  // the table and its indexes, as a station
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "make");
    db.setDatabaseName(QString::fromStdString(path));
    db.open();
    QSqlQuery query(db);
    query.exec("PRAGMA synchronous=OFF");
    const qint64 end = QDateTime::currentSecsSinceEpoch();
    const qint64 start = end - 365LL * 86400;
    const QString statement =
        QString(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
            "INSERT INTO devices (\"time\", station, model, \"current\", code, uid, result, "
            "detail) SELECT strftime('%Y-%m-%dT%H:%M:%fZ', %2 + i * %3.0 / %1, 'unixepoch'), %4 "
            "FROM n")
            .arg(rows)
            .arg(start)
            .arg(end - start)
            .arg(rowColumns(
                "printf('E004%012X', CASE WHEN i % 100000 = 99 THEN i - 50 ELSE i END)"));
    if (!query.exec(statement)) {
        std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
    }
    query.exec("ANALYZE");
    query = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("make");
}

// The private server in `folder`, made and filled when missing; returns the station's URI.
std::string startServer(const std::string& folder, long long rows, const std::string& sql) {
    const std::string scripts = CW_PG_SCRIPTS;
    const bool made = QFile::exists(QString::fromStdString(folder + "/data/PG_VERSION"));
    if (made ? !shell("bash " + scripts + "/pg-control.sh " + folder + " start")
             : !shell("bash " + scripts + "/pg-start.sh " + folder + " 5441 >/dev/null")) {
        std::exit(1);
    }
    std::string sockets;
    std::getline(std::ifstream(folder + "/sockets"), sockets);
    const std::string psql = "psql -X -q -h " + sockets + " -p 5441 -U postgres ";
    if (!made) {
        const auto began = Clock::now();
        shell(psql + "-c 'CREATE DATABASE line'");
        // The table as a line's older station made it, filled, then given its indexes by the
        // administrator's SQL, as an existing line gets them.
        shell(psql +
              "-d line -c 'CREATE TABLE devices (id bigserial PRIMARY KEY, \"time\" "
              "timestamptz NOT NULL, station text, model text, \"current\" text, code "
              "text, uid text, result text, detail text)'");
        const std::string insert =
            QString(
                "INSERT INTO devices (\"time\", station, model, \"current\", code, uid, "
                "result, detail) SELECT now() - interval '365 days' + i * (interval '365 "
                "days' / %1), %2 FROM generate_series(0, %1 - 1) AS i")
                .arg(rows)
                .arg(rowColumns("'E004' || upper(lpad(to_hex(CASE WHEN i % 100000 = 99 THEN i - "
                                "50 ELSE i END), 12, '0'))"))
                .toStdString();
        std::ofstream(folder + "/make.sql") << insert << ";\n";
        shell(psql + "-d line -f " + folder + "/make.sql");
        shell("PGOPTIONS='-c maintenance_work_mem=512MB -c client_min_messages=warning' " + psql +
              "-d line -v station=cw_station -f " + sql);
        shell(psql + "-d line -c 'VACUUM ANALYZE devices'");
        std::printf("made %lld rows on the server in %.0f s\n", rows, since(began) / 1000);
    }
    // A line's server keeps its rows on the disk; the fixture's trades that for speed.
    shell(psql +
          "-c 'ALTER SYSTEM SET fsync = on' -c 'ALTER SYSTEM SET synchronous_commit = on' "
          "-c 'ALTER SYSTEM SET full_page_writes = on' -c 'SELECT pg_reload_conf()' "
          ">/dev/null");
    return "postgresql://cw_station@/line?host=" + sockets + "&port=5441";
}

void report(const char* what, std::vector<double> ms, double cpuEach) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-46s median %9.1f ms   worst %9.1f ms   CPU %8.2f ms each (%zu runs)\n", what,
                ms[ms.size() / 2], ms.back(), cpuEach, ms.size());
}

// A device's store calls, as the device cycle makes them with the duplicate guard on.
void devices(records::RecordStore& store) {
    // UIDs of this run's own, never in the rows made nor in an earlier run's.
    const unsigned run = static_cast<unsigned>(QDateTime::currentSecsSinceEpoch()) & 0xFFFFFu;
    const auto one = [&](int n) {
        char uid[17];
        std::snprintf(uid, sizeof uid, "E00402%05X%05X", run, static_cast<unsigned>(n));
        store.checkWritable();
        if (store.findPassed(uid)) {
            std::fprintf(stderr, "unexpected duplicate\n");
        }
        store.add({records::recordTime(QDateTime::currentDateTime()), "Station-1", "ModelA",
                   "700mA", "0A0B0C1E", uid, records::kPass, ""});
    };
    for (int n = 0; n < 20; ++n) {
        one(n);  // warm-up: connection, plans, the table's first pages
    }
    std::vector<double> ms;
    const double cpu = cpuMilliseconds();
    for (int n = 20; n < 220; ++n) {
        const auto began = Clock::now();
        one(n);
        ms.push_back(since(began));
    }
    report("a device's record (check, guard, add)", ms, (cpuMilliseconds() - cpu) / 200);
}

void questions(const std::string& records) {
    const QDate today = QDate::currentDate();
    {
        // The window's reader keeps the connection's own bound.
        const auto reader = records::makeRecordReader(records, "/");
        std::vector<double> ms;
        const double cpu = cpuMilliseconds();
        std::size_t rows = 0;
        for (int run = 0; run < 10; ++run) {
            const auto began = Clock::now();
            const records::DayFigures day = records::dayFigures(*reader, today, "Station-1");
            const records::TimeRange range = records::localDayOf(QDateTime::currentDateTime());
            rows = reader->newestRows({range.from, range.to, "Station-1", "", "", ""}, 1000).size();
            ms.push_back(since(began));
            if (run == 0) {
                std::printf("  today at Station-1: %lld devices, %zu rows shown\n",
                            static_cast<long long>(day.totals.total()), rows);
            }
        }
        report("Records window: today (figures and rows)", ms, (cpuMilliseconds() - cpu) / 10);
    }
    const auto reader = records::makeRecordReader(records, "/", records::kLongQuestions);
    std::vector<double> ms;
    const double cpu = cpuMilliseconds();
    for (int run = 0; run < 3; ++run) {
        const auto began = Clock::now();
        const records::ReportFigures figures = records::reportFigures(
            *reader, today.addDays(-6), today, "", QDateTime::currentDateTime());
        const std::size_t bytes = report::htmlReport(report::layoutReport(figures)).size();
        ms.push_back(since(began));
        if (run == 0) {
            std::int64_t rows = 0;
            std::size_t repeated = 0;
            for (const auto& day : figures.days) {
                rows += day.totals.total();
                repeated += day.repeated.size();
            }
            std::printf("  the week: %lld devices on %zu days, %zu tags passed twice, %zu bytes\n",
                        static_cast<long long>(rows), figures.days.size(), repeated, bytes);
        }
    }
    report("a week's report, every station (HTML)", ms, (cpuMilliseconds() - cpu) / 3);
}

// Every row to a CSV, as export-records writes it, in this process.
int exportAll(const std::string& records, const std::string& file) {
    const auto reader = records::makeRecordReader(records, "/", records::kLongQuestions);
    std::int64_t rows = 0;
    platform::writeNamedFile(
        file,
        [&](const std::function<void(const std::string&)>& write) {
            rows = records::writeRecordsCsv(*reader, {"", "~", "", "", "", ""}, write);
        },
        platform::InPlace::Refused);
    std::printf("  %lld rows exported\n", static_cast<long long>(rows));
    return 0;
}

void timeExport(const char* self, const std::string& records, const std::string& file) {
    const auto began = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl(self, self, "export", records.c_str(), file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double ms = since(began);
    std::printf("%-46s %9.1f s   CPU %.1f s   peak %ld MB   %lld MB written%s\n",
                "export of every row (own process)", ms / 1000,
                (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
                usage.ru_maxrss / 1024,
                static_cast<long long>(QFile(QString::fromStdString(file)).size() >> 20),
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "  FAILED");
    QFile::remove(QString::fromStdString(file));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "export") {
        try {
            return exportAll(argv[2], argv[3]);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }
    if (argc < 3 || (std::string(argv[1]) != "sqlite" && std::string(argv[1]) != "postgres")) {
        std::fprintf(stderr, "usage: %s sqlite FILE.db [ROWS] | postgres FOLDER [ROWS]\n", argv[0]);
        return 2;
    }
    const bool postgres = std::string(argv[1]) == "postgres";
    const std::string where = argv[2];
    const long long rows = argc > 3 ? std::atoll(argv[3]) : 10000000;
    try {
        std::string records = where;
        if (postgres) {
            records = startServer(where, rows, CW_RECORDS_SQL);
        } else if (!QFile::exists(QString::fromStdString(where))) {
            const auto began = Clock::now();
            makeSqliteRows(where, rows);
            std::printf("made %lld rows in %s in %.0f s\n", rows, where.c_str(),
                        since(began) / 1000);
        }
        {
            std::string error;
            std::unique_ptr<records::RecordStore> store;
            if (postgres) {
                store = std::make_unique<records::PostgresRecordStore>(
                    *records::parsePostgresUri(records, error), where + "/records-pending.db",
                    [](const std::string& line) { std::printf("  log: %s\n", line.c_str()); });
            } else {
                store = std::make_unique<records::SqliteRecordStore>(where);
            }
            store->open();
            devices(*store);
        }
        questions(records);
        timeExport(argv[0], records, where + (postgres ? "/export.csv" : ".export.csv"));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    if (postgres) {
        shell(std::string("bash ") + CW_PG_SCRIPTS + "/pg-control.sh " + where + " stop");
    }
    return 0;
}
