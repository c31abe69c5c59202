// What the result panel shows for each device and station state, and the label streak that
// pauses continuous mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "production/label_streak.h"
#include "production/result_view.h"

namespace {

// The process's time zone while it lives (TZ), then the one before.
class LocalZone {
public:
    explicit LocalZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
    }
    ~LocalZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace

namespace {

using production::DeviceOutcome;
using production::PanelState;

DeviceOutcome device(bool passed, const char* result, const char* detail) {
    DeviceOutcome d;
    d.outcome.passed = passed;
    d.outcome.model = "ModelA";
    d.outcome.current = "350mA";
    d.outcome.code = "0A0B0C0D";
    d.outcome.uid = "E004010012345678";
    d.result = result;
    d.detail = detail;
    return d;
}

TEST(ResultView, EachDeviceResultHasItsWordSymbolReasonAndColours) {
    const LocalZone zone("CET-1");  // the earlier pass shows on the operator's clock
    struct Case {
        DeviceOutcome device;
        PanelState state;
        const char* word;
        const char* symbol;
        const char* reason;
        std::uint32_t background;
    };
    DeviceOutcome recordLost = device(false, "", "");
    recordLost.recordError = true;
    const DeviceOutcome stopped = device(false, "", "");  // an error before any row
    const std::vector<Case> cases = {
        {device(true, "pass", ""), PanelState::Pass, "PASS", "\u2714", "", 0x0072B2},
        {device(true, "pass", "override"), PanelState::Pass, "PASS", "\u2714", "", 0x0072B2},
        {device(false, "fail", "write failed: 0103"), PanelState::Fail, "FAIL", "\u2718",
         "Tag not written", 0xD55E00},
        {device(false, "fail", "verify read 0A0B0C0E"), PanelState::Fail, "FAIL", "\u2718",
         "Verify read 0A0B0C0E, expected 0A0B0C0D", 0xD55E00},
        {device(false, "fail", "verify read failed: 0103"), PanelState::Fail, "FAIL", "\u2718",
         "Verify read failed", 0xD55E00},
        {device(false, "fail", "no tag"), PanelState::Fail, "FAIL", "\u2718",
         "No tag on the reader", 0xD55E00},
        {device(false, "fail", "collision"), PanelState::Fail, "FAIL", "\u2718",
         "More than one tag on the reader", 0xD55E00},
        {device(false, "fail", "code too long"), PanelState::Fail, "FAIL", "\u2718",
         "Code too long for the tag", 0xD55E00},
        {recordLost, PanelState::Fail, "FAIL", "\u2718", "Record not stored", 0xD55E00},
        {stopped, PanelState::Fail, "FAIL", "\u2718", "Tag not written", 0xD55E00},
        {device(false, "duplicate", "already written at 2026-12-15T09:00:00.000Z"),
         PanelState::Duplicate, "DUPLICATE", "\u26A0", "Already written at 2026-12-15 10:00:00 CET",
         0xF0E442},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.result + " / " + c.device.detail);
        const production::ResultView view = production::deviceView(c.device);
        EXPECT_EQ(view.state, c.state);
        EXPECT_EQ(view.word, c.word);
        EXPECT_EQ(view.symbol, c.symbol);
        EXPECT_EQ(view.reason, c.reason);
        EXPECT_EQ(view.background, c.background);
        EXPECT_EQ(view.device, "ModelA   350mA   UID E004010012345678");
        EXPECT_EQ(view.label, "");
    }
}

TEST(ResultView, StationStatesAndTheMissingLabelStayApartWithoutColour) {
    const auto waiting = production::stationView(production::StationCondition::WaitingForDevice);
    const auto lost = production::stationView(production::StationCondition::ReaderLost);
    const auto offline = production::stationView(production::StationCondition::RecordsOffline);
    EXPECT_EQ(waiting.word, "WAITING FOR DEVICE");
    EXPECT_EQ(lost.word, "READER LOST");
    EXPECT_EQ(offline.word, "RECORDS OFFLINE");
    EXPECT_TRUE(waiting.device.empty());

    // Every state differs from every other in its word, its symbol and its background.
    std::vector<production::ResultView> all = {waiting, lost, offline};
    for (const char* result : {"pass", "fail", "duplicate"}) {
        all.push_back(production::deviceView(device(result == std::string("pass"), result, "")));
    }
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_NE(all[i].foreground, all[i].background);
        for (size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_NE(all[i].word, all[j].word);
            EXPECT_NE(all[i].symbol, all[j].symbol);
            EXPECT_NE(all[i].background, all[j].background);
        }
    }

    DeviceOutcome unlabelled = device(true, "pass", "label not printed: no default printer is set");
    unlabelled.labelError = "no default printer is set";
    const auto view = production::deviceView(unlabelled);
    EXPECT_EQ(view.word, "PASS");
    EXPECT_EQ(view.label, "Label not printed: no default printer is set");
}

