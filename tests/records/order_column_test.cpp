#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "records/record_reader.h"
#include "records/records_csv.h"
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
