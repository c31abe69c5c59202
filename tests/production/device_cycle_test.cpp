#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>

#include "canned_answers.h"
#include "fake_reader.h"
#include "production/device_cycle.h"
#include "production/result_view.h"
#include "recording_view.h"
#include "records/sqlite_record_store.h"

using production::Trigger;
using reader::Field;
using records::DeviceRecord;

namespace {

constexpr const char* kUid = "E004010012345678";
constexpr const char* kAddressedWrite = "222178563412000104E0000A0B0C0D";
constexpr const char* kAddressedRead = "222078563412000104E000";

const std::vector<std::string> kHeader = {"Write Button Click",
                                          "Write Button clicked,SelectModule=ModelA,Current=350mA"};

struct CycleCase {
    const char* name;
    std::vector<const char*> answers;  // SendReceive's answers, in order
    bool passedBefore;                 // the UID already has a pass row
    bool confirm;                      // the operator's answer to the rewrite dialog
    bool storeBroken;
    // Expected:
    const char* status;
    std::uint32_t colour;
    std::vector<std::string> log;  // after the header
    std::string requests;
    const char* result;  // the new row's; empty: none stored
    const char* detail;
    bool label;
};

std::string inventoryLine(const char* answer) {
    return std::string("Tag UID=") + kUid + " (Request=260100),Response:" + answer;
}
std::string verifyLine(const char* answer) {
    return std::string("Verify block 0 (Request=") + kAddressedRead + "),Response:" + answer;
}
const std::string kWriteLine =
    std::string("Write block 0 (Request=") + kAddressedWrite + "),Response:" + kWriteDone;
const std::string kWrittenRequests =
    std::string("260100;") + kAddressedWrite + ";" + kAddressedRead + ";";

class Cycle : public ::testing::TestWithParam<CycleCase> {
protected:
    void SetUp() override {
        view.model = "ModelA";
        view.current = "350mA";
        view.code = "0A0B0C0D";
        settings.enabled = settings.verify = settings.duplicateGuard = true;
        settings.records = "records.db";
        settings.station = "S1";
        hooks.select = [](const std::string&, const std::string&) {};
        hooks.remember = [](const std::string&, const std::string&) {};
        hooks.printLabel = [&](const std::string& text) { labels.push_back(text); };
        hooks.confirmRewrite = [&](const DeviceRecord& earlier) {
            asked.push_back(earlier);
            return confirm;
        };
        hooks.recordError = [&](const std::string& message) { recordErrors.push_back(message); };
    }
    production::DeviceCycle makeCycle(const std::string& path) {
        return production::DeviceCycle(settings, std::make_unique<records::SqliteRecordStore>(path),
                                       [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 30)); });
    }

    QTemporaryDir dir;
    std::string path = dir.filePath("records.db").toStdString();
    FakeReader fake{FAKE_FULL};
    reader::ReaderBinding binding{FAKE_FULL};
    RecordingView view;
    config::ProductionSettings settings;
    production::CycleHooks hooks;
    std::vector<std::string> labels;
    std::vector<DeviceRecord> asked;
    std::vector<std::string> recordErrors;
    bool confirm = false;
};

}  // namespace

using CycleRecord = Cycle;

// A record that cannot be stored after the tag was written: said, and no label.
TEST_F(CycleRecord, StoreFailingAfterTheWriteHoldsTheLabelBack) {
    settings.duplicateGuard = false;
    const std::string broken = dir.filePath("missing/records.db").toStdString();
    production::DeviceCycle cycle = makeCycle(broken);
    for (const char* answer : {kInventoryFound, kWriteDone, kRead0A0B0C0D}) {
        fake.queue("SendReceive", 0, answer);
    }
    const auto done = cycle.run(binding, view, hooks, Trigger::Button);
    EXPECT_EQ(fake.requests(), kWrittenRequests);
    EXPECT_EQ(view.text[Field::WriteResult], "Record Error");
    EXPECT_EQ(view.colourOf(Field::WriteResult), reader::kRed);
    EXPECT_TRUE(done.recordError);
    EXPECT_FALSE(done.outcome.passed);
    EXPECT_TRUE(labels.empty());
    ASSERT_EQ(recordErrors.size(), 1u);
    EXPECT_NE(recordErrors[0].find(broken), std::string::npos);
    EXPECT_EQ(cycle.counters().total(), 0);
    // The tag holds the code: a device without its row, not a failed one.
    EXPECT_TRUE(done.written);
    EXPECT_EQ(production::deviceView(done).word, "NOT RECORDED");
}

