#include "app/production_station.h"

#include <QEvent>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "app/production_band.h"
#include "app/production_host.h"
#include "app/production_layout.h"
#include "app/records_dialog.h"
#include "app/result_panel.h"
#include "label/label_report.h"
#include "platform/text.h"
#include "records/postgres_address.h"

namespace app {
namespace {

// How often the window asks a server that could not be reached.
constexpr int kRecordsRetryMs = 30000;

}  // namespace

ProductionStation::ProductionStation(ProductionHost& host, config::ProductionSettings settings,
                                     const std::string& programDirectory)
    : QObject(&host.hostWidget()),
      host_(host),
      cycle_(makeCycle(std::move(settings), programDirectory, host, *this)),
      controller_(cycle_->settings(), *this) {
    QWidget& window = host.hostWidget();
    const config::ProductionSettings& used = cycle_->settings();
    const bool lineStore = records::isPostgresUri(used.records);
    band_ = new ProductionBand(&window, lineStore, !used.records.empty());  // owned by the window
    connect(band_, &ProductionBand::recordsClicked, this, [this, programDirectory] {
        showRecordsDialog(
            host_.hostWidget(), cycle_->settings().records, cycle_->settings().station,
            programDirectory, [this] { return host_.keptFiles(cycle_->settings().records); },
            cycle_->settings().shifts);
        if (auto* records = host_.hostWidget().findChild<QWidget*>("RecordsDialog")) {
            layout_->placeBesidePanel(*records);
        }
    });
    panel_ = new ResultPanel(&window);  // owned by the window
    band_->show();
    panel_->show();
    layout_ = new ProductionLayout(window, *band_, *panel_);  // owned by the window
    selectionChanged();
    if (used.sound) {
        player_ = host.makeSoundPlayer();
    }
    if (lineStore) {
        // Records waiting for the server go as soon as it answers, between devices.
        auto* retry = new QTimer(this);  // owned by this station
        retry->setInterval(kRecordsRetryMs);
        connect(retry, &QTimer::timeout, this, [this] { retryRecords(); });
        retry->start();
    }
    if (!used.records.empty()) {
        // Rows other programs store at this station (the command line, a buffer sent later)
        // reach the band between devices; the count runs on the worker, one at a time.
        auto* follow = new QTimer(this);  // owned by this station
        follow->setInterval(production::Counters::kFollowSeconds * 1000);
        auto asked = std::make_shared<bool>(false);
        connect(follow, &QTimer::timeout, this, [this, asked] {
            if (*asked || opening_ || host_.handlerDepth() != 0) {
                return;
            }
            *asked = true;
            auto figures = std::make_shared<BandFigures>();
            worker_.run(
                [this, figures] {
                    try {
                        cycle_->counters().refresh();
                    } catch (const std::exception&) {
                        // Asked again at the next tick or device.
                    }
                    *figures = figuresOf(*cycle_);
                },
                [this, asked, figures](std::exception_ptr) {
                    *asked = false;
                    band_->showFigures(*figures);
                });
        });
        follow->start();
    }
    looks_ = new QTimer(this);  // owned by this station
    looks_->setInterval(used.pollIntervalMs);
    // The interval is the pause between looks: a slow reader still leaves the window its events.
    looks_->setSingleShot(true);
    connect(looks_, &QTimer::timeout, this, [this] { look(); });
    window.installEventFilter(this);
    band_->showFigures(figuresOf(*cycle_));
    controller_.show();
}

ProductionStation::~ProductionStation() {
    finishWork();
}

void ProductionStation::finishWork() {
    worker_.close();
}

void ProductionStation::open() {
    // The store opens on the worker while the window shows: a device found meanwhile waits
    // behind the opening (the worker runs one job at a time) and meets the store as it opened.
    auto opened = std::make_shared<OpenedStore>();
    opening_ = true;
    worker_.run([this, opened] { *opened = openStore(*cycle_); },
                [this, opened](std::exception_ptr) {
                    band_->showFigures(opened->figures);
                    if (opened->storeAway) {
                        controller_.storeAway();
                    }
                    if (!opened->refused) {
                        opening_ = false;
                        return;
                    }
                    whenFree([this, message = *opened->refused] {
                        opening_ = false;
                        host_.showError(message);
                    });
                });
}

bool ProductionStation::eventFilter(QObject* watched, QEvent* event) {
    // Continuous mode begins once the window shows: detect the reader, then look.
    if (watched == &host_.hostWidget() && event->type() == QEvent::Show && !started_) {
        started_ = true;
        // The label's layout as the window's activation reads it: a line starts writing (and
        // labelling) at once, before any window manager has activated the window.
        host_.readLabelLayout();
        if (cycle_->settings().autoStart) {
            QTimer::singleShot(0, this, [this] { host_.guarded([this] { host_.detect(); }); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void ProductionStation::writeButton() {
    // The click returns at once: the device is written on the worker and its end comes back as
    // an event (finish, through the window's boundary); handlers are refused until then.
    controller_.writeButton();
}

void ProductionStation::detected(const reader::Outcome& outcome) {
    controller_.detected(outcome.passed);
}

void ProductionStation::look() {
    // Never inside a handler (the detection runs window events between its steps).
    if (host_.handlerDepth() == 0) {
        host_.guarded([this] { controller_.tick(); });
    }
    if (controller_.looking() && !looks_->isActive()) {
        looks_->start();
    }
}

void ProductionStation::retryRecords() {
    if (host_.handlerDepth() == 0) {
        controller_.retryTick();
    }
}

bool ProductionStation::readerBound() const {
    return host_.binding() != nullptr;
}

reader::Inventory ProductionStation::inventory() {
    return reader::runInventory(*host_.binding());
}

production::station::WriteStarted ProductionStation::selection() const {
    return {host_.operatorView().modelText(), host_.operatorView().currentText()};
}

void ProductionStation::log(const std::string& line) {
    host_.operatorView().log(line);
}

void ProductionStation::setLooking(bool on) {
    if (on) {
        looks_->start();
    } else {
        looks_->stop();
    }
}

void ProductionStation::startWrite(production::Trigger trigger,
                                   const std::optional<reader::Inventory>& found) {
    auto job = std::make_shared<WriteJob>(host_, worker_, trigger, found);
    reader::ReaderBinding* binding = host_.binding();
    writeRunning_ = true;
    host_.holdSelection(true);
    selectionMarked_ = false;  // the change is seen: this device gets it
    panel_->showSelection(selection().model, selection().current, false);
    worker_.run([this, job, binding] { job->run(*cycle_, *binding); },
                [this, job, trigger](std::exception_ptr) {
                    writeRunning_ = false;
                    host_.holdSelection(false);
                    host_.guarded([&] { finish(job->end(), trigger); });
                    host_.deviceDone();
                });
}

void ProductionStation::finish(WriteJob::End& end, production::Trigger trigger) {
    band_->showFigures(end.figures);
    const production::DeviceOutcome& device = end.device;
    controller_.written(end.failed ? production::DeviceOutcome{} : device, trigger);
    if (end.recordError) {
        whenFree([this, message = *end.recordError] { host_.showError(message); });
    }
    // The window's boundary shows what stopped the write, and a button write's missing label
    // (continuous mode goes on without it).
    if (end.failed) {
        std::rethrow_exception(end.failed);
    }
    if (device.memory.status == production::MemoryResult::Status::NotSaved) {
        throw std::runtime_error(device.memory.message);
    }
    if (trigger == production::Trigger::Button &&
        device.label.status == production::LabelResult::Status::NotPrinted) {
        throw label::PrintError(device.label.message);
    }
}

void ProductionStation::ask(production::StoreQuestion question) {
    auto answer = std::make_shared<StoreAnswer>();
    worker_.run([this, question, answer] { *answer = askStore(*cycle_, question); },
                [this, question, answer](std::exception_ptr) {
                    band_->showFigures(answer->figures);
                    controller_.answered(question, answer->done);
                });
}

void ProductionStation::askToResume(const std::string& message) {
    whenFree([this, message] {
        host_.confirmPause(message);
        controller_.resumed();
    });
}

void ProductionStation::whenFree(const std::function<void()>& handler) {
    // A box runs an event loop of its own: shown once no write or handler runs, and never left
    // unshown behind a click's write.
    QTimer::singleShot(0, this, [this, handler] {
        if (writeRunning_ || host_.handlerDepth() > 0) {
            QTimer::singleShot(50, this, [this, handler] { whenFree(handler); });
        } else {
            host_.guarded(handler);
        }
    });
}

void ProductionStation::show(const production::station::Panel& panel, int labelFailures,
                             bool clearWriteStatus) {
    panel_->display(panel);
    panel_->setLabelFailures(labelFailures);
    band_->showState(panel.band, panel.uid);
    if (clearWriteStatus) {
        host_.operatorView().setText(reader::Field::WriteResult, "");
        host_.operatorView().setColor(reader::Field::WriteResult, reader::kGray);
    }
}

void ProductionStation::play(sound::Cue cue) {
    if (player_) {
        player_->play(cue);
    }
}

void ProductionStation::selectionChanged() {
    const reader::OperatorView& view = host_.operatorView();
    const std::string model = view.modelText(), current = view.currentText();
    // A list chosen again at the same item changes nothing.
    const bool changed = started_ && cycle_->settings().autoStart &&
                         (model != shownModel_ || current != shownCurrent_);
    if (changed) {
        log("Continuous mode selection changed, Model=" + model + ",Current=" + current +
            ",Code=" + view.codeText());
    }
    shownModel_ = model;
    shownCurrent_ = current;
    panel_->showSelection(model, current, changed || selectionMarked_);
    selectionMarked_ = changed || selectionMarked_;
}

std::string ProductionStation::stateText() const {
    return band_->stateText();
}

std::string ProductionStation::recordsText() const {
    return band_->recordsText();
}

}  // namespace app
