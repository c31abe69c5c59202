// Production mode's decisions without a window: a table of input sequences (detections, the
// looks' ticks with what the reader answers, a write's end, the store's answers, the operator's
// OK) and, after each input, what the controller asked of its surroundings, in order.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "production/station_controller.h"
#include "records/record_store.h"

namespace {

using production::DeviceOutcome;
using production::StationController;
using production::StoreQuestion;
using production::Trigger;
using reader::Inventory;
using reader::TagPresence;

// The surroundings as a recorder: each call a short line.
class Recorder : public production::StationSurroundings {
public:
    bool reader = true;
    std::vector<std::string> calls;

    bool readerBound() const override { return reader; }
    Inventory inventory() override {
        calls.push_back("look");
        Inventory found = next.empty() ? Inventory{} : next.front();
        if (!next.empty()) {
            next.pop_front();
        }
        return found;
    }
    production::station::WriteStarted selection() const override { return {"ModelA", "350mA"}; }
    void log(const std::string& line) override { calls.push_back("log: " + line); }
    void setLooking(bool on) override { calls.push_back(on ? "looks on" : "looks off"); }
    void startWrite(Trigger trigger, const std::optional<Inventory>& found) override {
        calls.push_back(trigger == Trigger::Button ? "write button" : "write " + found->uid);
    }
    void ask(StoreQuestion question) override {
        calls.push_back(question == StoreQuestion::Check ? "ask check" : "ask retry");
    }
    void askToResume(const std::string& message) override {
        calls.push_back("ask operator: " + message.substr(0, message.find('.')));
    }
    void show(const production::station::Panel& panel, int labelFailures,
              bool clearWriteStatus) override {
        calls.push_back(
            "show " + panel.word +
            (labelFailures > 0 ? " (" + std::to_string(labelFailures) + " labels)" : "") +
            (clearWriteStatus ? ", clear" : ""));
    }
    void play(sound::Cue cue) override {
        calls.push_back(cue == sound::Cue::Pass ? "play pass" : "play fail");
    }

    std::deque<Inventory> next;  // the reader's answers to the looks
};

struct Station {
    Recorder around;
    StationController controller;
    explicit Station(const config::ProductionSettings& settings) : controller(settings, around) {}
};

// One input and the calls it leads to, joined by "; ".
struct Step {
    std::function<void(Station&)> input;
    std::string calls;
};

Inventory tag(TagPresence presence, const std::string& uid = "") {
    Inventory found;
    found.presence = presence;
    found.uid = uid;
    found.request = "260100";
    found.answer = presence == TagPresence::ReaderError ? "" : "8000";
    return found;
}

Step detect(bool passed, std::string calls) {
    return {[passed](Station& s) { s.controller.detected(passed); }, std::move(calls)};
}
// A tick of the looks' timer, the reader answering `found` if it is asked.
Step tick(const Inventory& found, std::string calls) {
    return {[found](Station& s) {
                s.around.next = {found};
                s.controller.tick();
            },
            std::move(calls)};
}
Step button(std::string calls) {
    return {[](Station& s) { s.controller.writeButton(); }, std::move(calls)};
}
Step ends(const DeviceOutcome& device, Trigger trigger, std::string calls) {
    return {[device, trigger](Station& s) { s.controller.written(device, trigger); },
            std::move(calls)};
}
Step answer(StoreQuestion question, bool done, std::string calls) {
    return {[question, done](Station& s) { s.controller.answered(question, done); },
            std::move(calls)};
}
Step retry(std::string calls) {
    return {[](Station& s) { s.controller.retryTick(); }, std::move(calls)};
}
Step operatorOk(std::string calls) {
    return {[](Station& s) { s.controller.resumed(); }, std::move(calls)};
}

// The write's outcomes, as production::DeviceCycle reports them.
DeviceOutcome passed(const std::string& uid, const std::string& labelProblem = "") {
    DeviceOutcome device;
    device.outcome.uid = uid;
    device.outcome.passed = true;
    device.result = device.verdict = records::kPass;
    device.written = device.verified = true;
    device.labelled = labelProblem.empty();
    device.labelError = labelProblem;
    return device;
}
DeviceOutcome writtenWithoutRow(const std::string& uid) {
    DeviceOutcome device = passed(uid);
    device.outcome.passed = false;
    device.result.clear();
    device.recordError = true;
    device.labelled = false;
    return device;
}

const Inventory kA = tag(TagPresence::Found, "A");
const Inventory kB = tag(TagPresence::Found, "B");
const Inventory kC = tag(TagPresence::Found, "C");
const Inventory kNone = tag(TagPresence::None);

struct Case {
    const char* name;
    bool autoStart;
    std::vector<Step> steps;
};

config::ProductionSettings settingsFor(const Case& c) {
    config::ProductionSettings settings;
    settings.enabled = true;
    settings.autoStart = c.autoStart;
    return settings;
}

std::string joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) {
        text += (text.empty() ? "" : "; ") + call;
    }
    return text;
}

