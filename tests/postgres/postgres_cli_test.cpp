// The command line on the line's server: each run a new process, so whatever the duplicate
// guard knows while the server is away must be in the program folder's offline buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "cli_fixture.h"
#include "pg_server.h"
#include "records/pending_buffer.h"
#include "silent_relay.h"

namespace {

constexpr const char* kFirstUid = "E004010012345678";
constexpr const char* kSecondUid = "E004010012345679";

class CommandLineOnTheServer : public clitest::CommandLineFolder {
protected:
    void TearDown() override {
        pg.control("resume");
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

// A path to the server on TCP that falls silent once the record is on its way, after the tag
// was written and verified: the run ends within the stated bound (8 s from the silence), the
// device's record waits in the buffer, and the next run online sends it.
TEST_F(CommandLineOnTheServer, APathThatFallsSilentHoldsTheWriteNoLongerThanItsBound) {
    const std::string db = "t_cli_silent_path";
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    const std::string production = "[PRODUCTION]\nDuplicateGuard=1\nStation=Line 1\nRecords=";
    {
        // The record's insert is the first statement with NOT EXISTS.
        SilentRelay path(pg.host() + "/.s.PGSQL." + pg.port(), "NOT EXISTS");
        settings(clitest::standardSettings() + production + "postgresql://cw_station@127.0.0.1:" +
                 std::to_string(path.port()) + "/" + db + "\n");
        layTag(kFirstUid);
        const auto started = std::chrono::steady_clock::now();
        const clitest::Result written = write("350mA");
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_TRUE(path.silent());
        EXPECT_EQ(written.status, 0) << written.out << written.err;
        EXPECT_LT(took, std::chrono::seconds(16)) << "twice the bound";
        EXPECT_EQ(block0(), "0A0B0C0D");
        EXPECT_EQ(records::PendingBuffer((dir_ / "records-pending.db").string()).waiting(), 1);
    }
    settings(clitest::standardSettings() + production + pg.uri("cw_station", db) + "\n");
    layTag(kSecondUid);
    ASSERT_EQ(write("350mA").status, 0);
    EXPECT_EQ(pg.sql(db, "SELECT uid || ' ' || result FROM devices ORDER BY id"),
              (std::vector<std::string>{std::string(kFirstUid) + " pass",
                                        std::string(kSecondUid) + " pass"}));
}

}  // namespace
