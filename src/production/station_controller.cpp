#include "production/station_controller.h"

#include "production/result_view.h"

namespace production {

StationController::StationController(const config::ProductionSettings& settings,
                                     StationSurroundings& around)
    : autoStart_(settings.autoStart),
      label_(settings.label),
      around_(around),
      // A station without AutoStart never sees a lift: its result stays until the next click.
      station_(settings.autoStart ? station::Mode::Continuous : station::Mode::Button),
      shown_(station::panelFor({})) {}

void StationController::detected(bool passed) {
    if (!passed) {
        stopLooks();
        return;
    }
    // Paused for the printer, the looks wait for the operator's OK.
    if (autoStart_ && around_.readerBound() && !station_.state().printerPaused) {
        setLooking(true);
    }
    on(station::ReaderDetected{});
}

void StationController::tick() {
    if (writing_) {
        return;  // the write owns the reader until its end
    }
    if (!around_.readerBound()) {
        stopLooks();
        return;
    }
    if (station_.state().recordsAway) {
        // A check may take seconds (a busy file, a server that is away): one at a time. The
        // looks go on once a row can be stored.
        if (!checking_) {
            checking_ = true;
            around_.ask(StoreQuestion::Check);
        }
        return;
    }
    const reader::Inventory found = around_.inventory();
    const TagWatch::Step step = watch_.look(found);
    for (const std::string& line : step.log) {
        around_.log(line);
    }
    if (found.presence == reader::TagPresence::Found) {
        station_.on(station::DeviceFound{found.uid});
    }
    switch (step.action) {
        case TagWatch::Action::ReaderLost:
            around_.log("Error : Inventory (Request=" + found.request + ") Fail:" + found.answer +
                        ", looking for tags stopped");
            stopLooks();
            return;
        case TagWatch::Action::Write:
            startWrite(Trigger::Automatic, found);
            return;
        case TagWatch::Action::Unreadable:
            if (station_.state().unreadable.empty()) {
                around_.play(sound::Cue::Fail);
            }
            station_.on(station::DeviceUnreadable{unreadableReason(found.presence)});
            break;
        case TagWatch::Action::Lifted:
            station_.on(station::DeviceLifted{});
            break;
        case TagWatch::Action::None:
            break;
    }
    show();
}

void StationController::writeButton() {
    if (!writing_) {
        startWrite(Trigger::Button, std::nullopt);
    }
}

void StationController::startWrite(Trigger trigger, const std::optional<reader::Inventory>& found) {
    writing_ = true;
    on(around_.selection());
    around_.startWrite(trigger, found);
}

void StationController::written(const DeviceOutcome& device, Trigger trigger) {
    writing_ = false;
    if (trigger == Trigger::Button && !device.outcome.uid.empty()) {
        watch_.handled(device.outcome.uid);
    }
    for (const station::Event& event : deviceEvents(device, trigger == Trigger::Automatic)) {
        station_.on(event);
    }
    // Failed devices print no label: the streak counts the devices that tried.
    const bool pause =
        device.outcome.passed && label_ && labels_.labelled(device.labelError) && looking_;
    show();
    around_.play(device.outcome.passed ? sound::Cue::Pass : sound::Cue::Fail);
    if (pause) {
        pauseForPrinter();
    }
}

void StationController::retryTick() {
    if (!writing_) {
        around_.ask(StoreQuestion::Retry);
    }
}

void StationController::answered(StoreQuestion question, bool done) {
    if (question == StoreQuestion::Check) {
        checking_ = false;
    }
    if (!done) {
        // Refused, or still away: the next record would be refused too.
        on(station::StoreAway{});
        return;
    }
    if (question == StoreQuestion::Retry) {
        return;  // a retry that went through says nothing of a line held for the store
    }
    const bool wasAway = station_.state().recordsAway;
    on(station::StoreBack{});
    // A device written without its row that still lies on the reader: written again and
    // recorded at the next look, its label with it.
    if (wasAway && station_.state().device.phase == station::Phase::NotRecorded) {
        watch_.writeAgain();
    }
}

void StationController::storeAway() {
    on(station::StoreAway{});
}

void StationController::pauseForPrinter() {
    setLooking(false);
    on(station::PrinterPaused{});
    around_.log("Continuous mode paused, " + std::to_string(LabelStreak::kPauseAfter) +
                " labels in a row not printed");
    around_.askToResume(labels_.pauseMessage());
}

void StationController::resumed() {
    labels_.resume();
    around_.log("Continuous mode resumed");
    // A reader lost meanwhile waits for "Detect Product".
    if (around_.readerBound() && autoStart_ && !station_.state().readerLost) {
        setLooking(true);
    }
    on(station::OperatorOk{});
}

void StationController::setLooking(bool on) {
    looking_ = on;
    around_.setLooking(on);
}

void StationController::stopLooks() {
    setLooking(false);
    on(station::ReaderLost{});
}

void StationController::on(const station::Event& event) {
    station_.on(event);
    show();
}

void StationController::show() {
    const station::Panel panel = station_.panel();
    const bool changed = !(panel == shown_);
    // A device laid in place of another between two looks: the write status is still the
    // earlier one's.
    const bool anotherDevice = !shown_.uid.empty() && !panel.uid.empty() && panel.uid != shown_.uid;
    shown_ = panel;
    // The write status of a device no longer shown would stand beside another's word.
    around_.show(
        panel, labels_.failures(),
        changed && (!panel.showsDevice || anotherDevice || !station_.state().unreadable.empty()));
}

}  // namespace production