const std::vector<Case> kCases = {
    {"a tag is written once while it stays, the looks resting while it is written",
     true,
     {
         detect(true, "looks on; show WAITING FOR DEVICE"),
         tick(kA, "look; log: Tag laid, UID=A; show WRITING; write A"),
         tick(kA, ""),
         retry(""),
         ends(passed("A"), Trigger::Automatic, "show PASS; play pass"),
         tick(kA, "look; show PASS"),
         tick(kNone, "look; show PASS"),
         tick(kNone, "look; log: Tag lifted; show WAITING FOR DEVICE, clear"),
         tick(kA, "look; log: Tag laid, UID=A; show WRITING; write A"),
     }},

    {"something unreadable: FAIL and one sound while it lasts, gone with the lift",
     true,
     {
         detect(true, "looks on; show WAITING FOR DEVICE"),
         tick(tag(TagPresence::Unreadable), "look; show WAITING FOR DEVICE"),
         tick(tag(TagPresence::Unreadable),
              "look; log: Tag unreadable (Request=260100),Response:8000; play fail; show FAIL, "
              "clear"),
         tick(tag(TagPresence::Unreadable), "look; show FAIL"),
         tick(kNone, "look; show FAIL"),
         tick(kNone, "look; show WAITING FOR DEVICE, clear"),
     }},

    {"a reader that stops answering stops the looks until a detection",
     true,
     {
         detect(true, "looks on; show WAITING FOR DEVICE"),
         tick(tag(TagPresence::ReaderError),
              "look; log: Error : Inventory (Request=260100) Fail:, looking for tags stopped; "
              "looks off; show READER LOST, clear"),
         detect(false, "looks off; show READER LOST"),
         detect(true, "looks on; show WAITING FOR DEVICE, clear"),
         {[](Station& s) {
              s.around.reader = false;  // the window closes
              s.controller.tick();
          },
          "looks off; show READER LOST, clear"},
     }},

    {"a device without its row: the looks check the store, one check at a time, and write it "
     "again once the store is back",
     true,
     {
         detect(true, "looks on; show WAITING FOR DEVICE"),
         tick(kA, "look; log: Tag laid, UID=A; show WRITING; write A"),
         ends(writtenWithoutRow("A"), Trigger::Automatic, "show NOT RECORDED; play fail"),
         tick(kA, "ask check"),
         tick(kA, ""),
         answer(StoreQuestion::Check, false, "show NOT RECORDED"),
         tick(kA, "ask check"),
         answer(StoreQuestion::Check, true, "show NOT RECORDED"),
         tick(kA, "look; show WRITING; write A"),
         ends(passed("A"), Trigger::Automatic, "show PASS; play pass"),
         tick(kA, "look; show PASS"),
     }},

    {"a retry the store refuses holds the line like a record that failed",
     true,
     {
         detect(true, "looks on; show WAITING FOR DEVICE"),
         retry("ask retry"),
         answer(StoreQuestion::Retry, true, ""),
         answer(StoreQuestion::Retry, false, "show RECORDS OFFLINE, clear"),
         tick(kA, "ask check"),
         answer(StoreQuestion::Check, true, "show WAITING FOR DEVICE, clear"),
         tick(kA, "look; log: Tag laid, UID=A; show WRITING; write A"),
     }},

    {"three labels in a row not printed pause the looks until the operator's OK",
     true,
     {
         detect(true, "looks on; show WAITING FOR DEVICE"),
         tick(kA, "look; log: Tag laid, UID=A; show WRITING; write A"),
         ends(passed("A", "no default printer is set"), Trigger::Automatic,
              "show PASS (1 labels); play pass"),
         tick(kB,
              "look; log: Tag lifted; log: Tag laid, UID=B; show WRITING (1 labels), clear; "
              "write B"),
         ends(passed("B", "no default printer is set"), Trigger::Automatic,
              "show PASS (2 labels); play pass"),
         tick(kC,
              "look; log: Tag lifted; log: Tag laid, UID=C; show WRITING (2 labels), clear; "
              "write C"),
         ends(passed("C", "no default printer is set"), Trigger::Automatic,
              "show PASS (3 labels); play pass; looks off; show PRINTER NOT READY (3 labels); "
              "log: Continuous mode paused, 3 labels in a row not printed; "
              "ask operator: No label came out for 3 devices in a row: no default printer is set"),
         // A detection meanwhile leaves the line paused.
         detect(true, "show PRINTER NOT READY (3 labels)"),
         operatorOk("log: Continuous mode resumed; looks on; show PASS (3 labels)"),
     }},

    {"paused for the printer with the reader lost: the OK leaves the looks to the detection",
     true,
     {
         detect(true, "looks on; show WAITING FOR DEVICE"),
         tick(kA, "look; log: Tag laid, UID=A; show WRITING; write A"),
         ends(passed("A", "x"), Trigger::Automatic, "show PASS (1 labels); play pass"),
         tick(kB,
              "look; log: Tag lifted; log: Tag laid, UID=B; show WRITING (1 labels), clear; "
              "write B"),
         ends(passed("B", "x"), Trigger::Automatic, "show PASS (2 labels); play pass"),
         tick(kC,
              "look; log: Tag lifted; log: Tag laid, UID=C; show WRITING (2 labels), clear; "
              "write C"),
         ends(passed("C", "x"), Trigger::Automatic,
              "show PASS (3 labels); play pass; looks off; show PRINTER NOT READY (3 labels); "
              "log: Continuous mode paused, 3 labels in a row not printed; "
              "ask operator: No label came out for 3 devices in a row: x"),
         detect(false, "looks off; show PRINTER NOT READY (3 labels)"),
         operatorOk("log: Continuous mode resumed; show PASS (3 labels)"),
     }},

    {"a button's device is not written again by the looks",
     true,
     {
         detect(true, "looks on; show WAITING FOR DEVICE"),
         button("show WRITING; write button"),
         button(""),
         ends(passed("A"), Trigger::Button, "show PASS; play pass"),
         tick(kA, "look; show PASS"),
     }},

    {"without AutoStart a detection starts no looks, and the labels never pause a click",
     false,
     {
         detect(true, "show WAITING FOR DEVICE"),
         button("show WRITING; write button"),
         ends(passed("A", "x"), Trigger::Button, "show PASS (1 labels); play pass"),
         button("show WRITING (1 labels); write button"),
         ends(passed("B", "x"), Trigger::Button, "show PASS (2 labels); play pass"),
         button("show WRITING (2 labels); write button"),
         ends(passed("C", "x"), Trigger::Button, "show PASS (3 labels); play pass"),
     }},
};

}  // namespace

TEST(StationController, DecidesForEachInputWhatTheStationDoes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Station station(settingsFor(c));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            station.around.calls.clear();
            c.steps[i].input(station);
            EXPECT_EQ(joined(station.around.calls), c.steps[i].calls);
        }
    }
}
