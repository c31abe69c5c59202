#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/production_settings.h"
#include "label/label_report.h"
#include "production/device_cycle.h"
#include "production/label_streak.h"
#include "production/station_state.h"
#include "production/tag_watch.h"
#include "reader/outcome.h"
#include "sound/result_sound.h"

class QFrame;
class QLabel;
class QTimer;

namespace records {
class RecordStore;
class ThreadedRecordStore;
}  // namespace records

namespace app {

class ProductionHost;
class ResultPanel;

// Production mode in the window: the band with the counters and the station's
// state, the writes through the device cycle, and in continuous mode the timer
// that looks for tags. What the station knows (the device on the reader, the
// line's conditions) is one production::StationState, told of each event; the
// panel and the band show what it works out. Every call from Qt goes through the
// window's error boundary; no look starts while a handler runs, and no handler
// runs while an automatic write does (the window's boundary refuses them).
class ProductionStation : public QObject {
    Q_OBJECT
public:
    static constexpr int kBandHeight = 50;

    ProductionStation(ProductionHost& host, config::ProductionSettings settings,
                      const std::string& programDirectory);
    ~ProductionStation() override;

    // Opens the record store and loads the counters; a store that cannot be
    // used is reported and holds continuous mode back until it can.
    void open();
    // "Write Data" in production mode.
    void writeButton();
    // A "Detect Product" ran: (re)starts or stops the looks.
    void detected(const reader::Outcome& outcome);
    // One look for a tag (the timer's tick).
    void look();

    bool looking() const;
    bool autoWriting() const { return autoWriting_; }
    // A device is being written (its store calls let the window's events run meanwhile, but no
    // handler may start): the window refuses handlers.
    bool busy() const;
    const production::DeviceCycle& cycle() const { return *cycle_; }
    const production::StationState& station() const { return station_; }
    std::string stateText() const;
    // The records' row: "Records: offline, N waiting" while the line's server is away.
    std::string recordsText() const;
    const ResultPanel& panel() const { return *panel_; }
    const production::LabelStreak& labels() const { return labels_; }
    // Asks a line's server that could not be reached again (the retry timer's tick); the band
    // shows the answer when it comes.
    void retryRecords();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    production::CycleHooks hooks(production::Trigger trigger);
    // One device's write, from WriteStarted to its events; `found`: the look that saw it.
    void write(production::Trigger trigger, const reader::Inventory* found);
    // Paused: whether a row can be stored again, asked without holding the window.
    void checkRecords();
    void storeAnswered(bool writable);
    // Runs `work` on the store, on its own thread when it has one; `answered` gets whether it
    // went through.
    void askStore(const std::function<void(records::RecordStore&)>& work,
                  const std::function<void(bool done)>& answered);
    void on(const production::station::Event& event);
    void finished(const production::DeviceOutcome& device, production::Trigger trigger);
    // The panel, the band's state and UID, as the station's state has them now.
    void show();
    void showCounters();
    void showRecords();
    void stopLooks();
    bool memoryFileStartsWith(const std::string& line) const;
    void play(sound::Cue cue);
    void pauseForPrinter();
    void askToResume();
    void layoutPanel();

    ProductionHost& host_;
    std::unique_ptr<production::DeviceCycle> cycle_;
    production::TagWatch watch_;
    production::StationState station_;
    QTimer* timer_;
    QFrame* band_;
    QLabel* passes_;
    QLabel* failures_;
    QLabel* total_;
    QLabel* yield_;
    QLabel* lastUid_;
    QLabel* state_;
    QLabel* records_;
    // Re-entry guards: a write on its way, a check of the paused store on its way, started.
    bool autoWriting_ = false;
    bool buttonWriting_ = false;
    bool checking_ = false;
    bool started_ = false;
    records::ThreadedRecordStore* threaded_ = nullptr;  // the store, when on its own thread
    ResultPanel* panel_;
    production::LabelStreak labels_;
    // A button write's label that did not come out: reported once the device is shown.
    std::optional<label::PrintError> labelError_;
    std::unique_ptr<sound::CuePlayer> player_;
};

}  // namespace app
