#include <gtest/gtest.h>

#include "fake_reader.h"
#include "reader/detection.h"
#include "recording_view.h"

using reader::Field;

namespace {

const std::vector<std::string> kSteps = {"GetDLLrev", "USBconnect", "USBhandlecheck",
                                         "getMCUrev", "Echo",       "Select"};

class Detection : public ::testing::Test {
protected:
    void SetUp() override {
        fake.set("GetDLLrev", 0, "DLL 1.0");
        fake.set("getMCUrev", 0, "MCU 2.1");
        fake.set("Echo", 0, "5500");
        fake.set("Select", 0, "0000");
    }
    void run(reader::ReaderBinding* target = nullptr) {
        reader::DetectionHooks hooks;
        reader::ReaderBinding* used = target ? target : &binding;
        hooks.binding = [&, used] { return closed ? nullptr : used; };
        hooks.processEvents = [&] {
            ++eventRuns;
            if (onEvents)
                onEvents();
        };
        hooks.sleep = [&](int ms) { sleeps.push_back(ms); };
        reader::runDetection(view, hooks);
    }
    std::string callsUpTo(std::size_t step) const {
        std::string calls;
        for (std::size_t i = 0; i < step; ++i)
            calls += kSteps[i] + ";";
        return calls;
    }

    FakeReader fake{FAKE_FULL};
    reader::ReaderBinding binding{FAKE_FULL};
    RecordingView view;
    int eventRuns = 0;
    bool closed = false;
    std::vector<int> sleeps;
    std::function<void()> onEvents;
};

const std::vector<std::string> kSuccessLog = {
    "Detect Button Click",
    "Get DLL version:DLL 1.0",
    "DEMO-CR95HF-A is connected and ready to be used:DLL 1.0",
    "DEMO-CR95HF-A is connected and USBhandle check OK.",
    "MCU version:MCU 2.1",
    "Echo command answer:5500",
    "ISO15693 protocol selected (Request=010D):0000"};

}  // namespace

TEST_F(Detection, FullRunSelectsIso15693AndTurnsGreen) {
    run();
    EXPECT_EQ(view.text[Field::Detect], "Detect Successful");
    EXPECT_EQ(view.colourOf(Field::Detect), reader::kGreen);
    EXPECT_EQ(view.logLines, kSuccessLog);
    EXPECT_EQ(fake.calls(), callsUpTo(6));
    EXPECT_EQ(fake.lastRequest(), "010D");
    EXPECT_EQ(eventRuns, 4);
    EXPECT_EQ(sleeps, std::vector<int>{500});
}

struct FailingStep {
    std::size_t step;  // 1 to 6
    std::int32_t result;
    const char* response;  // what the failing call leaves in the buffer
    const char* shown;
    const char* logged;
};

class DetectionFailure : public Detection, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(DetectionFailure, ShowsRedStopsAndLogs) {
    const FailingStep& p = GetParam();
    fake.set(kSteps[p.step - 1], p.result, p.response);
    run();
    EXPECT_EQ(view.text[Field::Detect], p.shown);
    EXPECT_EQ(view.colourOf(Field::Detect), reader::kRed);
    std::vector<std::string> expected(kSuccessLog.begin(), kSuccessLog.begin() + p.step);
    expected.push_back(p.logged);
    EXPECT_EQ(view.logLines, expected);
    EXPECT_EQ(fake.calls(), callsUpTo(p.step)) << "no operation after the failing one";
}