// Continuous mode uses the look's UID, logs it first, and never rewrites.
TEST_F(CycleRecord, AutomaticWriteNeverRewritesAndLogsTheUidFirst) {
    records::SqliteRecordStore(path).add(
        {"2026-12-14T16:05:00.250Z", "S1", "ModelA", "350mA", "0A0B0C0D", kUid, "pass", ""});
    production::DeviceCycle cycle = makeCycle(path);
    confirm = true;
    reader::Inventory look;
    look.presence = reader::TagPresence::Found;
    look.uid = kUid;
    auto done = cycle.run(binding, view, hooks, Trigger::Automatic, &look);
    EXPECT_EQ(view.logLines.front(),
              std::string("Auto Write, UID=") + kUid + ",SelectModule=ModelA,Current=350mA");
    EXPECT_EQ(done.result, records::kDuplicate);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(fake.requests(), "") << "the look already learnt the UID";

    look.uid = "E004010012345679";
    fake.queue("SendReceive", 0, kWriteDone);
    fake.queue("SendReceive", 0, kRead0A0B0C0D);
    done = cycle.run(binding, view, hooks, Trigger::Automatic, &look);
    EXPECT_TRUE(done.outcome.passed);
    EXPECT_EQ(done.outcome.uid, "E004010012345679");
    EXPECT_EQ(fake.requests(), "222179563412000104E0000A0B0C0D;222079563412000104E000;");
    EXPECT_EQ(cycle.counters().passes(), 1);
    EXPECT_EQ(cycle.counters().lastUid(), "E004010012345679");
}

// Verify alone learns the UID first and reads back the tag it wrote: a tag swapped in after
// a lost write (its block 0 holding the code) is not the one asked, so the verify fails.
TEST_F(CycleRecord, VerifyAloneReadsBackTheTagThatWasWritten) {
    settings = config::ProductionSettings{};
    settings.enabled = settings.verify = true;
    settings.station = "S1";
    production::DeviceCycle cycle(settings, std::make_unique<records::MemoryRecordStore>());
    view.code = "0a0b0c0d";
    for (const char* answer : {kInventoryFound, kWriteDone, "8008000a0b0c0d3a4800"}) {
        fake.queue("SendReceive", 0, answer);
    }
    auto done = cycle.run(binding, view, hooks, Trigger::Button);
    EXPECT_EQ(fake.requests(),
              std::string("260100;222178563412000104E0000a0b0c0d;") + kAddressedRead + ";");
    EXPECT_TRUE(done.outcome.passed) << "hex digits compare without regard to case";
    EXPECT_EQ(done.outcome.uid, kUid);
    EXPECT_EQ(view.logLines.back(), verifyLine("8008000a0b0c0d3a4800"));

    // The written tag is gone: only the swapped one would answer an unaddressed read.
    for (const char* answer : {kInventoryFound, kWriteDone, kNoTag}) {
        fake.queue("SendReceive", 0, answer);
    }
    done = cycle.run(binding, view, hooks, Trigger::Button);
    EXPECT_FALSE(done.outcome.passed);
    EXPECT_EQ(done.detail, "verify read failed: 8700");
    EXPECT_EQ(labels.size(), 1u);
}

