// The work order's column on the line's server: a new table has it, an old one gets it from a
// role that owns it, and a station that may not add it stores its rows without the order.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>

#include "pg_server.h"
#include "records/postgres_store.h"
#include "records/record_reader.h"
#include "records/report_figures.h"

namespace {

std::string testDatabase() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    return "o_" + name;
}

records::DeviceRecord ordered(const std::string& time, const std::string& uid) {
    records::DeviceRecord row = record(time, "A", uid);
    row.order = "WO-17";
    return row;
}

class OrderOnTheServer : public ::testing::Test {
protected:
    // A station's store on `role`; its log lines kept.
    std::unique_ptr<records::PostgresRecordStore> store(const std::string& role,
                                                        const std::string& db) {
        return std::make_unique<records::PostgresRecordStore>(
            pg.address(role, db), (folder.path() + "/records-pending.db").toStdString(),
            [this](const std::string& line) { log.push_back(line); });
    }
    // The orders of the rows as the Records window and the export read them.
    std::vector<std::string> readOrders(const std::string& db, const std::string& order = "") {
        const auto reader = records::makeRecordReader(pg.uri("cw_station", db), "");
        records::RecordFilter filter{"", "~", "", "", "", ""};
        filter.order = order;
        std::vector<std::string> orders;
        reader->eachRow(filter, [&](const records::DeviceRecord& r) { orders.push_back(r.order); });
        return orders;
    }
    bool logged(const std::string& part) const {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // The table as the tool made it before work orders, owned by `owner`.
    void oldTable(const std::string& db, const std::string& owner) {
        pg.sql(db,
               "CREATE TABLE devices (id bigserial PRIMARY KEY, \"time\" timestamptz NOT NULL, "
               "station text, model text, \"current\" text, code text, uid text, result text, "
               "detail text)");
        pg.sql(db, "ALTER TABLE devices OWNER TO " + owner);
        pg.sql(db, "GRANT SELECT, INSERT ON devices TO cw_station");
        pg.sql(db, "GRANT USAGE ON SEQUENCE devices_id_seq TO cw_station");
    }

    PgServer pg;
    QTemporaryDir folder;
    std::vector<std::string> log;
};

TEST_F(OrderOnTheServer, ANewTableCarriesTheOrder) {
    const std::string db = testDatabase();
    pg.freshDatabase(db, "cw_admin");
    pg.sql(db, "GRANT CREATE ON SCHEMA public TO cw_admin");
    auto a = store("cw_admin", db);
    a->add(ordered("2026-12-16T08:00:00.000Z", "E004010012345678"));
    a->add(record("2026-12-16T08:00:01.000Z", "A", "E004010012345679"));
    pg.sql(db, "GRANT SELECT ON devices TO cw_station");
    EXPECT_EQ(readOrders(db), (std::vector<std::string>{"WO-17", ""}));
    EXPECT_EQ(readOrders(db, "WO-17"), std::vector<std::string>{"WO-17"});
    // The report by orders counts them on the server.
    const auto reader = records::makeRecordReader(pg.uri("cw_station", db), "");
    const records::ReportFigures report =
        records::reportFigures(*reader, QDate(2026, 12, 15), QDate(2026, 12, 17), "",
                               QDateTime::currentDateTime(), "", true);
    std::vector<std::string> orders;
    for (const records::DayFigures& day : report.days) {
        for (const records::OrderFigures& order : day.orders) {
            orders.push_back(order.order + " " + std::to_string(order.counts.passes));
        }
    }
    EXPECT_EQ(orders, (std::vector<std::string>{" 1", "WO-17 1"}));
}

TEST_F(OrderOnTheServer, AnOldTableGetsTheColumnFromItsOwner) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    oldTable(db, "cw_admin");
    auto a = store("cw_admin", db);
    a->add(record("2026-12-16T07:59:00.000Z", "A", "E004010012345677"));
    EXPECT_FALSE(logged("work_order"));  // rows without an order change nothing
    a->add(ordered("2026-12-16T08:00:00.000Z", "E004010012345678"));
    EXPECT_TRUE(logged("column work_order added to table devices"));
    EXPECT_EQ(readOrders(db), (std::vector<std::string>{"", "WO-17"}));
}

TEST_F(OrderOnTheServer, AStationThatMayNotAddItStoresRowsWithoutTheOrder) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    oldTable(db, "postgres");
    auto a = store("cw_station", db);
    // A line without orders sees no change.
    a->add(record("2026-12-16T07:59:00.000Z", "A", "E004010012345677"));
    EXPECT_FALSE(logged("work_order"));
    a->add(ordered("2026-12-16T08:00:00.000Z", "E004010012345678"));
    EXPECT_TRUE(logged("has no column work_order and this role may not add it"));
    EXPECT_TRUE(logged("ALTER TABLE devices ADD COLUMN IF NOT EXISTS work_order text"));
    // Read as without orders; no order's rows.
    EXPECT_EQ(readOrders(db), (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(readOrders(db, "WO-17").empty());

    // The administrator adds it (the script does); the next connection stores the order.
    pg.adminCreatesTable(db, "cw_station");
    auto again = store("cw_station", db);
    again->add(ordered("2026-12-16T08:00:01.000Z", "E004010012345679"));
    EXPECT_EQ(readOrders(db), (std::vector<std::string>{"", "", "WO-17"}));
}

}  // namespace