// -1 with an empty buffer is what a missing entry point looks like to the caller.
INSTANTIATE_TEST_SUITE_P(
    EachStep, DetectionFailure,
    ::testing::Values(
        FailingStep{1, 1, "v9", "DLL version Error : no communication with MCU:v9",
                    "Get DLL version Error."},
        FailingStep{1, -1, "",
                    "DLL version Error : no communication with MCU:", "Get DLL version Error."},
        FailingStep{2, 1, "", "Error : DEMO-CR95HF-A not ready to be used",
                    "Error : DEMO-CR95HF-A is not ready to be used."},
        FailingStep{2, -1, "", "Error : DEMO-CR95HF-A not ready to be used",
                    "Error : DEMO-CR95HF-A is not ready to be used."},
        FailingStep{3, 1, "", "Error : DEMO-CR95HF-A not connected (use CR95HFDLL_USBConnect)",
                    "Error : DEMO-CR95HF-A is not connected (use CR95HFDLL_USBConnect)"},
        FailingStep{3, -1, "", "Error : DEMO-CR95HF-A not connected (use CR95HFDLL_USBConnect)",
                    "Error : DEMO-CR95HF-A is not connected (use CR95HFDLL_USBConnect)"},
        FailingStep{4, 1, "E4", "Error : no communication with MCU:E4",
                    "Error : no communication with MCU:E4"},
        FailingStep{4, -1, "",
                    "Error : no communication with MCU:", "Error : no communication with MCU:"},
        FailingStep{5, 1, "E5", "No answer from MCU:E5", "No answer from MCU:E5"},
        FailingStep{5, -1, "", "No answer from MCU:", "No answer from MCU:"},
        FailingStep{6, 1, "8300", "Detect Fail",
                    "Error : ISO15693 protocol selected (Request=010D) Fail8300"},
        FailingStep{6, -1, "", "Detect Fail",
                    "Error : ISO15693 protocol selected (Request=010D) Fail"}));

TEST_F(Detection, StepsKeepThePreviousRunsColourUntilTheEnd) {
    fake.set("Select", 1, "8300");
    run();
    fake.set("Select", 0, "0000");
    view.detectHistory.clear();
    run();
    ASSERT_EQ(view.detectHistory.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(view.detectHistory[i].colour, reader::kRed) << view.detectHistory[i].text;
    }
    EXPECT_EQ(view.colourOf(Field::Detect), reader::kGreen);

    fake.set("USBhandlecheck", 1);
    view.detectHistory.clear();
    run();
    using Shown = RecordingView::Shown;
    EXPECT_EQ(
        view.detectHistory,
        (std::vector<Shown>{{"DLL version:DLL 1.0", reader::kGreen},
                            {"DEMO-CR95HF-A is connected and ready to be used", reader::kGreen},
                            {"Error : DEMO-CR95HF-A not connected (use CR95HFDLL_USBConnect)",
                             reader::kGreen}}));  // the text comes first, then the red
    EXPECT_EQ(view.colourOf(Field::Detect), reader::kRed);
}

TEST_F(Detection, WithoutLibraryFailsAtOnce) {
    reader::ReaderBinding missing("/nonexistent/libCR95HF.so");
    run(&missing);
    EXPECT_EQ(view.text[Field::Detect], "DLL version Error : no communication with MCU:");
    EXPECT_EQ(view.colourOf(Field::Detect), reader::kRed);
    EXPECT_EQ(view.logLines,
              (std::vector<std::string>{"Detect Button Click", "Get DLL version Error."}));
}

TEST_F(Detection, NestedRunCompletesAndTheOuterRunOverwritesAfterwards) {
    bool nested = false;
    onEvents = [&] {
        if (!nested) {
            nested = true;
            fake.set("Select", 1, "8300");
            run();  // a second press handled while the first lets events run
            fake.set("Select", 0, "0000");
        }
    };
    run();
    EXPECT_EQ(view.text[Field::Detect], "Detect Successful");
    EXPECT_EQ(view.colourOf(Field::Detect), reader::kGreen);
    // The outer run's step 1, then the whole nested run, then the outer run's rest.
    EXPECT_EQ(fake.calls(),
              "GetDLLrev;" + callsUpTo(6) + "USBconnect;USBhandlecheck;getMCUrev;Echo;Select;");
}

TEST_F(Detection, ClosingTheWindowDuringARunStopsItWithoutFurtherOutput) {
    onEvents = [&] {
        if (eventRuns == 2)
            closed = true;  // the operator closed the window
    };
    run();
    EXPECT_EQ(fake.calls(), "GetDLLrev;USBconnect;");
    EXPECT_EQ(view.text[Field::Detect], "DEMO-CR95HF-A is connected and ready to be used");
    EXPECT_EQ(view.logLines.size(), 3u);
}