TEST_P(Cycle, ButtonWrite) {
    const CycleCase& c = GetParam();
    confirm = c.confirm;
    const DeviceRecord earlier{
        "2026-12-14T16:05:00.250Z", "S1", "ModelB", "500mA", "0B0C0D0E", kUid, records::kPass, ""};
    if (c.passedBefore) {
        records::SqliteRecordStore(path).add(earlier);
    }
    const std::string storePath =
        c.storeBroken ? dir.filePath("missing/records.db").toStdString() : path;
    production::DeviceCycle cycle = makeCycle(storePath);
    for (const char* answer : c.answers) {
        fake.queue("SendReceive", 0, answer);
    }

    const production::DeviceOutcome done = cycle.run(binding, view, hooks, Trigger::Button);

    EXPECT_EQ(view.text[Field::WriteResult], c.status);
    EXPECT_EQ(view.colourOf(Field::WriteResult), c.colour);
    EXPECT_EQ(done.outcome.status, c.status);
    EXPECT_EQ(done.outcome.passed, c.label);
    std::vector<std::string> log = kHeader;
    log.insert(log.end(), c.log.begin(), c.log.end());
    if (c.storeBroken) {
        ASSERT_FALSE(view.logLines.empty());
        EXPECT_EQ(view.logLines.back().rfind("Record Error : The record store " + storePath, 0), 0u)
            << view.logLines.back();
        view.logLines.pop_back();
    }
    EXPECT_EQ(view.logLines, log);
    EXPECT_EQ(fake.requests(), c.requests);
    EXPECT_EQ(labels, c.label ? std::vector<std::string>{"350mA"} : std::vector<std::string>{});
    EXPECT_EQ(asked.size(), c.passedBefore ? 1u : 0u);
    if (!asked.empty()) {
        EXPECT_EQ(asked[0], earlier) << "the dialog shows when and with what it was written";
    }

    if (c.storeBroken) {
        ASSERT_EQ(recordErrors.size(), 1u);
        EXPECT_NE(recordErrors[0].find(storePath), std::string::npos);
        EXPECT_TRUE(done.recordError);
        EXPECT_FALSE(done.written);
        EXPECT_EQ(production::deviceView(done).word, "FAIL");
        EXPECT_EQ(production::deviceView(done).reason, "Record not stored");
        return;
    }
    // What the operator reads follows the row, however far the code got.
    const std::map<std::string, std::string> words = {
        {records::kPass, "PASS"}, {records::kFail, "FAIL"}, {records::kDuplicate, "DUPLICATE"}};
    EXPECT_EQ(production::deviceView(done).word, words.at(c.result));
    EXPECT_TRUE(recordErrors.empty());
    const auto rows = records::SqliteRecordStore(path).rowsBetween("", "~");
    ASSERT_EQ(rows.size(), c.passedBefore ? 2u : 1u);
    const DeviceRecord& row = rows.back();
    EXPECT_EQ(row.time, records::recordTime(QDateTime(QDate(2026, 12, 15), QTime(9, 30))));
    EXPECT_EQ(row.station, "S1");
    EXPECT_EQ(row.model, "ModelA");
    EXPECT_EQ(row.current, "350mA");
    EXPECT_EQ(row.code, "0A0B0C0D");
    EXPECT_EQ(row.result, c.result);
    EXPECT_EQ(row.detail, c.detail);
    EXPECT_EQ(row.uid,
              c.requests == "260100;" && c.result != std::string(records::kDuplicate) ? "" : kUid);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Cycle,
    ::testing::Values(
        CycleCase{
            "verifyPass",
            {kInventoryFound, kWriteDone, kRead0A0B0C0D},
            false,
            false,
            false,
            "Write Successful",
            reader::kGreen,
            {inventoryLine(kInventoryFound), "Write iRet=0", kWriteLine, verifyLine(kRead0A0B0C0D)},
            kWrittenRequests,
            records::kPass,
            "",
            true},
        // The tag confirmed the write but the block kept its old data.
        CycleCase{
            "verifyMismatch",
            {kInventoryFound, kWriteDone, kReadZeros},
            false,
            false,
            false,
            "Write Fail",
            reader::kRed,
            {inventoryLine(kInventoryFound), "Write iRet=0", kWriteLine, verifyLine(kReadZeros),
             "Error : Verify block 0 read 00000000, expected 0A0B0C0D"},
            kWrittenRequests,
            records::kFail,
            "verify read 00000000",
            false},
        CycleCase{"verifyReadFails",
                  {kInventoryFound, kWriteDone, kNoTag},
                  false,
                  false,
                  false,
                  "Write Fail",
                  reader::kRed,
                  {inventoryLine(kInventoryFound), "Write iRet=0", kWriteLine, verifyLine(kNoTag),
                   "Error : Verify block 0 read , expected 0A0B0C0D"},
                  kWrittenRequests,
                  records::kFail,
                  "verify read failed: 8700",
                  false},
        CycleCase{"noTagAtInventory",
                  {kNoTag},
                  false,
                  false,
                  false,
                  "Write Fail",
                  reader::kRed,
                  {"Error : Write block 0 not sent, no tag answered the inventory "
                   "(Request=260100):8700"},
                  "260100;",
                  records::kFail,
                  "no tag",
                  false},
        CycleCase{"collision",
                  {kInventoryCollision},
                  false,
                  false,
                  false,
                  "Write Fail",
                  reader::kRed,
                  {std::string("Error : Write block 0 not sent, more than one tag answered the "
                               "inventory (Request=260100):") +
                   kInventoryCollision},
                  "260100;",
                  records::kFail,
                  "collision",
                  false},
        CycleCase{"writeRefusedByTheTag",
                  {kInventoryFound, kBlockLocked},
                  false,
                  false,
                  false,
                  "Write Fail",
                  reader::kRed,
                  {inventoryLine(kInventoryFound), "Write iRet=0",
                   std::string("Error : Write block 0 (Request=") + kAddressedWrite +
                       ") Fail:800501120C2500"},
                  std::string("260100;") + kAddressedWrite + ";",
                  records::kFail,
                  "write failed: 800501120C2500",
                  false},
        CycleCase{"duplicateRefused",
                  {kInventoryFound},
                  true,
                  false,
                  false,
                  "Already written",
                  reader::kYellow,
                  {inventoryLine(kInventoryFound),
                   std::string("Already written, UID=") + kUid +
                       " at 2026-12-14T16:05:00.250Z,Model=ModelB,Current=500mA"},
                  "260100;",
                  records::kDuplicate,
                  "already written at 2026-12-14T16:05:00.250Z",
                  false},
        CycleCase{"duplicateOverridden",
                  {kInventoryFound, kWriteDone, kRead0A0B0C0D},
                  true,
                  true,
                  false,
                  "Write Successful",
                  reader::kGreen,
                  {inventoryLine(kInventoryFound),
                   std::string("Already written, UID=") + kUid +
                       " at 2026-12-14T16:05:00.250Z,Model=ModelB,Current=500mA",
                   std::string("Rewrite confirmed, UID=") + kUid, "Write iRet=0", kWriteLine,
                   verifyLine(kRead0A0B0C0D)},
                  kWrittenRequests,
                  records::kPass,
                  "override",
                  true},
        // The guard cannot look the UID up: nothing is written, nothing labelled.
        CycleCase{"recordStoreUnusable",
                  {kInventoryFound, kWriteDone, kRead0A0B0C0D},
                  false,
                  false,
                  true,
                  "Record Error",
                  reader::kRed,
                  {inventoryLine(kInventoryFound)},  // then the record error
                  "260100;",
                  "",
                  "",
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

constexpr const char* kNoPrinter =
    "No label was printed because no default printer is set. Label text: \"350mA\"";

struct LabelCase {
    const char* name;
    Trigger trigger;
    bool hook;     // a label is asked for
    bool printed;  // the printer's answer
    // Expected:
    std::size_t rowsWhenPrinted;  // continuous mode prints before the row, a button after it
    const char* detail;
};

}  // namespace

// The label is the outcome's result for every trigger: the device's text and DataMatrix code
// handed over, and a label that did not come out leaves the device passed, with its reason.
TEST_F(CycleRecord, TheLabelIsAResultOfTheOutcomeForEveryTrigger) {
    settings.duplicateGuard = false;
    hooks.printLabel = nullptr;
    const std::vector<LabelCase> cases = {
        {"button printed", Trigger::Button, true, true, 1, ""},
        {"button not printed", Trigger::Button, true, false, 1, ""},
        {"continuous printed", Trigger::Automatic, true, true, 0, ""},
        {"continuous not printed", Trigger::Automatic, true, false, 0,
         "label not printed: no default printer is set"},
        {"none asked", Trigger::Button, false, false, 0, ""},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string store = dir.filePath(QString(c.name) + ".db").toStdString();
        production::DeviceCycle cycle = makeCycle(store);
        std::vector<std::string> handed;
        std::size_t rowsWhenPrinted = 0;
        hooks.printDeviceLabel = nullptr;
        if (c.hook) {
            hooks.printDeviceLabel = [&](const std::string& text, const std::string& dataMatrix) {
                handed = {text, dataMatrix};
                rowsWhenPrinted = records::SqliteRecordStore(store).rowsBetween("", "~").size();
                return c.printed ? production::LabelResult::printed()
                                 : production::LabelResult::notPrinted(kNoPrinter);
            };
        }
        reader::Inventory look;
        look.presence = reader::TagPresence::Found;
        look.uid = kUid;
        if (c.trigger == Trigger::Button) {
            fake.queue("SendReceive", 0, kInventoryFound);
        }
        fake.queue("SendReceive", 0, kWriteDone);
        fake.queue("SendReceive", 0, kRead0A0B0C0D);

        const production::DeviceOutcome done = cycle.run(binding, view, hooks, c.trigger, &look);

        EXPECT_TRUE(done.outcome.passed);
        EXPECT_EQ(done.result, records::kPass);
        EXPECT_EQ(done.detail, c.detail);
        using Status = production::LabelResult::Status;
        const Status status = !c.hook     ? Status::NotAsked
                              : c.printed ? Status::Printed
                                          : Status::NotPrinted;
        EXPECT_EQ(done.label.status, status);
        EXPECT_EQ(done.label.message, status == Status::NotPrinted ? kNoPrinter : "");
        EXPECT_EQ(done.labelled, status == Status::Printed);
        EXPECT_EQ(done.labelError, status == Status::NotPrinted ? "no default printer is set" : "");
        if (c.hook) {
            EXPECT_EQ(handed, (std::vector<std::string>{
                                  "350mA", std::string(kUid) + ";ModelA;350mA;0A0B0C0D"}));
            EXPECT_EQ(rowsWhenPrinted, c.rowsWhenPrinted);
        }
        EXPECT_EQ(
            production::deviceView(done).label,
            status == Status::NotPrinted ? "Label not printed: no default printer is set" : "");
    }
}

// A memory file that cannot be saved ends the write before anything is sent, as a result, each
// time it is tried.
TEST_F(CycleRecord, AMemoryThatCannotBeSavedStopsTheWriteBeforeTheTag) {
    hooks.remember = [](const std::string&, const std::string&) {
        throw std::runtime_error("Cannot create file DefaultModuleFile.TXT");
    };
    production::DeviceCycle cycle = makeCycle(path);
    const production::DeviceOutcome done = cycle.run(binding, view, hooks, Trigger::Button);
    EXPECT_EQ(done.memory.status, production::MemoryResult::Status::NotSaved);
    EXPECT_EQ(done.memory.message, "Cannot create file DefaultModuleFile.TXT");
    EXPECT_FALSE(done.outcome.passed);
    EXPECT_FALSE(done.written);
    EXPECT_EQ(done.result, "");
    EXPECT_EQ(done.label.status, production::LabelResult::Status::NotAsked);
    EXPECT_EQ(fake.requests(), "");
    EXPECT_TRUE(labels.empty());
    EXPECT_TRUE(records::SqliteRecordStore(path).rowsBetween("", "~").empty());
    EXPECT_EQ(cycle.run(binding, view, hooks, Trigger::Button).memory.status,
              production::MemoryResult::Status::NotSaved);
    EXPECT_EQ(fake.requests(), "");

    hooks.remember = [](const std::string&, const std::string&) {};
    for (const char* answer : {kInventoryFound, kWriteDone, kRead0A0B0C0D}) {
        fake.queue("SendReceive", 0, answer);
    }
    EXPECT_EQ(cycle.run(binding, view, hooks, Trigger::Button).memory.status,
              production::MemoryResult::Status::Saved);
}

// Without production mode the cycle runs the original write: unaddressed, no row, and the
// plain label (no DataMatrix code, as the window prints it), its failure a result too.
TEST_F(CycleRecord, WithoutProductionModeTheOriginalWriteAndItsPlainLabel) {
    production::DeviceCycle cycle(config::ProductionSettings{},
                                  std::make_unique<records::MemoryRecordStore>());
    std::vector<std::string> handed;
    hooks.printLabel = nullptr;
    hooks.printDeviceLabel = [&](const std::string& text, const std::string& dataMatrix) {
        handed = {text, dataMatrix};
        return production::LabelResult::notPrinted(kNoPrinter);
    };
    fake.queue("SendReceive", 0, kWriteDone);
    const production::DeviceOutcome done = cycle.run(binding, view, hooks, Trigger::Button);
    EXPECT_EQ(fake.requests(), "0221000A0B0C0D;");
    EXPECT_EQ(view.text[Field::WriteResult], "Write Successful");
    EXPECT_TRUE(done.outcome.passed);
    EXPECT_TRUE(done.written);
    EXPECT_EQ(done.result, "");
    EXPECT_EQ(done.memory.status, production::MemoryResult::Status::Saved);
    EXPECT_EQ(handed, (std::vector<std::string>{"350mA", ""}));
    EXPECT_EQ(done.label.status, production::LabelResult::Status::NotPrinted);
    EXPECT_EQ(done.label.message, kNoPrinter);
    EXPECT_EQ(cycle.counters().total(), 0);

    // A tag that refuses the code: no label asked.
    handed.clear();
    fake.queue("SendReceive", 0, kBlockLocked);
    const production::DeviceOutcome refused = cycle.run(binding, view, hooks, Trigger::Button);
    EXPECT_FALSE(refused.outcome.passed);
    EXPECT_FALSE(refused.written);
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(refused.label.status, production::LabelResult::Status::NotAsked);
}
