#include <gtest/gtest.h>

#include "canned_answers.h"
#include "fake_reader.h"
#include "reader/tag_answer.h"
#include "reader/tag_read.h"
#include "recording_view.h"

using reader::Field;

namespace {

const config::IniFile kSettings = config::IniFile::fromText(
    "[ModelA]\n350mA=0A0B0C0D\n700mA=0A0B0C1E\nsame=0A0B0C1E\n"
    "[ModelB]\nlower=0a0b0c0d\n");

struct ReadCase {
    const char* name;
    std::int32_t result;
    const char* response;
    bool success;
};

class TagRead : public ::testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override {
        view.model = "ModelA";
        view.items = {"350mA", "700mA", "same"};
        view.text[Field::ReadCurrent] = "earlier";
    }
    void run() { reader::runTagRead(binding, kSettings, view); }

    FakeReader fake{FAKE_FULL};
    reader::ReaderBinding binding{FAKE_FULL};
    RecordingView view;
};

}  // namespace

TEST_P(TagRead, JudgesTheTagsAnswer) {
    const ReadCase& c = GetParam();
    fake.set("SendReceive", c.result, c.response);
    run();
    EXPECT_EQ(fake.lastRequest(), "022000");
    ASSERT_EQ(view.logLines.size(), 3u);
    EXPECT_EQ(view.logLines[0], "Read Button Click");
    EXPECT_EQ(view.logLines[1], "Read iRet=" + std::to_string(c.result));
    if (c.success) {
        EXPECT_EQ(view.text[Field::ReadResult], "Read Successful");
        EXPECT_EQ(view.colourOf(Field::ReadResult), reader::kGreen);
        EXPECT_EQ(view.text[Field::ReadCode], "0A0B0C0D");
        EXPECT_EQ(view.text[Field::ReadCurrent], "350mA");
        EXPECT_EQ(view.logLines[2],
                  std::string("Read block 0 (Request=022000),Response:") + c.response);
    } else {
        EXPECT_EQ(view.text[Field::ReadResult], "Read Fail");
        EXPECT_EQ(view.colourOf(Field::ReadResult), reader::kRed);
        EXPECT_EQ(view.text[Field::ReadCode], "");
        EXPECT_EQ(view.text[Field::ReadCurrent], "") << "no current beside an emptied code";
        EXPECT_EQ(view.logLines[2],
                  std::string("Error : Read block 0 (Request=022000) Fail:") + c.response);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TagRead,
    ::testing::Values(ReadCase{"good", 0, kRead0A0B0C0D, true},
                      ReadCase{"resultOnlyLogged", 5, kRead0A0B0C0D, true},
                      ReadCase{"tagError", 0, kNoSuchBlock, false},
                      ReadCase{"crcErrorStatus", 0, "8008000A0B0C0D3A4802", false},
                      ReadCase{"collisionStatus", 0, "8008000A0B0C0D3A4801", false},
                      ReadCase{"noTag", 0, kNoTag, false}, ReadCase{"empty", 0, "", false},
                      ReadCase{"shortAfter80", 0, "80040078", false},
                      ReadCase{"wrongLengthByte", 0, "8009000A0B0C0D3A4800", false},
                      ReadCase{"blockCutShort", 0, "8006000A0B3A4800", false},
                      ReadCase{"notHex", 0, "8008000A0B0CXX3A4800", false},
                      ReadCase{"otherResultCode", 0, "8108000A0B0C0D3A4800", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TagReadLibrary, MissingLibraryGivesTheTwoErrorLines) {
    reader::ReaderBinding missing("/nonexistent/libCR95HF.so");
    RecordingView view;
    reader::runTagRead(missing, kSettings, view);
    EXPECT_EQ(view.logLines,
              (std::vector<std::string>{"Read Button Click", "Read iRet=-1",
                                        "Error : Read block 0 (Request=022000) Fail:"}));
    EXPECT_EQ(view.text[Field::ReadResult], "Read Fail");
}

struct LookupCase {
    const char* name;
    const char* model;
    std::vector<std::string> items;
    const char* code;  // block content the tag answers with
    const char* current;
};

class TagReadLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(TagReadLookup, FindsTheCurrentOfTheShownModel) {
    const LookupCase& c = GetParam();
    FakeReader fake(FAKE_FULL);
    reader::ReaderBinding binding(FAKE_FULL);
    fake.set("SendReceive", 0, std::string("800800") + c.code + "000000");
    RecordingView view;
    view.model = c.model;
    view.items = c.items;
    view.text[Field::ReadCurrent] = "earlier";
    reader::runTagRead(binding, kSettings, view);
    EXPECT_EQ(view.text[Field::ReadCode], c.code);
    EXPECT_EQ(view.text[Field::ReadCurrent], c.current);
}

INSTANTIATE_TEST_SUITE_P(
    Lookup, TagReadLookup,
    ::testing::Values(
        LookupCase{
            "firstInListOrderWins", "ModelA", {"350mA", "same", "700mA"}, "0A0B0C1E", "same"},
        LookupCase{"letterCaseDiffers", "ModelB", {"lower"}, "0A0B0C0D", ""},
        LookupCase{"noModelChosen", "", {}, "0A0B0C0D", ""},
        LookupCase{"shownModelDecides", "ModelB", {"350mA"}, "0A0B0C0D", ""},
        LookupCase{"codeOfNoCurrent", "ModelA", {"350mA", "700mA"}, "01020304", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TagAnswer, DataBytesRequiredDependOnTheExchange) {
    EXPECT_TRUE(reader::isGoodTagAnswer(kWriteDone, 0));                      // a write's answer
    EXPECT_FALSE(reader::isGoodTagAnswer(kWriteDone, 4));                     // no block in it
    EXPECT_TRUE(reader::isGoodTagAnswer("800C000A0B0C0D01020304000000", 4));  // 8-byte block
}

TEST(TagReadLookupAfterFailure, MatchesOnlyACurrentWithAnEmptyCode) {
    FakeReader fake(FAKE_FULL);
    reader::ReaderBinding binding(FAKE_FULL);
    fake.set("SendReceive", 0, kNoTag);
    RecordingView view;
    view.model = "M";
    view.items = {"full", "blank"};
    reader::runTagRead(binding, config::IniFile::fromText("[M]\nfull=0A0B0C0D\nblank=\n"), view);
    EXPECT_EQ(view.text[Field::ReadCurrent], "blank");
}
