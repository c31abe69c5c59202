#pragma once

#include <optional>
#include <string>

#include "production/device_cycle.h"
#include "production/label_streak.h"
#include "production/station_state.h"
#include "production/tag_watch.h"
#include "reader/tag_exchange.h"
#include "sound/result_sound.h"

namespace production {

// A question for the record store between devices.
enum class StoreQuestion {
    Check,  // the line waits for the store: could a row be stored now?
    Retry,  // now and then: a store waiting for its server asks it again
};

// What the controller needs of the station around it: the window's, or a test's recorder. The
// writes and the store's questions it starts end later, through the controller's own calls.
class StationSurroundings {
public:
    virtual ~StationSurroundings() = default;

    // Whether there is a reader to ask (none once the window is closing).
    virtual bool readerBound() const = 0;
    // One look for a tag on the reader (an Inventory).
    virtual reader::Inventory inventory() = 0;
    // The model and current shown: what a write started now writes.
    virtual station::WriteStarted selection() const = 0;
    virtual void log(const std::string& line) = 0;
    // Starts or stops the looks' timer.
    virtual void setLooking(bool on) = 0;
    // Starts a device's write; its end comes back through StationController::written.
    virtual void startWrite(Trigger trigger, const std::optional<reader::Inventory>& found) = 0;
    // Asks the store; its answer comes back through StationController::answered.
    virtual void ask(StoreQuestion question) = 0;
    // The printer stopped the line: the operator's OK comes back through
    // StationController::resumed.
    virtual void askToResume(const std::string& message) = 0;
    // The panel and band as they are to show now, and the labels that did not come out.
    // `clearWriteStatus`: the window's write status belongs to a device no longer shown.
    virtual void show(const station::Panel& panel, int labelFailures, bool clearWriteStatus) = 0;
    virtual void play(sound::Cue cue) = 0;
};

// Production mode's decisions, without a window: what a look, a write's end, the store's answer
// and the printer's pause mean for the station, when to look, when to ask the store again. The
// station's state machine holds what is known; the surroundings do the work.
class StationController {
public:
    StationController(const config::ProductionSettings& settings, StationSurroundings& around);

    // "Detect Product" ran: the looks start (continuous mode) or stop.
    void detected(bool passed);
    // The looks' timer: one look, or, while the store is away, a check of it.
    void tick();
    // "Write Data" in production mode.
    void writeButton();
    // A write started here ended (an outcome with no verdict when it stopped on an error).
    void written(const DeviceOutcome& device, Trigger trigger);
    // The retry timer: asks the store again between devices.
    void retryTick();
    // The store's answer: whether it could (store a row, reach its server).
    void answered(StoreQuestion question, bool done);
    // The store could not be opened.
    void storeAway();
    // The operator's OK after the printer's pause.
    void resumed();
    // Shows the station as it is (the window's first showing; every event shows itself).
    void show();

    bool looking() const { return looking_; }
    // A write started and not yet ended.
    bool writing() const { return writing_; }
    const StationState& station() const { return station_; }
    const LabelStreak& labels() const { return labels_; }

private:
    void startWrite(Trigger trigger, const std::optional<reader::Inventory>& found);
    void setLooking(bool on);
    void stopLooks();
    void pauseForPrinter();
    void on(const station::Event& event);

    bool autoStart_;
    bool label_;
    StationSurroundings& around_;
    StationState station_;
    TagWatch watch_;
    LabelStreak labels_;
    station::Panel shown_;  // as the surroundings last showed it
    bool looking_ = false;
    bool writing_ = false;
    bool checking_ = false;  // a check of the store on its way
};

}  // namespace production
