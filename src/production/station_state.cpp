#include "production/station_state.h"

#include <utility>
#include <vector>

#include "platform/text.h"

namespace production {
namespace station {
namespace {

// The word, symbol and reason of each panel; those that existed before this machine keep the
// words of result_view.cpp, which the operators know.
struct Look {
    const char* word;
    const char* symbol;
    const char* reason;
    Tone tone;
};

constexpr Look kWaiting{"WAITING FOR DEVICE", "\u2026", "Lay the next device on the reader",
                        Tone::Waiting};
constexpr Look kWriting{"WRITING", "\u270E", "Leave the device on the reader", Tone::Writing};
constexpr Look kPass{"PASS", "\u2714", "", Tone::Pass};
constexpr Look kFail{"FAIL", "\u2718", "", Tone::Fail};
constexpr Look kDuplicate{"DUPLICATE", "\u26A0", "", Tone::Duplicate};
constexpr const char* kRecordNotStored = "Record not stored";
constexpr Look kNotRecorded{"NOT RECORDED", "\u2610", kRecordNotStored, Tone::NotRecorded};
constexpr Look kReaderLost{"READER LOST", "\u2298", "Check the reader's cable, then Detect Product",
                           Tone::ReaderLost};
constexpr Look kRecordsOffline{"RECORDS OFFLINE", "\u26C1",
                               "Devices wait until a record can be stored", Tone::RecordsOffline};
constexpr Look kPrinterNotReady{"PRINTER NOT READY", "\u2759\u2759",
                                "Check the label printer, then click OK", Tone::PrinterNotReady};
constexpr const char* kPassedButPaused = "Device passed. Check the label printer, then click OK";

// A line condition: its panel look and its band text.
struct Condition {
    const Look* look;
    const char* band;
};

// The conditions that hold, the one that matters most first: without the reader nothing goes,
// without the store no device can pass, the printer only holds the labels.
std::vector<Condition> conditions(const State& state) {
    std::vector<Condition> held;
    if (state.readerLost) {
        held.push_back({&kReaderLost, "Reader not ready"});
    }
    if (state.recordsAway) {
        held.push_back({&kRecordsOffline, "Records not ready"});
    }
    if (state.printerPaused) {
        held.push_back({&kPrinterNotReady, "Printer not ready"});
    }
    return held;
}

std::string deviceLine(const Device& device) {
    std::string line;
    // The model and current as the file's bytes: shown as the operator reads them.
    for (const std::string& part :
         {platform::shownText(device.model), platform::shownText(device.current),
          device.uid.empty() ? "" : "UID " + device.uid}) {
        if (!part.empty()) {
            line += (line.empty() ? "" : "   ") + part;
        }
    }
    return line;
}

void show(Panel& panel, const Look& look) {
    panel.word = look.word;
    panel.symbol = look.symbol;
    panel.reason = look.reason;
    panel.tone = look.tone;
}

bool writeRuns(const Device& device) {
    return device.phase == Phase::Writing || device.phase == Phase::Written;
}

}  // namespace

std::string symbolFor(Tone tone) {
    for (const Look* look : {&kWaiting, &kWriting, &kPass, &kFail, &kDuplicate, &kNotRecorded,
                             &kReaderLost, &kRecordsOffline, &kPrinterNotReady}) {
        if (look->tone == tone) {
            return look->symbol;
        }
    }
    return {};
}

Panel panelFor(const State& state) {
    Panel panel;
    const std::vector<Condition> held = conditions(state);
    const Device& device = state.device;
    const Look* conditionShown = nullptr;  // the condition that took the word, if one did
    const auto showCondition = [&](const Look& look) {
        show(panel, look);
        conditionShown = &look;
    };

    if (!state.unreadable.empty()) {
        show(panel, kFail);
        panel.reason = state.unreadable;
        panel.handling = Handling::SetAside;
        panel.showsDevice = true;
    } else if (device.phase == Phase::None) {
        if (held.empty()) {
            show(panel, kWaiting);
        } else {
            showCondition(*held.front().look);
        }
    } else {
        panel.showsDevice = true;
        panel.device = deviceLine(device);
        panel.uid = device.uid;
        if (!device.labelProblem.empty()) {
            panel.label = "Label not printed: " + device.labelProblem;
        }
        switch (device.phase) {
            case Phase::None:
                break;
            case Phase::Laid:
                // Not yet written: the line writes it now, or it waits for the line.
                if (held.empty()) {
                    show(panel, kWriting);
                } else {
                    showCondition(*held.front().look);
                }
                panel.handling = Handling::Leave;
                break;
            case Phase::Writing:
            case Phase::Written:
                show(panel, kWriting);
                panel.handling = Handling::Leave;
                break;
            case Phase::Passed:
                if (state.printerPaused) {
                    showCondition(kPrinterNotReady);
                    panel.reason = kPassedButPaused;
                } else {
                    show(panel, kPass);
                }
                panel.handling =
                    device.labelProblem.empty() ? Handling::Lift : Handling::LiftAndLabel;
                break;
            case Phase::Failed:
                show(panel, kFail);
                panel.reason = device.reason;
                // A device held back (its work order complete) is a good one, not a reject.
                panel.handling = device.untouched ? Handling::Lift : Handling::SetAside;
                break;
            case Phase::Duplicate:
                show(panel, kDuplicate);
                panel.reason = device.reason;
                panel.handling = Handling::Lift;
                break;
            case Phase::NotRecorded:
                show(panel, kNotRecorded);
                panel.handling = Handling::KeepForRecord;
                break;
        }
    }
    for (const Condition& condition : held) {
        if (condition.look != conditionShown) {
            panel.notice = std::string(condition.look->word) + ": " + condition.look->reason;
            panel.noticeTone = condition.look->tone;
            break;
        }
    }

    // The band: a write first (the reader is busy with it), then the line's conditions, then
    // the device.
    if (panel.tone == Tone::Writing) {
        panel.band = "Writing";
    } else if (!held.empty()) {
        panel.band = held.front().band;
    } else if (panel.showsDevice && state.mode == Mode::Continuous) {
        panel.band = "Lift the device";
    } else {
        panel.band = "Waiting for a device";
    }
    return panel;
}

namespace {

// Applies one event to the state; each overload is one row of the transition table.
struct Transition {
    State& state;

