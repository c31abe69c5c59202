#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "config/production_settings.h"
#include "production/device_cycle.h"
#include "production/label_streak.h"
#include "production/tag_watch.h"
#include "reader/outcome.h"
#include "sound/result_sound.h"

class QFrame;
class QLabel;
class QTimer;

namespace records {
class ThreadedRecordStore;
}

namespace app {

class ProductionHost;
class ResultPanel;

// Production mode in the window: the band with the counters and the station's
// state, the writes through the device cycle, and in continuous mode the timer
// that looks for tags. Every call from Qt goes through the window's error
// boundary; no look starts while a handler runs, and no handler runs while an
// automatic write does (the window's boundary refuses them).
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
    enum class State { Waiting, Writing, Lift, ReaderNotReady, RecordsNotReady, PrinterNotReady };

    production::CycleHooks hooks(production::Trigger trigger);
    void autoWrite(const reader::Inventory& found);
    // Paused: whether a row can be stored again, asked without holding the window.
    void checkRecords();
    void finished(const production::DeviceOutcome& device);
    void setState(State state);
    void showCounters();
    void showRecords();
    void stopLooks();
    bool memoryFileStartsWith(const std::string& line) const;
    // The result panel's part of a device: its view, its sound, its label's streak.
    void showDevice(const production::DeviceOutcome& device);
    void pauseForPrinter();
    void askToResume();
    void layoutPanel();

    ProductionHost& host_;
    std::unique_ptr<production::DeviceCycle> cycle_;
    production::TagWatch watch_;
    QTimer* timer_;
    QFrame* band_;
    QLabel* passes_;
    QLabel* failures_;
    QLabel* total_;
    QLabel* yield_;
    QLabel* lastUid_;
    QLabel* state_;
    QLabel* records_;
    State state_value_ = State::Waiting;
    bool recordsPaused_ = false;
    bool autoWriting_ = false;
    bool buttonWriting_ = false;
    bool checking_ = false;                             // a check of the paused store is on its way
    records::ThreadedRecordStore* threaded_ = nullptr;  // the store, when on its own thread
    bool started_ = false;
    ResultPanel* panel_;
    bool panelHasDevice_ = false;  // the panel shows a device's result
    production::LabelStreak labels_;
    bool printerPaused_ = false;
    // A button write whose label failed: the device, for the panel.
    std::optional<reader::Outcome> unlabelled_;
    std::unique_ptr<sound::CuePlayer> player_;
};

}  // namespace app