// A device's write told to the station, for each way a write ends: what the operator reads.
// A code that reached the tag is never shown as FAIL for the want of its row.
TEST(ResultView, DeviceEventsShowEachEndOfAWrite) {
    const LocalZone zone("CET-1");
    const auto unstored = [](DeviceOutcome d, const char* verdict, bool written) {
        d.recordError = true;
        d.verdict = verdict;
        d.written = written;
        return d;
    };
    DeviceOutcome written = device(true, "pass", "");
    written.written = written.verified = written.labelled = true;
    DeviceOutcome unlabelled = device(true, "pass", "label not printed: offline");
    unlabelled.written = true;
    unlabelled.labelError = "offline";
    DeviceOutcome verifyFailed = device(false, "fail", "verify read 0A0B0C0E");
    verifyFailed.written = true;
    struct Case {
        const char* name;
        DeviceOutcome device;
        const char* word;
        const char* reason;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"pass", written, "PASS", "", ""},
        {"pass without its label", unlabelled, "PASS", "", "Label not printed: offline"},
        {"written, verify failed", verifyFailed, "FAIL", "Verify read 0A0B0C0E, expected 0A0B0C0D",
         ""},
        {"written, its row refused", unstored(device(false, "", ""), "pass", true), "NOT RECORDED",
         "Record not stored", ""},
        {"stopped at the duplicate guard's question", unstored(device(false, "", ""), "", false),
         "FAIL", "Record not stored", ""},
        {"not written, its fail row refused",
         unstored(device(false, "", "write failed: 0103"), "fail", false), "FAIL",
         "Tag not written", ""},
        {"refused as a duplicate, its row refused",
         unstored(device(false, "", "already written at 2026-12-15T09:00:00.000Z"), "duplicate",
                  false),
         "DUPLICATE", "Already written at 2026-12-15 10:00:00 CET", ""},
    };
    for (const Case& c : cases) {
        for (const bool continuous : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (continuous ? ", continuous" : ", button"));
            production::StationState station(continuous ? production::station::Mode::Continuous
                                                        : production::station::Mode::Button);
            station.on(production::station::WriteStarted{"ModelA", "350mA"});
            for (const auto& event : production::deviceEvents(c.device, continuous)) {
                station.on(event);
            }
            const auto panel = station.panel();
            EXPECT_EQ(panel.word, c.word);
            EXPECT_EQ(panel.reason, c.reason);
            EXPECT_EQ(panel.label, c.label);
            EXPECT_EQ(panel.device, "ModelA   350mA   UID E004010012345678");
            EXPECT_EQ(panel.notice.empty(), !c.device.recordError);
        }
    }
}

// Each word has colours of its own, its text never in its background's colour.
TEST(ResultView, EveryToneHasColoursOfItsOwn) {
    using production::station::Tone;
    const std::vector<Tone> tones = {Tone::Waiting,    Tone::Writing,        Tone::Pass,
                                     Tone::Fail,       Tone::Duplicate,      Tone::NotRecorded,
                                     Tone::ReaderLost, Tone::RecordsOffline, Tone::PrinterNotReady};
    for (size_t i = 0; i < tones.size(); ++i) {
        const production::Colours colours = production::coloursFor(tones[i]);
        EXPECT_NE(colours.foreground, colours.background);
        for (size_t j = i + 1; j < tones.size(); ++j) {
            EXPECT_NE(colours.background, production::coloursFor(tones[j]).background)
                << i << " and " << j;
        }
    }
}

TEST(LabelStreak, PausesOnceAtTheThirdFailureInARowAndCountsAll) {
    production::LabelStreak streak;
    EXPECT_FALSE(streak.labelled("offline"));
    EXPECT_FALSE(streak.labelled(""));  // a label came out: the row starts again
    EXPECT_FALSE(streak.labelled("offline"));
    EXPECT_FALSE(streak.labelled("offline"));
    EXPECT_TRUE(streak.labelled("the printer \"P\" refused the label"));
    EXPECT_FALSE(streak.labelled("offline"));  // paused once, not at every device after
    EXPECT_EQ(streak.failures(), 5);
    EXPECT_NE(streak.pauseMessage().find("the printer \"P\" refused the label"), std::string::npos);
    streak.resume();
    EXPECT_FALSE(streak.labelled("offline"));
    EXPECT_FALSE(streak.labelled("offline"));
    EXPECT_TRUE(streak.labelled("offline"));
}

TEST(LabelStreak, ShortProblemKeepsTheCauseWithoutTheLabelText) {
    EXPECT_EQ(production::shortLabelProblem(
                  "No label was printed because no default printer is set. Label text: \"350mA\""),
              "no default printer is set");
    EXPECT_EQ(production::shortLabelProblem(
                  "No label was printed: the printer \"L\" refused the label (Destination \"L\" "
                  "is not accepting jobs). Label text: \"a. b\""),
              "the printer \"L\" refused the label (Destination \"L\" is not accepting jobs)");
    EXPECT_EQ(production::shortLabelProblem("Label text: \"x\""), "Label text: \"x\"");
    EXPECT_EQ(production::shortLabelProblem(""), "the printer refused the label");
}

}  // namespace