    Device& device() { return state.device; }
    bool writeRuns() const { return station::writeRuns(state.device); }

    void operator()(const DeviceFound& found) {
        if (writeRuns()) {
            // A button write learns its UID on its way; another tag meanwhile is not its.
            if (device().uid.empty()) {
                device().uid = found.uid;
            }
            return;
        }
        state.unreadable.clear();
        if (device().phase != Phase::None && device().uid == found.uid) {
            return;  // the same device, still there: its result stays
        }
        device() = Device{};
        device().phase = Phase::Laid;
        device().uid = found.uid;
    }
    void operator()(const DeviceUnreadable& unreadable) {
        if (!writeRuns()) {
            state.unreadable = unreadable.reason;
        }
    }
    void operator()(const DeviceLifted&) {
        if (!writeRuns()) {
            state.unreadable.clear();
            device() = Device{};
        }
    }
    void operator()(const WriteStarted& started) {
        // The device found for it keeps its UID; otherwise the write learns it.
        const bool found = device().phase == Phase::Laid && state.unreadable.empty();
        Device next;
        next.phase = Phase::Writing;
        next.uid = found ? device().uid : std::string();
        next.model = started.model;
        next.current = started.current;
        device() = next;
        state.unreadable.clear();
    }
    void operator()(const Written&) {
        if (device().phase == Phase::Writing) {
            device().phase = Phase::Written;
        }
    }
    void operator()(const Verified&) {
        // A code read back proves it was written, whether or not Written came.
        if (writeRuns()) {
            device().phase = Phase::Written;
        }
    }
    void operator()(const WriteFailed& failed) {
        if (writeRuns()) {
            device().phase = Phase::Failed;
            device().reason = failed.reason;
            device().untouched = failed.nothingSent;
        }
    }
    void operator()(const Duplicate& duplicate) {
        if (writeRuns()) {
            device().phase = Phase::Duplicate;
            device().reason = duplicate.reason;
        }
    }
    void operator()(const Recorded&) {
        state.recordsAway = false;
        if (device().phase == Phase::Written || device().phase == Phase::NotRecorded) {
            device().phase = Phase::Passed;
        }
    }
    void operator()(const RecordFailed&) {
        state.recordsAway = true;
        if (device().phase == Phase::Written) {
            device().phase = Phase::NotRecorded;
        } else if (device().phase == Phase::Writing) {
            // The store failed before the code was sent (the duplicate guard's question).
            device().phase = Phase::Failed;
            device().reason = kRecordNotStored;
        }
    }
    void operator()(const LabelPrinted&) {
        if (device().phase == Phase::Written || device().phase == Phase::Passed) {
            device().labelProblem.clear();
        }
    }
    void operator()(const LabelFailed& failed) {
        if (device().phase == Phase::Written || device().phase == Phase::Passed) {
            device().labelProblem = failed.problem;
        }
    }
    void operator()(const PrinterPaused&) { state.printerPaused = true; }
    void operator()(const OperatorOk&) { state.printerPaused = false; }
    void operator()(const ReaderLost&) { state.readerLost = true; }
    void operator()(const ReaderDetected&) { state.readerLost = false; }
    void operator()(const StoreAway&) { state.recordsAway = true; }
    void operator()(const StoreBack&) { state.recordsAway = false; }
};

}  // namespace

State next(State state, const Event& event) {
    std::visit(Transition{state}, event);
    return state;
}

}  // namespace station

StationState::StationState(station::Mode mode) {
    state_.mode = mode;
}

void StationState::on(const station::Event& event) {
    state_ = station::next(std::move(state_), event);
}

}  // namespace production
