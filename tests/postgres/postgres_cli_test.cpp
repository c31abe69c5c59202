// The command line on the line's server: each run a new process, so whatever the duplicate
// guard knows while the server is away must be in the program folder's offline buffer.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_fixture.h"
#include "pg_server.h"

namespace {

constexpr const char* kFirstUid = "E004010012345678";
constexpr const char* kSecondUid = "E004010012345679";

class CommandLineOnTheServer : public clitest::CommandLineFolder {
protected:
    void TearDown() override {
        pg.control("start");
        clitest::CommandLineFolder::TearDown();
    }
    clitest::Result write(const std::string& current) const {
        return cli({"--no-label", "write", "ModelA", current});
    }
    void layTag(const char* uid) const {
        ASSERT_EQ(sim({"set", "uid", uid}).status, 0);
        ASSERT_EQ(sim({"lay"}).status, 0);
    }

    PgServer pg;
};

// A pass this station stored and a pass the server reported for another station's tag: both
// refuse the tag in a later run while the server is stopped, and nothing is written.
TEST_F(CommandLineOnTheServer, OutageGuardKnowsEveryPassLearnedBefore) {
    const std::string db = "t_cli_outage_guard";
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    settings(clitest::standardSettings() + "[PRODUCTION]\nRecords=" + pg.uri("cw_station", db) +
             "\nDuplicateGuard=1\nStation=Line 1\n");

    layTag(kFirstUid);
    const clitest::Result first = write("350mA");
    ASSERT_EQ(first.status, 0) << first.err;
    pg.sql(db, std::string("INSERT INTO devices (\"time\", station, model, \"current\", code, uid, "
                           "result, detail) VALUES (now(), 'Line 2', 'ModelA', '700mA', "
                           "'0A0B0C1E', '") +
                   kSecondUid + "', 'pass', '')");
    layTag(kSecondUid);
    ASSERT_EQ(write("350mA").status, 3) << "the server knows the other station's pass";

    pg.control("stop");
    for (const char* uid : {kFirstUid, kSecondUid}) {
        layTag(uid);
        setBlock0("01020304");
        const clitest::Result again = write("700mA");
        EXPECT_EQ(again.status, 3) << uid << ": " << again.out << again.err;
        EXPECT_EQ(block0(), "01020304") << uid;
    }

    // The refusals waited in the buffer and reach the server with the next run online.
    pg.control("start");
    layTag("E00401001234567A");
    ASSERT_EQ(write("350mA").status, 0);
    const auto rows =
        pg.sql(db, "SELECT uid || ' ' || result FROM devices WHERE station = 'Line 1' ORDER BY id");
    EXPECT_EQ(rows, (std::vector<std::string>{
                        std::string(kFirstUid) + " pass", std::string(kSecondUid) + " duplicate",
                        std::string(kFirstUid) + " duplicate",
                        std::string(kSecondUid) + " duplicate", "E00401001234567A pass"}));
}

}  // namespace
