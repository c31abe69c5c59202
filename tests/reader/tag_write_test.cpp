#include <gtest/gtest.h>

#include <stdexcept>

#include "canned_answers.h"
#include "fake_reader.h"
#include "reader/tag_write.h"
#include "recording_view.h"

using reader::Field;

namespace {

class TagWrite : public ::testing::Test {
protected:
    void SetUp() override {
        view.model = "ModelA";
        view.current = "350mA";
        view.code = "0A0B0C0D";
        hooks.select = [&](const std::string& m, const std::string& c) {
            events.push_back("select " + m + "=" + c);
        };
        hooks.remember = [&](const std::string& m, const std::string& c) {
            events.push_back("remember " + m + "=" + c);
            if (saveFails)
                throw std::runtime_error("Cannot create file memory.txt");
        };
        hooks.printLabel = [&](const std::string& text) { events.push_back("print " + text); };
    }
    void run(reader::ReaderBinding& target) { reader::runTagWrite(target, view, hooks); }
    void run() { run(binding); }

    FakeReader fake{FAKE_FULL};
    reader::ReaderBinding binding{FAKE_FULL};
    RecordingView view;
    reader::WriteHooks hooks;
    std::vector<std::string> events;
    bool saveFails = false;
};

struct WriteCase {
    const char* name;
    std::int32_t result;
    const char* response;
    bool success;
};

class TagWriteAnswer : public TagWrite, public ::testing::WithParamInterface<WriteCase> {};

}  // namespace

TEST_P(TagWriteAnswer, OnlyAConfirmedWritePrintsALabel) {
    const WriteCase& c = GetParam();
    fake.set("SendReceive", c.result, c.response);
    run();
    EXPECT_EQ(fake.lastRequest(), "0221000A0B0C0D");
    std::vector<std::string> log = {"Write Button Click",
                                    "Write Button clicked,SelectModule=ModelA,Current=350mA",
                                    "Write iRet=" + std::to_string(c.result)};
    std::vector<std::string> expectedEvents = {"select ModelA=350mA", "remember ModelA=350mA"};
    if (c.success) {
        EXPECT_EQ(view.text[Field::WriteResult], "Write Successful");
        EXPECT_EQ(view.colourOf(Field::WriteResult), reader::kGreen);
        log.push_back(std::string("Write block 0 (Request=0221000A0B0C0D),Response:") + c.response);
        expectedEvents.push_back("print 350mA");  // the current's name, not the code
    } else {
        EXPECT_EQ(view.text[Field::WriteResult], "Write Fail");
        EXPECT_EQ(view.colourOf(Field::WriteResult), reader::kRed);
        log.push_back(std::string("Error : Write block 0 (Request=0221000A0B0C0D) Fail:") +
                      c.response);
    }
    EXPECT_EQ(view.logLines, log);
    EXPECT_EQ(events, expectedEvents);
}

INSTANTIATE_TEST_SUITE_P(Answers, TagWriteAnswer,
                         ::testing::Values(WriteCase{"good", 0, kWriteDone, true},
                                           WriteCase{"resultOnlyLogged", 3, kWriteDone, true},
                                           WriteCase{"tagErrorFlag", 0, kBlockLocked, false},
                                           WriteCase{"crcError", 0, "80040078F002", false},
                                           WriteCase{"noTag", 0, kNoTag, false},
                                           WriteCase{"empty", 0, "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TagWrite, MissingLibraryFailsAfterRememberingTheSelection) {
    reader::ReaderBinding missing("/nonexistent/libCR95HF.so");
    run(missing);
    EXPECT_EQ(view.logLines[2], "Write iRet=-1");
    EXPECT_EQ(view.logLines[3], "Error : Write block 0 (Request=0221000A0B0C0D) Fail:");
    EXPECT_EQ(events, (std::vector<std::string>{"select ModelA=350mA", "remember ModelA=350mA"}));
}

TEST_F(TagWrite, FailedSaveEndsTheWriteBeforeAnythingIsSent) {
    saveFails = true;
    EXPECT_THROW(run(), std::runtime_error);
    EXPECT_EQ(fake.calls(), "");
    EXPECT_EQ(view.text.count(Field::WriteResult), 0u);
    EXPECT_EQ(view.logLines.size(), 2u);
}

TEST_F(TagWrite, CodeFieldIsSentUnchangedWithinTheBuffer) {
    fake.set("SendReceive", 0, kWriteDone);
    for (const std::string& code :
         {std::string(), std::string("NOT MATCHED"), std::string(43, 'F')}) {
        view.code = code;
        run();
        EXPECT_EQ(fake.lastRequest(), "022100" + code);
    }
}

TEST_F(TagWrite, TooLongCodeIsRefusedAndNothingSent) {
    view.code = std::string(44, 'F');
    run();
    EXPECT_EQ(fake.calls(), "");
    EXPECT_EQ(view.text[Field::WriteResult], "Write Fail");
    EXPECT_EQ(view.colourOf(Field::WriteResult), reader::kRed);
    EXPECT_NE(view.logLines.back().find("code too long"), std::string::npos);
    EXPECT_EQ(events.size(), 2u) << "remembered, but no label";
}

TEST_F(TagWrite, NoCurrentChosenPrintsABlankLabel) {
    view.current = "";
    fake.set("SendReceive", 0, kWriteDone);
    run();
    EXPECT_EQ(events, (std::vector<std::string>{"select ModelA=", "remember ModelA=", "print "}));
}
