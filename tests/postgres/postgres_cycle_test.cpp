// Production mode's device cycle with its records on the line's PostgreSQL server: what the
// operator sees, what the reader is sent and what the server holds.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "canned_answers.h"
#include "fake_reader.h"
#include "pg_server.h"
#include "production/device_cycle.h"
#include "production/result_view.h"
#include "recording_view.h"
#include "records/record_store_factory.h"

using production::Trigger;
using reader::Field;
using records::DeviceRecord;

namespace {

// Two different tags: the inventory answer carries the UID least significant byte first.
constexpr const char* kUid1 = "E004010012345678";

// One station: its folder, settings, operator view, log and cycle.
struct StationCycle {
    StationCycle(PgServer& pg, const std::string& role, const std::string& db,
                 const std::string& name)
        : uri(pg.uri(role, db)) {
        settings.enabled = settings.verify = settings.duplicateGuard = true;
        settings.records = uri;
        settings.station = name;
        view.model = "ModelA";
        view.current = "350mA";
        view.code = "0A0B0C0D";
        hooks.select = [](const std::string&, const std::string&) {};
        hooks.remember = [](const std::string&, const std::string&) {};
        hooks.printLabel = [&](const std::string& text) { labels.push_back(text); };
        hooks.confirmRewrite = [](const DeviceRecord&) { return false; };
        hooks.recordError = [&](const std::string& message) { messageBoxes.push_back(message); };
        auto store = records::makeRecordStore(settings.records, folder.path().toStdString(),
                                              [this](const std::string& line) { view.log(line); });
        cycle = std::make_unique<production::DeviceCycle>(settings, std::move(store));
    }

    production::DeviceOutcome write(FakeReader& fake, reader::ReaderBinding& binding,
                                    const char* inventory) {
        for (const char* answer : {inventory, kWriteDone, kRead0A0B0C0D}) {
            fake.queue("SendReceive", 0, answer);
        }
        return cycle->run(binding, view, hooks, Trigger::Button);
    }

    std::string uri;
    QTemporaryDir folder;
    config::ProductionSettings settings;
    RecordingView view;
    production::CycleHooks hooks;
    std::vector<std::string> labels;
    std::vector<std::string> messageBoxes;
    std::unique_ptr<production::DeviceCycle> cycle;
};

std::string testDatabase() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    return "c_" + name;
}

class LineCycle : public ::testing::Test {
protected:
    PgServer pg;
    FakeReader fake{FAKE_FULL};
    reader::ReaderBinding binding{FAKE_FULL};
};

}  // namespace

TEST_F(LineCycle, ADeviceWrittenAtOneStationIsRefusedAtTheOther) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    StationCycle a(pg, "cw_station", db, "Station A");
    StationCycle b(pg, "cw_station", db, "Station B");

    const auto first = a.write(fake, binding, kInventoryFound);
    EXPECT_TRUE(first.outcome.passed) << first.outcome.reason;
    EXPECT_EQ(a.view.text[Field::WriteResult], "Write Successful");
    EXPECT_EQ(a.labels, std::vector<std::string>{"350mA"});

    fake.reset();
    const auto second = b.write(fake, binding, kInventoryFound);
    EXPECT_EQ(second.result, records::kDuplicate);
    EXPECT_EQ(b.view.text[Field::WriteResult], "Already written");
    EXPECT_EQ(b.view.colourOf(Field::WriteResult), reader::kYellow);
    EXPECT_TRUE(b.labels.empty());
    EXPECT_EQ(fake.requests(), "260100;") << "nothing written to the tag";

    EXPECT_EQ(pg.sql(db, "SELECT uid || ' ' || station || ' ' || result FROM devices ORDER BY id"),
              (std::vector<std::string>{std::string(kUid1) + " Station A pass",
                                        std::string(kUid1) + " Station B duplicate"}));
    EXPECT_TRUE(a.messageBoxes.empty());
    EXPECT_TRUE(b.messageBoxes.empty());
}

TEST_F(LineCycle, ARoleWithoutInsertGetsTheServersWordsAndNoLabel) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    pg.sql(db, "GRANT SELECT ON devices TO cw_reader");
    StationCycle s(pg, "cw_reader", db, "Station R");

    const auto done = s.write(fake, binding, kInventoryFound);
    EXPECT_TRUE(done.recordError);
    EXPECT_EQ(s.view.text[Field::WriteResult], "Record Error");
    EXPECT_EQ(s.view.colourOf(Field::WriteResult), reader::kRed);
    ASSERT_EQ(s.messageBoxes.size(), 1u);
    EXPECT_NE(s.messageBoxes[0].find("permission denied for table devices"), std::string::npos)
        << s.messageBoxes[0];
    EXPECT_TRUE(s.labels.empty());
    EXPECT_EQ(production::recordsBandText(s.cycle->store().status()), "");
    EXPECT_TRUE(pg.sql(db, "SELECT id FROM devices").empty());
    EXPECT_FALSE(QFile::exists(s.folder.filePath("records-pending.db")) &&
                 production::recordsBandText(s.cycle->store().status()) != "")
        << "nothing waits as if the server were away";
}

