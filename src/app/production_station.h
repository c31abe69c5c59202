#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "app/production_jobs.h"
#include "app/production_worker.h"
#include "config/production_settings.h"
#include "production/device_cycle.h"
#include "production/station_controller.h"
#include "reader/outcome.h"
#include "sound/result_sound.h"

class QTimer;

namespace app {

class ProductionBand;
class ProductionHost;
class ProductionLayout;
class ResultPanel;

// Production mode in the window: the band and the result panel, the looks' and the retries'
// timers. What they mean is production::StationController's; a device's write and the store's
// questions run on the station's worker thread (StationWorker), and their ends come back as
// events. Every call from Qt goes through the window's error boundary; no look starts while a
// handler runs, and no handler runs while a device is written (the boundary refuses them).
class ProductionStation : public QObject, private production::StationSurroundings {
    Q_OBJECT
public:
    ProductionStation(ProductionHost& host, config::ProductionSettings settings,
                      const std::string& programDirectory);
    ~ProductionStation() override;

    // Opens the record store and loads the counters on the worker, while the window shows; a
    // store that cannot be used is reported and holds continuous mode back until it can.
    void open();
    // "Write Data" in production mode: starts the device's write; busy() until it is done.
    void writeButton();
    // A "Detect Product" ran: (re)starts or stops the looks.
    void detected(const reader::Outcome& outcome);
    // One look for a tag (the timer's tick).
    void look();
    // Asks a line's server that could not be reached again (the retry timer's tick); the band
    // shows the answer when it comes.
    void retryRecords();
    // The operator chose another model or current: the panel shows what the next device gets;
    // in continuous mode the change is logged and marked until that device starts.
    void selectionChanged();
    // The window goes: a write on its way ends first (its calls on the window dropped), before
    // the reader does.
    void finishWork();

    // The store's opening has not been answered (and, refused, not yet reported).
    bool opening() const { return opening_; }
    bool looking() const { return controller_.looking(); }
    // A device is being written: the window refuses handlers.
    bool busy() const { return writeRunning_; }
    const production::DeviceCycle& cycle() const { return *cycle_; }
    const production::StationState& station() const { return controller_.station(); }
    std::string stateText() const;
    // The records' row: "Records: offline, N waiting" while the line's server is away.
    std::string recordsText() const;
    const ResultPanel& panel() const { return *panel_; }
    const production::LabelStreak& labels() const { return controller_.labels(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // production::StationSurroundings
    bool readerBound() const override;
    reader::Inventory inventory() override;
    production::station::WriteStarted selection() const override;
    void log(const std::string& line) override;
    void setLooking(bool on) override;
    void startWrite(production::Trigger trigger,
                    const std::optional<reader::Inventory>& found) override;
    void ask(production::StoreQuestion question) override;
    void askToResume(const std::string& message) override;
    void show(const production::station::Panel& panel, int labelFailures,
              bool clearWriteStatus) override;
    void play(sound::Cue cue) override;

    // A write's end on the window's thread: the station told, then what the write threw.
    void finish(WriteJob::End& end, production::Trigger trigger);
    // Runs `handler` through the window's boundary once no write or handler runs.
    void whenFree(const std::function<void()>& handler);

    ProductionHost& host_;
    std::unique_ptr<production::DeviceCycle> cycle_;
    production::StationController controller_;
    ProductionBand* band_;
    ResultPanel* panel_;
    ProductionLayout* layout_;
    QTimer* looks_;
    bool started_ = false;
    bool writeRunning_ = false;
    bool opening_ = false;
    // The selection the panel shows, and whether a change waits for its first device.
    std::string shownModel_;
    std::string shownCurrent_;
    bool selectionMarked_ = false;
    std::unique_ptr<sound::CuePlayer> player_;
    StationWorker worker_;  // declared last: its jobs end before the cycle goes
};

}  // namespace app
