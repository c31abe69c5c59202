#include <gtest/gtest.h>

#include "canned_answers.h"
#include "config/ini_file.h"
#include "fake_reader.h"
#include "reader/detection.h"
#include "reader/tag_exchange.h"
#include "reader/tag_read.h"
#include "reader/tag_write.h"
#include "recording_view.h"

// The sequences' results as values agree with what they showed and logged.
namespace {

struct Sequences : ::testing::Test {
    FakeReader fake{FAKE_FULL};
    reader::ReaderBinding binding{FAKE_FULL};
    RecordingView view;
};

}  // namespace

TEST_F(Sequences, DetectionOutcomeCarriesTheFailingStep) {
    reader::DetectionHooks hooks;
    hooks.binding = [&] { return &binding; };
    hooks.processEvents = [] {};
    hooks.sleep = [](int) {};
    fake.set("GetDLLrev", 0, "DLL 1.0");
    fake.set("getMCUrev", 0, "MCU");
    fake.set("Echo", 0, "5500");
    fake.set("Select", 0, "0000");
    reader::Outcome ok = reader::runDetection(view, hooks);
    EXPECT_TRUE(ok.passed);
    EXPECT_EQ(ok.status, "Detect Successful");
    EXPECT_EQ(ok.colour, reader::kGreen);
    EXPECT_EQ(ok.reason, "");

    fake.set("USBhandlecheck", 1);
    reader::Outcome failed = reader::runDetection(view, hooks);
    EXPECT_FALSE(failed.passed);
    EXPECT_EQ(failed.status, view.text[reader::Field::Detect]);
    EXPECT_EQ(failed.colour, reader::kRed);
    EXPECT_EQ(failed.reason, view.logLines.back());

    hooks.binding = [] { return nullptr; };
    EXPECT_FALSE(reader::runDetection(view, hooks).passed);
}

TEST_F(Sequences, ReadOutcomeCarriesCodeAndCurrent) {
    const auto settings = config::IniFile::fromText("[ModelA]\n350mA=0A0B0C0D\n");
    view.model = "ModelA";
    view.items = {"350mA"};
    fake.set("SendReceive", 0, kRead0A0B0C0D);
    reader::Outcome read = reader::runTagRead(binding, settings, view);
    EXPECT_TRUE(read.passed);
    EXPECT_EQ(read.code, "0A0B0C0D");
    EXPECT_EQ(read.current, "350mA");
    EXPECT_EQ(read.answer, kRead0A0B0C0D);

    fake.set("SendReceive", 0, kNoTag);
    read = reader::runTagRead(binding, settings, view);
    EXPECT_FALSE(read.passed);
    EXPECT_EQ(read.status, "Read Fail");
    EXPECT_EQ(read.reason, "Error : Read block 0 (Request=022000) Fail:8700");
    EXPECT_EQ(read.code, "");
}

TEST_F(Sequences, WriteOutcomeCarriesTheCodeSentAndWhyItFailed) {
    reader::WriteHooks hooks;
    hooks.select = hooks.remember = [](const std::string&, const std::string&) {};
    hooks.printLabel = [](const std::string&) {};
    view.model = "ModelA";
    view.current = "350mA";
    view.code = "0A0B0C0D";
    fake.set("SendReceive", 0, kWriteDone);
    reader::Outcome written = reader::runTagWrite(binding, view, hooks);
    EXPECT_TRUE(written.passed);
    EXPECT_EQ(written.code, "0A0B0C0D");
    EXPECT_EQ(written.current, "350mA");
    EXPECT_EQ(written.status, "Write Successful");

    fake.set("SendReceive", 0, kNoTag);
    written = reader::runTagWrite(binding, view, hooks);
    EXPECT_FALSE(written.passed);
    EXPECT_EQ(written.colour, reader::kRed);
    EXPECT_EQ(written.reason, "Error : Write block 0 (Request=0221000A0B0C0D) Fail:8700");
}

struct InventoryCase {
    const char* name;
    std::int32_t result;
    const char* response;
    reader::TagPresence presence;
    const char* uid;
};

class InventoryAnswer : public Sequences, public ::testing::WithParamInterface<InventoryCase> {};

TEST_P(InventoryAnswer, Judged) {
    const InventoryCase& c = GetParam();
    fake.set("SendReceive", c.result, c.response);
    const reader::Inventory found = reader::runInventory(binding);
    EXPECT_EQ(fake.lastRequest(), "260100");
    EXPECT_EQ(found.presence, c.presence);
    EXPECT_EQ(found.uid, c.uid);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, InventoryAnswer,
    ::testing::Values(
        // The UID comes least significant byte first on the air.
        InventoryCase{"found", 0, kInventoryFound, reader::TagPresence::Found, "E004010012345678"},
        InventoryCase{"noTag", 0, kNoTag, reader::TagPresence::None, ""},
        InventoryCase{"collision", 0, kInventoryCollision, reader::TagPresence::Collision, ""},
        InventoryCase{"crcError", 0, "800D000078563412000104E046BC02",
                      reader::TagPresence::Unreadable, ""},
        InventoryCase{"shortAnswer", 0, "8004000000", reader::TagPresence::Unreadable, ""},
        InventoryCase{"noProtocol", 0, "8300", reader::TagPresence::ReaderError, ""},
        InventoryCase{"unplugged", 1, "", reader::TagPresence::ReaderError, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TagAddress, AddressedRequestsCarryTheUidLeastSignificantByteFirst) {
    FakeReader fake{FAKE_FULL};
    reader::ReaderBinding binding{FAKE_FULL};
    fake.set("SendReceive", 0, kWriteDone);
    EXPECT_TRUE(reader::writeBlock0(binding, "0A0B0C0D", "E004010012345678").good);
    EXPECT_EQ(fake.lastRequest(), "222178563412000104E0000A0B0C0D");
    fake.set("SendReceive", 0, kRead0A0B0C0D);
    const reader::BlockExchange read = reader::readBlock0(binding, "E004010012345678");
    EXPECT_EQ(fake.lastRequest(), "222078563412000104E000");
    EXPECT_EQ(read.data, "0A0B0C0D");
}
