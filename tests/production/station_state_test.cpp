// The station's state machine as a table of event sequences: what the panel and the band say
// after each, and in the middle where it matters. Every row is also checked after each of its
// events against what must always hold (the panel tells the truth about the reader).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "production/station_state.h"

namespace {

using production::StationState;
using namespace production::station;

constexpr const char* kReaderLostNotice =
    "READER LOST: Check the reader's cable, then Detect Product";
constexpr const char* kRecordsOfflineNotice =
    "RECORDS OFFLINE: Devices wait until a record can be stored";
constexpr const char* kPrinterNotice = "PRINTER NOT READY: Check the label printer, then click OK";

// What a row expects of the panel; fields left out are not checked.
struct Seen {
    std::string word;
    std::optional<std::string> reason = std::nullopt;
    std::optional<std::string> device = std::nullopt;
    std::optional<std::string> label = std::nullopt;
    std::optional<std::string> notice = std::nullopt;
    std::optional<std::string> band = std::nullopt;
    std::optional<std::string> uid = std::nullopt;
    std::optional<Handling> handling = std::nullopt;
};

// One step of a row: an event, or a look at the panel in the middle.
using Step = std::variant<Event, Seen>;
using Steps = std::vector<Step>;

Steps then(Steps first, const Steps& next) {
    first.insert(first.end(), next.begin(), next.end());
    return first;
}

const WriteStarted kStart{"ModelA", "350mA"};

// Continuous mode's device that passes, label printed, row stored.
Steps passed(const std::string& uid) {
    return {DeviceFound{uid}, kStart, Written{}, Verified{}, LabelPrinted{}, Recorded{}};
}

void expectSeen(const Panel& panel, const Seen& seen) {
    EXPECT_EQ(panel.word, seen.word);
    if (seen.reason) {
        EXPECT_EQ(panel.reason, *seen.reason);
    }
    if (seen.device) {
        EXPECT_EQ(panel.device, *seen.device);
    }
    if (seen.label) {
        EXPECT_EQ(panel.label, *seen.label);
    }
    if (seen.notice) {
        EXPECT_EQ(panel.notice, *seen.notice);
    }
    if (seen.band) {
        EXPECT_EQ(panel.band, *seen.band);
    }
    if (seen.uid) {
        EXPECT_EQ(panel.uid, *seen.uid);
    }
    if (seen.handling) {
        EXPECT_EQ(panel.handling, *seen.handling);
    }
}

bool isConditionWord(const std::string& word) {
    return word == "READER LOST" || word == "RECORDS OFFLINE" || word == "PRINTER NOT READY";
}

// What holds in every state: each is a way today's window lied to the operator.
void expectTruthful(const State& state, const Panel& panel) {
    const bool somethingOnReader = state.device.phase != Phase::None || !state.unreadable.empty();
    const bool lineStopped = state.readerLost || state.recordsAway || state.printerPaused;
    EXPECT_EQ(panel.showsDevice, somethingOnReader);
    if (panel.word == "WAITING FOR DEVICE") {
        EXPECT_FALSE(somethingOnReader);
        EXPECT_FALSE(lineStopped);
    }
    if (!panel.showsDevice) {
        // Nothing of a device that is gone stays beside the station's word.
        EXPECT_EQ(panel.device, "");
        EXPECT_EQ(panel.label, "");
        EXPECT_EQ(panel.uid, "");
        EXPECT_EQ(panel.handling, Handling::None);
    }
    // The band's UID is the device's shown, never one that went before.
    EXPECT_TRUE(panel.uid.empty() || panel.uid == state.device.uid);
    if (!state.unreadable.empty()) {
        EXPECT_EQ(panel.uid, "");
    }
    if (panel.word == "PASS") {
        EXPECT_EQ(state.device.phase, Phase::Passed);
        EXPECT_FALSE(state.printerPaused);
    }
    EXPECT_EQ(panel.band == "Writing", panel.word == "WRITING");
    if (panel.band == "Lift the device") {
        EXPECT_TRUE(panel.showsDevice);
        EXPECT_FALSE(isConditionWord(panel.word));
    }
    // The line's most pressing condition is always on the panel, as its word or beside it.
    if (state.readerLost) {
        EXPECT_TRUE(panel.word == "READER LOST" || panel.notice == kReaderLostNotice);
    } else if (state.recordsAway) {
        EXPECT_TRUE(panel.word == "RECORDS OFFLINE" || panel.notice == kRecordsOfflineNotice);
    } else if (state.printerPaused) {
        EXPECT_TRUE(panel.word == "PRINTER NOT READY" || panel.notice == kPrinterNotice);
    }
}

struct Row {
    const char* name;
    Steps steps;
    Seen end;
    Mode mode = Mode::Continuous;
};

TEST(StationState, EventSequences) {
    const std::vector<Row> rows = {
        {"a device passes: WRITING while written, PASS once recorded, WAITING once lifted",
         {DeviceFound{"A"},
          Seen{.word = "WRITING",
               .device = "UID A",
               .band = "Writing",
               .uid = "A",
               .handling = Handling::Leave},
          kStart, Written{}, Verified{}, LabelPrinted{},
          Seen{.word = "WRITING", .device = "ModelA   350mA   UID A"},  // no row yet
          Recorded{},
          Seen{.word = "PASS",
               .reason = "",
               .device = "ModelA   350mA   UID A",
               .label = "",
               .band = "Lift the device",
               .uid = "A",
               .handling = Handling::Lift},
          DeviceLifted{}},
         {.word = "WAITING FOR DEVICE",
          .reason = "Lay the next device on the reader",
          .device = "",
          .band = "Waiting for a device",
          .uid = "",
          .handling = Handling::None}},

        {"a device held back (its work order complete): FAIL with the reason, lifted as it came",
         then(passed("A"), {DeviceFound{"B"}, kStart,
                            WriteFailed{"Order WO-1 is complete (1 of 1 done)", true}}),
         {.word = "FAIL",
          .reason = "Order WO-1 is complete (1 of 1 done)",
          .handling = Handling::Lift}},

        {"the next device found: the previous PASS gives way to WRITING",
         then(passed("A"),
              {DeviceFound{"B"}, Seen{.word = "WRITING", .device = "UID B", .uid = "B"}, kStart,
               WriteFailed{"Tag not written"}}),
         {.word = "FAIL",
          .reason = "Tag not written",
          .device = "ModelA   350mA   UID B",
          .uid = "B",
          .handling = Handling::SetAside}},

        {"reader lost after a pass, detected with the device still on: its PASS, lift it",
         then(passed("A"),
              {ReaderLost{},
               Seen{.word = "PASS", .notice = kReaderLostNotice, .band = "Reader not ready"},
               ReaderDetected{}, DeviceFound{"A"}}),  // the looks see it again: nothing new
         {.word = "PASS",
          .device = "ModelA   350mA   UID A",
          .notice = "",
          .band = "Lift the device",
          .uid = "A",
          .handling = Handling::Lift}},

        {"reader lost with an empty reader, detected: waiting again",
         {ReaderLost{},
          Seen{.word = "READER LOST",
               .reason = "Check the reader's cable, then Detect Product",
               .device = "",
               .band = "Reader not ready"},
          ReaderDetected{}},
         {.word = "WAITING FOR DEVICE", .band = "Waiting for a device"}},

        {"reader unplugged during the write: the fail row's FAIL stays, READER LOST beside it",
         {DeviceFound{"A"}, kStart, WriteFailed{"Tag not written"}, Recorded{}, ReaderLost{},
          Seen{.word = "FAIL",
               .reason = "Tag not written",
               .device = "ModelA   350mA   UID A",
               .notice = kReaderLostNotice,
               .band = "Reader not ready",
               .uid = "A",
               .handling = Handling::SetAside},
          ReaderDetected{},
          Seen{
              .word = "FAIL", .reason = "Tag not written", .notice = "", .band = "Lift the device"},
          DeviceLifted{}},
         {.word = "WAITING FOR DEVICE", .band = "Waiting for a device"}},

        {"reader lost while the write runs: WRITING until its verdict, then the verdict",
         {DeviceFound{"A"}, kStart, ReaderLost{},
          Seen{.word = "WRITING", .notice = kReaderLostNotice, .band = "Writing"},
          WriteFailed{"Tag not written"}},
         {.word = "FAIL",
          .reason = "Tag not written",
          .notice = kReaderLostNotice,
          .band = "Reader not ready",
          .uid = "A"}},

        {"store back while a written, unrecorded device lies there: NOT RECORDED until lifted",
         {DeviceFound{"A"}, kStart, Written{}, Verified{}, LabelPrinted{}, RecordFailed{},
          Seen{.word = "NOT RECORDED",
               .reason = "Record not stored",
               .device = "ModelA   350mA   UID A",
               .notice = kRecordsOfflineNotice,
               .band = "Records not ready",
               .uid = "A",
               .handling = Handling::KeepForRecord},
          StoreBack{},
          Seen{.word = "NOT RECORDED",
               .reason = "Record not stored",
               .notice = "",
               .band = "Lift the device",
               .uid = "A",
               .handling = Handling::KeepForRecord},
          ReaderLost{}, ReaderDetected{},  // a detection does not forget it either
          Seen{.word = "NOT RECORDED"}, DeviceLifted{}},
         {.word = "WAITING FOR DEVICE"}},

        {"a written device recorded after all: PASS",
         {DeviceFound{"A"}, kStart, Written{}, RecordFailed{}, StoreBack{}, Recorded{}},
         {.word = "PASS", .notice = "", .uid = "A", .handling = Handling::Lift}},

        {"the store fails before the code is sent: FAIL, record not stored",
         {DeviceFound{"A"}, kStart, RecordFailed{}},
         {.word = "FAIL",
          .reason = "Record not stored",
          .notice = kRecordsOfflineNotice,
          .band = "Records not ready",
          .handling = Handling::SetAside}},

        {"a failed device whose row is not stored keeps why it failed",
         {DeviceFound{"A"}, kStart, Written{}, WriteFailed{"Verify read failed"}, RecordFailed{}},
         {.word = "FAIL", .reason = "Verify read failed", .notice = kRecordsOfflineNotice}},

        {"store away with an empty reader; a device laid waits under RECORDS OFFLINE",
         {StoreAway{}, Seen{.word = "RECORDS OFFLINE", .device = "", .band = "Records not ready"},
          DeviceFound{"B"},
          Seen{.word = "RECORDS OFFLINE",
               .reason = "Devices wait until a record can be stored",
               .device = "UID B",
               .band = "Records not ready",
               .uid = "B",
               .handling = Handling::Leave},
          StoreBack{}},
         {.word = "WRITING", .device = "UID B", .band = "Writing", .uid = "B"}},

        {"an unreadable tag laid after a pass: FAIL with its reason, not the PASS",
         then(passed("A"), {DeviceUnreadable{"Tag did not answer"}}),
         {.word = "FAIL",
          .reason = "Tag did not answer",
          .device = "",
          .band = "Lift the device",
          .uid = "",
          .handling = Handling::SetAside}},

        {"a slow swap: lifted, read badly, then read: the new device is written",
         then(passed("A"), {DeviceLifted{}, Seen{.word = "WAITING FOR DEVICE"},
                            DeviceUnreadable{"Tag did not answer"}, Seen{.word = "FAIL", .uid = ""},
                            DeviceFound{"B"}, Seen{.word = "WRITING", .uid = "B"}, kStart,
                            Written{}, Recorded{}}),
         {.word = "PASS", .device = "ModelA   350mA   UID B", .uid = "B"}},

        {"a bad read over a device that stays: its own result comes back, no endless WRITING",
         then(passed("A"), {DeviceUnreadable{"Tag did not answer"}, DeviceFound{"A"}}),
         {.word = "PASS", .device = "ModelA   350mA   UID A", .uid = "A"}},

        {"a bad read, then the reader empty: waiting",
         {DeviceUnreadable{"Tag did not answer"}, DeviceLifted{}},
         {.word = "WAITING FOR DEVICE", .band = "Waiting for a device"}},

        {"a collision after a pass: FAIL without the previous device's UID",
         then(passed("A"), {DeviceUnreadable{"More than one tag on the reader"}}),
         {.word = "FAIL", .reason = "More than one tag on the reader", .device = "", .uid = ""}},

        {"a collision met by the write itself: FAIL with the selection, no UID",
         then(passed("A"), {kStart, WriteFailed{"More than one tag on the reader"}, Recorded{}}),
         {.word = "FAIL",
          .reason = "More than one tag on the reader",
          .device = "ModelA   350mA",
          .uid = ""}},

        {"after a FAIL is lifted nothing of it stays beside WAITING",
         {DeviceFound{"A"}, kStart, WriteFailed{"Tag not written"}, Recorded{}, DeviceLifted{}},
         {.word = "WAITING FOR DEVICE",
          .reason = "Lay the next device on the reader",
          .device = "",
          .label = "",
          .notice = "",
          .uid = "",
          .handling = Handling::None}},

        {"printer paused: the third unlabelled PASS is not shown as PASS until the OK",
         {DeviceFound{"A"}, kStart, Written{}, LabelFailed{"no default printer is set"}, Recorded{},
          Seen{.word = "PASS",
               .label = "Label not printed: no default printer is set",
               .handling = Handling::LiftAndLabel},
          PrinterPaused{},
          Seen{.word = "PRINTER NOT READY",
               .reason = "Device passed. Check the label printer, then click OK",
               .device = "ModelA   350mA   UID A",
               .label = "Label not printed: no default printer is set",
               .band = "Printer not ready",
               .uid = "A",
               .handling = Handling::LiftAndLabel},
          ReaderLost{}, ReaderDetected{},  // a detection leaves the line paused
          Seen{.word = "PRINTER NOT READY", .band = "Printer not ready"}, OperatorOk{}},
         {.word = "PASS",
          .label = "Label not printed: no default printer is set",
          .notice = "",
          .band = "Lift the device"}},

        {"printer paused and the device lifted: the pause alone",
         then(passed("A"), {PrinterPaused{}, DeviceLifted{}}),
         {.word = "PRINTER NOT READY",
          .reason = "Check the label printer, then click OK",
          .device = "",
          .band = "Printer not ready"}},

        {"a duplicate stays DUPLICATE with its time until lifted",
         {DeviceFound{"A"}, kStart, Duplicate{"Already written at 2026-12-15T09:00:00.000Z"},
          Recorded{}, ReaderLost{}, ReaderDetected{}},
         {.word = "DUPLICATE",
          .reason = "Already written at 2026-12-15T09:00:00.000Z",
          .band = "Lift the device",
          .uid = "A",
          .handling = Handling::Lift}},

        {"looks that arrive while a write runs do not touch its device",
         {DeviceFound{"A"}, kStart, DeviceLifted{}, DeviceFound{"B"},
          DeviceUnreadable{"Tag did not answer"}, Seen{.word = "WRITING", .uid = "A"}, Written{},
          Recorded{}},
         {.word = "PASS", .uid = "A"}},

        {"conditions at once: the reader's first, the next beside it, the printer's last",
         {StoreAway{}, PrinterPaused{}, ReaderLost{},
          Seen{.word = "READER LOST", .notice = kRecordsOfflineNotice, .band = "Reader not ready"},
          ReaderDetected{},
          Seen{.word = "RECORDS OFFLINE", .notice = kPrinterNotice, .band = "Records not ready"},
          StoreBack{},
          Seen{.word = "PRINTER NOT READY",
               .reason = "Check the label printer, then click OK",
               .notice = "",
               .band = "Printer not ready"},
          OperatorOk{}},
         {.word = "WAITING FOR DEVICE"}},

        {"button: WRITING, the UID learned on the way, PASS until the next click's write",
         {kStart, Seen{.word = "WRITING", .device = "ModelA   350mA", .uid = ""}, DeviceFound{"A"},
          Written{}, Recorded{},
          Seen{.word = "PASS",
               .device = "ModelA   350mA   UID A",
               .band = "Waiting for a device",
               .uid = "A"},
          kStart, Seen{.word = "WRITING", .uid = ""}, WriteFailed{"Tag not written"}},
         {.word = "FAIL", .reason = "Tag not written", .band = "Waiting for a device"},
         Mode::Button},

        {"button: a label that fails after the row marks the PASS",
         {kStart, DeviceFound{"A"}, Written{}, Recorded{}, LabelFailed{"offline"}},
         {.word = "PASS",
          .label = "Label not printed: offline",
          .handling = Handling::LiftAndLabel},
         Mode::Button},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StationState station(row.mode);
        int position = 0;
        for (const Step& step : row.steps) {
            ++position;
            SCOPED_TRACE("step " + std::to_string(position));
            if (const Event* event = std::get_if<Event>(&step)) {
                station.on(*event);
                expectTruthful(station.state(), station.panel());
            } else {
                expectSeen(station.panel(), std::get<Seen>(step));
            }
        }
        SCOPED_TRACE("at the end");
        expectSeen(station.panel(), row.end);
    }
}

// Every state the events can reach, from both modes, each found once.
std::vector<State> reachableStates(const std::vector<Event>& events) {
    std::vector<State> found = {StationState(Mode::Continuous).state(),
                                StationState(Mode::Button).state()};
    for (std::size_t next = 0; next < found.size(); ++next) {
        for (const Event& event : events) {
            State after = production::station::next(found[next], event);
            if (std::find(found.begin(), found.end(), after) == found.end()) {
                found.push_back(std::move(after));
            }
        }
    }
    return found;
}

TEST(StationState, EveryReachableStateIsTruthfulKeepsItsDeviceAndHasAWayOut) {
    const std::vector<Event> lineEvents = {PrinterPaused{},  OperatorOk{}, ReaderLost{},
                                           ReaderDetected{}, StoreAway{},  StoreBack{}};
    std::vector<Event> events = {DeviceFound{"A"},
                                 DeviceFound{"B"},
                                 DeviceUnreadable{"More than one tag on the reader"},
                                 DeviceLifted{},
                                 kStart,
                                 Written{},
                                 Verified{},
                                 WriteFailed{"Tag not written"},
                                 Duplicate{"Already written"},
                                 Recorded{},
                                 RecordFailed{},
                                 LabelPrinted{},
                                 LabelFailed{"offline"}};
    events.insert(events.end(), lineEvents.begin(), lineEvents.end());
    const std::vector<State> states = reachableStates(events);
    ASSERT_GT(states.size(), 100u);

    for (const State& state : states) {
        const Panel panel = panelFor(state);
        SCOPED_TRACE(panel.word + " / " + panel.device + " / " + panel.notice);
        expectTruthful(state, panel);

        // A device's result stays through anything the line does.
        for (const Event& event : lineEvents) {
            const State after = next(state, event);
            EXPECT_EQ(after.device, state.device);
            EXPECT_EQ(panelFor(after).device, panel.device);
            EXPECT_EQ(panelFor(after).showsDevice, panel.showsDevice);
        }

        // No state keeps the station for ever: a write's end, the line back, a lift.
        State recovered = state;
        for (const Event& event :
             std::vector<Event>{WriteFailed{"Tag not written"}, ReaderDetected{}, StoreBack{},
                                OperatorOk{}, DeviceLifted{}}) {
            recovered = next(recovered, event);
        }
        EXPECT_EQ(panelFor(recovered).word, "WAITING FOR DEVICE");
    }
}

// Today's words keep their symbols and reasons; each word has a symbol and a colour of its own.
TEST(StationState, EachWordHasItsOwnSymbolAndTone) {
    const auto with = [](Phase phase, auto&&... change) {
        State state;
        state.device.phase = phase;
        state.device.uid = "A";
        (change(state), ...);
        return panelFor(state);
    };
    const auto readerLost = [](State& s) { s.readerLost = true; };
    const auto recordsAway = [](State& s) { s.recordsAway = true; };
    const auto printerPaused = [](State& s) { s.printerPaused = true; };
    struct Expected {
        Panel panel;
        const char* word;
        const char* symbol;
        Tone tone;
    };
    const std::vector<Expected> looks = {
        {with(Phase::None), "WAITING FOR DEVICE", "\u2026", Tone::Waiting},
        {with(Phase::Writing), "WRITING", "\u270E", Tone::Writing},
        {with(Phase::Passed), "PASS", "\u2714", Tone::Pass},
        {with(Phase::Failed), "FAIL", "\u2718", Tone::Fail},
        {with(Phase::Duplicate), "DUPLICATE", "\u26A0", Tone::Duplicate},
        {with(Phase::NotRecorded), "NOT RECORDED", "\u2610", Tone::NotRecorded},
        {with(Phase::None, readerLost), "READER LOST", "\u2298", Tone::ReaderLost},
        {with(Phase::None, recordsAway), "RECORDS OFFLINE", "\u26C1", Tone::RecordsOffline},
        {with(Phase::None, printerPaused), "PRINTER NOT READY", "\u2759\u2759",
         Tone::PrinterNotReady},
    };
    for (std::size_t i = 0; i < looks.size(); ++i) {
        SCOPED_TRACE(looks[i].word);
        EXPECT_EQ(looks[i].panel.word, looks[i].word);
        EXPECT_EQ(looks[i].panel.symbol, looks[i].symbol);
        EXPECT_EQ(looks[i].panel.tone, looks[i].tone);
        for (std::size_t j = i + 1; j < looks.size(); ++j) {
            EXPECT_NE(looks[i].panel.symbol, looks[j].panel.symbol);
            EXPECT_NE(looks[i].panel.tone, looks[j].panel.tone);
        }
    }
    EXPECT_EQ(with(Phase::None, recordsAway).reason, "Devices wait until a record can be stored");
}

}  // namespace
