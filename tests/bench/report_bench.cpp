// The shift report over a million records in a station's SQLite file: the time from the first
// question to the written file, and the process's peak memory. Run by hand:
//   cw_report_bench [FILE.db]   (made with a million rows over seven days when missing)
#include <sys/resource.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <chrono>
#include <cstdio>
#include <string>

#include "records/record_reader.h"
#include "records/record_time.h"
#include "records/report_figures.h"
#include "records/sqlite_record_store.h"
#include "report/html_report.h"
#include "report/pdf_report.h"
#include "report/report_layout.h"

namespace {

constexpr int kRows = 1000000;
const QDate kFirstDay(2026, 10, 19);  // a week ending on the day the clocks go back in Berlin

void makeStore(const QString& path) {
    { records::SqliteRecordStore(path.toStdString()).open(); }
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
    db.setDatabaseName(path);
    db.open();
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(
        "INSERT INTO devices (\"time\", station, model, \"current\", code, uid, result, detail) "
        "VALUES (?, ?, 'ModelA', '700mA', '0A0B0C1E', ?, ?, ?)");
    const qint64 start = kFirstDay.startOfDay().toMSecsSinceEpoch();
    const qint64 span = kFirstDay.addDays(7).startOfDay().toMSecsSinceEpoch() - start;
    const char* reasons[] = {"no tag", "collision", "write failed: 8700", "verify read 00000000",
                             "write failed: 8A01"};
    for (int i = 0; i < kRows; ++i) {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(start + span * i / kRows, Qt::UTC);
        const bool fail = i % 33 == 7;
        const bool duplicate = i % 100 == 50;
        // Ten tags written twice over the week.
        const int tag = i % 100000 == 99 ? i - 50 : i;
        insert.addBindValue(QString::fromStdString(records::recordTime(time)));
        insert.addBindValue(QString("Line-%1").arg(i % 3 + 1));
        insert.addBindValue(fail ? QString()
                                 : QString("E004%1").arg(tag, 12, 16, QChar('0')).toUpper());
        insert.addBindValue(QString(fail ? "fail" : duplicate ? "duplicate" : "pass"));
        insert.addBindValue(QString(fail ? reasons[i % 5] : ""));
        insert.exec();
    }
    db.commit();
    insert = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("bench");
}

// The process's CPU time (user and system), which other programs on the machine do not change.
double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    const QString path = argc > 1 ? argv[1] : "/tmp/cw-report-bench.db";
    if (!QFile::exists(path)) {
        std::printf("making %s with %d rows...\n", qPrintable(path), kRows);
        makeStore(path);
        std::printf("made; run again to measure (peak memory is the whole process's)\n");
        return 0;
    }
    const auto reader = records::makeRecordReader(path.toStdString(), "/");
    {
        // Each question alone, over the whole week.
        const records::RecordFilter week{records::recordTime(kFirstDay.startOfDay()),
                                         records::recordTime(kFirstDay.addDays(7).startOfDay()),
                                         "",
                                         "",
                                         "",
                                         ""};
        const auto time = [](const char* what, auto question) {
            const auto began = std::chrono::steady_clock::now();
            const std::size_t answers = question().size();
            std::printf(
                "  %s: %.0f ms, %zu answers\n", what,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                    .count(),
                answers);
        };
        time("quarters by station and result", [&] { return reader->quarterCounts(week); });
        time("failures by reason", [&] { return reader->failureReasons(week); });
        time("tags passed more than once", [&] { return reader->repeatedPasses(week); });
    }
    for (const int days : {1, 7}) {
        const QDate from = kFirstDay.addDays(7 - days);
        const QDate to = kFirstDay.addDays(6);
        for (const bool pdf : {false, true}) {
            const auto began = std::chrono::steady_clock::now();
            const double cpuBegan = cpuMilliseconds();
            const records::ReportFigures figures =
                records::reportFigures(*reader, from, to, "", QDateTime::currentDateTime());
            const auto counted = std::chrono::steady_clock::now();
            const report::Drawing drawing = report::layoutReport(figures);
            const std::size_t bytes =
                pdf ? report::pdfReport(drawing).size() : report::htmlReport(drawing).size();
            const auto done = std::chrono::steady_clock::now();
            std::int64_t rows = 0;
            for (const auto& day : figures.days) {
                rows += day.totals.total();
            }
            const auto ms = [](auto a, auto b) {
                return std::chrono::duration<double, std::milli>(b - a).count();
            };
            std::printf(
                "%d day(s), %lld rows, %s: counted %.0f ms, drawn %.0f ms, total %.0f ms "
                "(CPU %.0f ms), %zu bytes, %zu pages, peak %ld MB\n",
                days, static_cast<long long>(rows), pdf ? "PDF " : "HTML", ms(began, counted),
                ms(counted, done), ms(began, done), cpuMilliseconds() - cpuBegan, bytes,
                drawing.pages.size(), peakMegabytes());
        }
    }
    return 0;
}