// The command line's write while another session holds table devices: the device passes
// within the statements' bounds (the lock is let go after 20 s otherwise), its record waits
// in the buffer, and it reaches the server once, when the lock is gone.
TEST_F(LineCycle, AStalledServerHoldsNoDeviceAndItsRecordFollowsOnce) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    StationCycle s(pg, "cw_station", db, "Station A");
    s.cycle->store().open();
    {
        HeldLock lock(pg, db);
        const auto done = s.write(fake, binding, kInventoryFound);
        EXPECT_TRUE(done.outcome.passed) << done.outcome.reason;
        EXPECT_EQ(s.view.text[Field::WriteResult], "Write Successful");
        EXPECT_EQ(s.labels.size(), 1u);
        EXPECT_TRUE(s.messageBoxes.empty());
        EXPECT_EQ(production::recordsBandText(s.cycle->store().status()),
                  "Records: offline, 1 waiting");
    }
    s.cycle->store().retry();
    s.cycle->store().retry();
    EXPECT_EQ(production::recordsBandText(s.cycle->store().status()), "");
    EXPECT_EQ(pg.sql(db, "SELECT uid || ' ' || result FROM devices ORDER BY id"),
              (std::vector<std::string>{"E004010012345678 pass"}));
}

// Against a server of its own, which it stops and starts (fixture postgres_outage).
TEST_F(LineCycle, OutageTheLineGoesOnAndTheRecordsFollow) {
    const std::string db = testDatabase();
    pg.freshDatabase(db);
    pg.adminCreatesTable(db, "cw_station");
    StationCycle s(pg, "cw_station", db, "Station A");
    s.cycle->store().open();

    pg.control("stop");
    // Three tags: UIDs ...78, ...79, ...7A.
    const char* inventories[] = {"800D000078563412000104E0B94300", "800D000079563412000104E0B94300",
                                 "800D00007A563412000104E0B94300"};
    for (const char* inventory : inventories) {
        const auto done = s.write(fake, binding, inventory);
        EXPECT_TRUE(done.outcome.passed) << done.outcome.reason;
        EXPECT_EQ(s.view.text[Field::WriteResult], "Write Successful");
    }
    EXPECT_EQ(s.labels.size(), 3u);
    EXPECT_TRUE(s.messageBoxes.empty());
    EXPECT_EQ(production::recordsBandText(s.cycle->store().status()),
              "Records: offline, 3 waiting");
    // The same tag again: refused from what the station knows.
    fake.reset();
    EXPECT_EQ(s.write(fake, binding, inventories[1]).result, records::kDuplicate);
    const auto logged = [&](const std::string& part) {
        return std::count_if(s.view.logLines.begin(), s.view.logLines.end(),
                             [&](const std::string& l) { return l.find(part) != l.npos; });
    };
    EXPECT_EQ(logged("cannot be reached"), 1);
    EXPECT_EQ(logged("could not ask the server"), 4);

    pg.control("start");
    s.cycle->store().retry();
    EXPECT_EQ(production::recordsBandText(s.cycle->store().status()), "");
    EXPECT_EQ(logged("answers again"), 1);
    EXPECT_EQ(pg.sql(db, "SELECT uid || ' ' || result FROM devices ORDER BY id"),
              (std::vector<std::string>{"E004010012345678 pass", "E004010012345679 pass",
                                        "E00401001234567A pass", "E004010012345679 duplicate"}));
}

TEST(RecordSetting, AFileOrAServerButNeverAPassword) {
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();
    EXPECT_EQ(
        production::recordsBandText(records::makeRecordStore("records.db", dir, {})->status()), "");
    EXPECT_NE(records::makeRecordStore("postgresql://st@line/acc", dir, {}), nullptr);
    const auto refused = records::makeRecordStore("postgresql://st:Hunter2@line/acc", dir, {});
    try {
        refused->open();
        ADD_FAILURE() << "a password was taken";
    } catch (const records::RecordError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("password in the settings is not accepted"), std::string::npos);
        EXPECT_NE(message.find("postgresql://st:***@line/acc"), std::string::npos) << message;
        EXPECT_EQ(message.find("Hunter2"), std::string::npos) << message;
    }
    EXPECT_EQ(records::shownRecords("postgresql://st:Hunter2@line/acc?sslmode=require"),
              "postgresql://st:***@line/acc?sslmode=require");
    EXPECT_EQ(records::shownRecords("records.db"), "records.db");
}
