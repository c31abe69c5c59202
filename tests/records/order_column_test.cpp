#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <map>

#include "records/record_reader.h"
#include "records/records_csv.h"
#include "records/report_figures.h"
#include "records/sqlite_record_store.h"

using records::DeviceRecord;

namespace {

DeviceRecord row(const std::string& time, const std::string& uid, const std::string& order) {
    DeviceRecord record{time, "S1", "ModelA", "350mA", "0A0B0C0D", uid, "pass", ""};
    record.order = order;
    return record;
}

// A store as the tool made it before work orders: the table without their column.
void makeOldStore(const std::string& path) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
        db.setDatabaseName(QString::fromStdString(path));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(
            "CREATE TABLE devices (id INTEGER PRIMARY KEY, \"time\" TEXT, \"station\" TEXT, "
            "\"model\" TEXT, \"current\" TEXT, \"code\" TEXT, \"uid\" TEXT, \"result\" TEXT, "
            "\"detail\" TEXT)"));
        ASSERT_TRUE(
            q.exec("INSERT INTO devices VALUES (1, '2026-12-15T08:00:00.000Z', 'S1', 'ModelA', "
                   "'350mA', '0A0B0C0D', 'E004010000000001', 'pass', '')"));
    }
    QSqlDatabase::removeDatabase("old");
}

TEST(OrderColumn, AnExistingStoreGetsTheColumnAndRowsCarryTheOrder) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("records.db").toStdString();
    makeOldStore(path);
    {
        // The reader of a store not yet opened by a station reads its rows without orders.
        const auto reader = records::makeRecordReader("records.db", dir.path().toStdString());
        std::vector<DeviceRecord> rows;
        reader->eachRow({"", "~", "", "", "", ""},
                        [&](const DeviceRecord& r) { rows.push_back(r); });
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].order, "");
    }
    records::SqliteRecordStore store(path);
    store.add(row("2026-12-15T08:01:00.000Z", "E004010000000002", "WO-17"));
    store.add(row("2026-12-15T08:02:00.000Z", "E004010000000003", ""));
    const std::vector<DeviceRecord> rows = store.rowsBetween("", "~");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].order, "");  // the old row
    EXPECT_EQ(rows[1].order, "WO-17");
    EXPECT_EQ(store.findPassed("E004010000000002")->order, "WO-17");

    // Opened again (a restart) the column is there once.
    records::SqliteRecordStore again(path);
    EXPECT_EQ(again.rowsBetween("", "~").size(), 3u);

    const auto reader = records::makeRecordReader("records.db", dir.path().toStdString());
    records::RecordFilter filter{"", "~", "", "", "", ""};
    filter.order = "WO-17";
    std::vector<DeviceRecord> ordered;
    reader->eachRow(filter, [&](const DeviceRecord& r) { ordered.push_back(r); });
    ASSERT_EQ(ordered.size(), 1u);
    EXPECT_EQ(ordered[0].uid, "E004010000000002");
    EXPECT_EQ(reader->newestRows(filter, 10).size(), 1u);
}

TEST(OrderColumn, TheReportSelectsAndCountsByOrder) {
    QTemporaryDir dir;
    records::SqliteRecordStore store(dir.filePath("records.db").toStdString());
    store.add(row("2026-12-15T08:01:00.000Z", "E0040100000000A1", "WO-17"));
    store.add(row("2026-12-15T08:02:00.000Z", "E0040100000000A2", "WO-17"));
    DeviceRecord failed = row("2026-12-15T08:03:00.000Z", "E0040100000000A3", "WO-18");
    failed.result = "fail";
    store.add(failed);
    store.add(row("2026-12-15T08:04:00.000Z", "E0040100000000A4", ""));
    const auto reader = records::makeRecordReader("records.db", dir.path().toStdString());
    const QDate from(2026, 12, 14), to(2026, 12, 16);
    const auto sum = [](const records::ReportFigures& report) {
        std::map<std::string, std::pair<std::int64_t, std::int64_t>> orders;
        std::int64_t total = 0;
        for (const records::DayFigures& day : report.days) {
            total += day.totals.total();
            for (const records::OrderFigures& order : day.orders) {
                orders[order.order].first += order.counts.passes;
                orders[order.order].second += order.counts.failures;
            }
        }
        return std::pair{total, orders};
    };
    const auto [all, byOrder] =
        sum(records::reportFigures(*reader, from, to, "", QDateTime::currentDateTime(), "", true));
    EXPECT_EQ(all, 4);
    EXPECT_EQ(byOrder, (std::map<std::string, std::pair<std::int64_t, std::int64_t>>{
                           {"", {1, 0}}, {"WO-17", {2, 0}}, {"WO-18", {0, 1}}}));
    // One order's rows only; a report not by orders asks nothing of them.
    const auto [one, oneByOrder] = sum(
        records::reportFigures(*reader, from, to, "", QDateTime::currentDateTime(), "WO-17", true));
    EXPECT_EQ(one, 2);
    EXPECT_EQ(oneByOrder.size(), 1u);
    EXPECT_TRUE(sum(records::reportFigures(*reader, from, to, "", QDateTime::currentDateTime()))
                    .second.empty());
}

TEST(OrderColumn, TheCsvGetsTheOrderAtTheEndOnlyWhenAsked) {
    const std::vector<DeviceRecord> rows = {row("2026-12-15T08:01:00.000Z", "E0", "WO,17")};
    const std::string plain = records::recordsCsv(rows);
    EXPECT_EQ(plain.find("WO"), std::string::npos) << plain;
    const std::string withOrder = records::recordsCsv(rows, records::CsvOrder::Column);
    EXPECT_EQ(withOrder.substr(0, plain.find("\r\n")) + ",order\r\n",
              withOrder.substr(0, withOrder.find("\r\n") + 2));
    EXPECT_NE(withOrder.find(",\"WO,17\"\r\n"), std::string::npos) << withOrder;
}

}  // namespace
