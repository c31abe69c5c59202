#include "app/production_station.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <cstdio>

#include "app/production_host.h"
#include "app/records_dialog.h"
#include "app/result_panel.h"
#include "label/data_matrix.h"
#include "label/label_report.h"
#include "platform/files.h"
#include "production/result_view.h"
#include "records/postgres_address.h"
#include "records/record_store_factory.h"
#include "records/threaded_record_store.h"

namespace app {
namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QRect& geometry) {
    auto* label = new QLabel(parent);  // owned by its Qt parent
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

// The logo ends at 457; the band follows it, and the window grows by its height.
constexpr int kBandTop = 462;

// A Records store works on a thread of its own: a server that is slow or away never holds the
// window. Its log lines come back to the window's thread, in order with the device's own.
std::unique_ptr<records::RecordStore> makeStore(const config::ProductionSettings& settings,
                                                const std::string& programDirectory,
                                                ProductionHost& host, QObject& station) {
    if (settings.records.empty()) {
        return std::make_unique<records::MemoryRecordStore>();
    }
    return std::make_unique<records::ThreadedRecordStore>(
        [setting = settings.records, programDirectory, &host, &station] {
            return records::makeRecordStore(
                setting, programDirectory, [&host, &station](const std::string& line) {
                    QMetaObject::invokeMethod(
                        &station, [&host, line] { host.panel().log(line); }, Qt::QueuedConnection);
                });
        });
}

// With the records on the line's server the band has a row for the server's state.
constexpr int kRecordsRowHeight = 22;
// How often the window asks a server that could not be reached.
constexpr int kRecordsRetryMs = 30000;
// The result panel below the band; it takes whatever the window gains (F11: full screen).
constexpr int kPanelHeight = 220;

}  // namespace

ProductionStation::ProductionStation(ProductionHost& host, config::ProductionSettings settings,
                                     const std::string& programDirectory)
    : QObject(&host.hostWidget()), host_(host) {
    QWidget& window = host.hostWidget();
    auto store = makeStore(settings, programDirectory, host, *this);
    threaded_ = dynamic_cast<records::ThreadedRecordStore*>(store.get());
    const bool lineStore = records::isPostgresUri(settings.records);
    cycle_ = std::make_unique<production::DeviceCycle>(std::move(settings), std::move(store));
    const int bandHeight = kBandHeight + (lineStore ? kRecordsRowHeight : 0);

    // One band below the logo; the window grows by its height.
    band_ = new QFrame(&window);  // owned by the window
    band_->setObjectName("ProductionBand");
    band_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    band_->setGeometry(0, kBandTop, 407, bandHeight);
    passes_ = makeLabel(band_, "PassCount", {8, 5, 90, 18});
    failures_ = makeLabel(band_, "FailCount", {100, 5, 90, 18});
    total_ = makeLabel(band_, "TotalCount", {192, 5, 90, 18});
    yield_ = makeLabel(band_, "YieldPercent", {284, 5, 115, 18});
    lastUid_ = makeLabel(band_, "LastUid", {8, 26, 180, 18});
    state_ = makeLabel(band_, "StationState", {192, 26, 145, 18});
    records_ = makeLabel(band_, "RecordsState", {8, 47, 391, 18});
    records_->setAutoFillBackground(true);
    records_->setVisible(lineStore);
    if (!cycle_->settings().records.empty()) {
        auto* records = new QPushButton("Records", band_);  // owned by the band
        records->setObjectName("RecordsButton");
        records->setGeometry(341, 24, 58, 22);
        connect(records, &QPushButton::clicked, this, [this, programDirectory] {
            showRecordsDialog(host_.hostWidget(), cycle_->settings().records,
                              cycle_->settings().station, programDirectory);
        });
    }
    panel_ = new ResultPanel(&window);  // owned by the window
    // A station without AutoStart never sees a lift: its result stays until the next click.
    station_ = production::StationState(cycle_->settings().autoStart
                                            ? production::station::Mode::Continuous
                                            : production::station::Mode::Button);
    window.resize(window.width(), window.height() + bandHeight + kPanelHeight);
    band_->show();
    panel_->show();
    layoutPanel();
    auto* fullScreen = new QShortcut(QKeySequence(Qt::Key_F11), &window);  // owned by the window
    fullScreen->setObjectName("FullScreenShortcut");
    connect(fullScreen, &QShortcut::activated, this, [this] {
        QWidget& shown = host_.hostWidget();
        if (shown.isFullScreen()) {
            shown.showNormal();
        } else {
            shown.showFullScreen();
        }
    });
    if (cycle_->settings().sound) {
        player_ = host.makeSoundPlayer();
    }
    if (lineStore) {
        // Records waiting for the server go as soon as it answers, between devices.
        auto* retry = new QTimer(this);  // owned by this station
        retry->setInterval(kRecordsRetryMs);
        connect(retry, &QTimer::timeout, this, [this] { retryRecords(); });
        retry->start();
    }

    timer_ = new QTimer(this);
    timer_->setInterval(cycle_->settings().pollIntervalMs);
    connect(timer_, &QTimer::timeout, this, [this] { look(); });
    window.installEventFilter(this);
    showCounters();
    show();
}

ProductionStation::~ProductionStation() = default;

void ProductionStation::open() {
    try {
        cycle_->store().open();
        cycle_->counters().reload();
    } catch (const records::RecordError&) {
        on(production::station::StoreAway{});
        throw;  // the window's boundary shows it
    }
    showCounters();
}

bool ProductionStation::eventFilter(QObject* watched, QEvent* event) {
    // Continuous mode begins once the window shows: detect the reader, then look.
    if (watched == &host_.hostWidget() && event->type() == QEvent::Resize) {
        layoutPanel();
    }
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

production::CycleHooks ProductionStation::hooks(production::Trigger trigger) {
    const reader::WriteHooks write = host_.writeHooks();
    production::CycleHooks hooks(write);
    // Device after device with the same selection leaves the memory as it is:
    // the file already holds it, so the save (and its wait for the disk) is
    // skipped. The file itself is asked, not the window's copy: the command line
    // may have written another selection into it, which a restart would show.
    hooks.remember = [this, remember = write.remember](const std::string& model,
                                                       const std::string& current) {
        const std::string line = model + "=" + current;
        const auto& entries = host_.selectionMemory().entries();
        if (!entries.empty() && entries.front() == line && memoryFileStartsWith(line)) {
            return;
        }
        remember(model, current);
    };
    // Production labels carry the device's DataMatrix code (drawn when [PRINT] asks for it).
    // Continuous mode prints before the row and goes on without a label; a button write
    // reports it once the device is shown. Label=0: none, not even the window's plain label.
    hooks.printLabel = nullptr;
    if (cycle_->settings().label) {
        hooks.labelBeforeRecord = trigger == production::Trigger::Automatic;
        hooks.deviceLabel = [this, trigger](const reader::Outcome& device) -> std::string {
            const std::string code =
                label::deviceLabelCode(device.uid, device.model, device.current, device.code);
            try {
                host_.printLabel(device.current, code);
            } catch (const label::PrintError& error) {
                if (trigger == production::Trigger::Button) {
                    labelError_ = error;
                }
                return production::shortLabelProblem(error.what());
            }
            return {};
        };
    }
    if (trigger == production::Trigger::Button) {
        hooks.confirmRewrite = [this](const records::DeviceRecord& earlier) {
            return host_.confirmRewrite("This device (UID " + earlier.uid +
                                        ") was already written on " + earlier.time +
                                        " with model " + earlier.model + " and current " +
                                        earlier.current + ".\nWrite it again?");
        };
    }
    hooks.recordError = [this, trigger](const std::string& message) {
        if (trigger == production::Trigger::Button) {
            host_.showError(message);
        } else {
            // Not inside the automatic write: the box runs an event loop of its own.
            QTimer::singleShot(0, this, [this, message] {
                host_.guarded([this, message] { host_.showError(message); });
            });
        }
    };
    return hooks;
}

bool ProductionStation::memoryFileStartsWith(const std::string& line) const {
    std::string content;
    if (!platform::readWholeFile(host_.memoryPath(), content)) {
        return false;
    }
    // Lines end as the memory reads them; a first line without an end was not saved whole.
    const std::size_t end = content.find_first_of("\r\n");
    return end != std::string::npos && content.compare(0, end, line) == 0 && end == line.size();
}

void ProductionStation::writeButton() {
    write(production::Trigger::Button, nullptr);
}

void ProductionStation::write(production::Trigger trigger, const reader::Inventory* found) {
    struct Flag {
        bool& flag;
        explicit Flag(bool& f) : flag(f) { flag = true; }
        ~Flag() { flag = false; }
    } writing(trigger == production::Trigger::Button ? buttonWriting_ : autoWriting_);
    const production::CycleHooks cycleHooks = hooks(trigger);
    labelError_.reset();
    on(production::station::WriteStarted{host_.panel().modelText(), host_.panel().currentText()});
    // The write holds the window's thread: WRITING is drawn before it starts.
    panel_->repaint();
    band_->repaint();
    production::DeviceOutcome device;
    try {
        device = cycle_->write(*host_.binding(), host_.panel(), cycleHooks, trigger, found);
    } catch (...) {
        finished({}, trigger);
        throw;
    }
    if (trigger == production::Trigger::Button && !device.outcome.uid.empty()) {
        watch_.handled(device.outcome.uid);
    }
    if (labelError_) {
        // Recorded as a pass; only its label is missing.
        device.labelled = false;
        device.labelError = production::shortLabelProblem(labelError_->what());
    }
    finished(device, trigger);
    if (labelError_) {
        const label::PrintError error = *labelError_;
        labelError_.reset();
        throw error;  // the window's boundary shows it
    }
}

void ProductionStation::detected(const reader::Outcome& outcome) {
    if (!outcome.passed) {
        stopLooks();
        return;
    }
    // Paused for the printer, the looks wait for the operator's OK.
    if (cycle_->settings().autoStart && host_.binding() && !station_.state().printerPaused) {
        timer_->start();
    }
    on(production::station::ReaderDetected{});
}

bool ProductionStation::looking() const {
    return timer_->isActive();
}

void ProductionStation::look() {
    // Never inside a handler (the detection runs window events between its steps).
    if (host_.handlerDepth() > 0) {
        return;
    }
    host_.guarded([this] {
        if (!host_.binding()) {
            stopLooks();
            return;
        }
        if (station_.state().recordsAway) {
            checkRecords();
            return;  // the looks go on once a row can be stored
        }
        const reader::Inventory found = reader::runInventory(*host_.binding());
        const production::TagWatch::Step step = watch_.look(found);
        for (const std::string& line : step.log) {
            host_.panel().log(line);
        }
        namespace station = production::station;
        if (found.presence == reader::TagPresence::Found) {
            station_.on(station::DeviceFound{found.uid});
        }
        switch (step.action) {
            case production::TagWatch::Action::ReaderLost:
                host_.panel().log("Error : Inventory (Request=" + found.request +
                                  ") Fail:" + found.answer + ", looking for tags stopped");
                stopLooks();
                return;
            case production::TagWatch::Action::Write:
                write(production::Trigger::Automatic, &found);
                return;
            case production::TagWatch::Action::Unreadable:
                if (station_.state().unreadable.empty()) {
                    play(sound::Cue::Fail);
                }
                station_.on(
                    station::DeviceUnreadable{production::unreadableReason(found.presence)});
                break;
            case production::TagWatch::Action::Lifted:
                station_.on(station::DeviceLifted{});
                break;
            case production::TagWatch::Action::None:
                break;
        }
        show();
    });
}

void ProductionStation::checkRecords() {
    // Its check may take seconds (a busy file, a server that is away): one at a time.
    if (checking_) {
        return;
    }
    checking_ = true;
    askStore([](records::RecordStore& store) { store.checkWritable(); },
             [this](bool writable) {
                 checking_ = false;
                 storeAnswered(writable);
             });
}

void ProductionStation::askStore(const std::function<void(records::RecordStore&)>& work,
                                 const std::function<void(bool done)>& answered) {
    if (threaded_ != nullptr) {
        // On the store's thread, without waiting: the window goes on meanwhile.
        threaded_->post(work, [answered](std::exception_ptr failed) { answered(!failed); });
        return;
    }
    bool done = true;
    try {
        work(cycle_->store());
    } catch (const records::RecordError&) {
        done = false;
    }
    answered(done);
}

void ProductionStation::storeAnswered(bool writable) {
    if (!writable) {
        on(production::station::StoreAway{});
        return;
    }
    const bool wasAway = station_.state().recordsAway;
    on(production::station::StoreBack{});
    // A device written without its row that still lies on the reader: written again and
    // recorded at the next look, its label with it.
    if (wasAway && station_.state().device.phase == production::station::Phase::NotRecorded) {
        watch_.writeAgain();
    }
}

bool ProductionStation::busy() const {
    return autoWriting_ || buttonWriting_ || (threaded_ != nullptr && threaded_->waiting());
}

void ProductionStation::on(const production::station::Event& event) {
    station_.on(event);
    show();
}

void ProductionStation::finished(const production::DeviceOutcome& device,
                                 production::Trigger trigger) {
    for (const production::station::Event& event :
         production::deviceEvents(device, trigger == production::Trigger::Automatic)) {
        station_.on(event);
    }
    showCounters();
    show();
    play(device.outcome.passed ? sound::Cue::Pass : sound::Cue::Fail);
    // Failed devices print no label: the streak counts the devices that tried.
    if (!device.outcome.passed || !cycle_->settings().label) {
        return;
    }
    const bool pause = labels_.labelled(device.labelError);
    panel_->setLabelFailures(labels_.failures());
    if (pause && looking()) {
        pauseForPrinter();
    }
}

void ProductionStation::play(sound::Cue cue) {
    if (cycle_->settings().sound && player_) {
        player_->play(cue);
    }
}

void ProductionStation::pauseForPrinter() {
    timer_->stop();
    on(production::station::PrinterPaused{});
    host_.panel().log("Continuous mode paused, " +
                      std::to_string(production::LabelStreak::kPauseAfter) +
                      " labels in a row not printed");
    // Not inside the automatic write: the box runs an event loop of its own.
    QTimer::singleShot(0, this, [this] { askToResume(); });
}

void ProductionStation::askToResume() {
    if (busy() || host_.handlerDepth() > 0) {
        // A click's write is on its way: ask once it is done, never leave the line paused.
        QTimer::singleShot(50, this, [this] { askToResume(); });
        return;
    }
    host_.guarded([this] {
        host_.confirmPause(labels_.pauseMessage());
        labels_.resume();
        host_.panel().log("Continuous mode resumed");
        // A reader lost meanwhile waits for "Detect Product".
        if (host_.binding() && cycle_->settings().autoStart && !station_.state().readerLost) {
            timer_->start();
        }
        on(production::station::OperatorOk{});
    });
}

void ProductionStation::layoutPanel() {
    const int top = band_->geometry().bottom() + 1;
    const QWidget& window = host_.hostWidget();
    panel_->setGeometry(0, top, window.width(), std::max(kPanelHeight, window.height() - top));
}

void ProductionStation::stopLooks() {
    timer_->stop();
    on(production::station::ReaderLost{});
}

std::string ProductionStation::stateText() const {
    return state_->text().toStdString();
}

void ProductionStation::show() {
    const production::station::Panel panel = station_.panel();
    const bool changed = !(panel == panel_->shown());
    panel_->display(panel);
    state_->setText(QString::fromStdString(panel.band));
    lastUid_->setText("UID: " + QString::fromStdString(panel.uid));
    // The write status of a device no longer shown would stand beside another's word.
    if (changed && (!panel.showsDevice || !station_.state().unreadable.empty())) {
        host_.panel().setText(reader::Field::WriteResult, "");
        host_.panel().setColor(reader::Field::WriteResult, reader::kGray);
    }
}

void ProductionStation::retryRecords() {
    if (host_.handlerDepth() > 0 || autoWriting_) {
        return;
    }
    askStore([](records::RecordStore& store) { store.retry(); },
             [this](bool done) {
                 // Back after an outage: the server's figures replace those counted meanwhile.
                 // A device on its way counts them itself.
                 if (host_.handlerDepth() == 0 && !autoWriting_) {
                     try {
                         cycle_->counters().follow();
                     } catch (const records::RecordError&) {
                         // Asked again with the next retry or device.
                     }
                 }
                 if (!done) {
                     // Refused: the next record would be refused too.
                     on(production::station::StoreAway{});
                 }
                 showCounters();
             });
}

void ProductionStation::showRecords() {
    const std::string text = cycle_->store().bandText();
    records_->setText(QString::fromStdString(text));
    QPalette palette = records_->palette();
    palette.setColor(QPalette::Window,
                     text.empty() ? band_->palette().color(QPalette::Window) : QColor(255, 255, 0));
    records_->setPalette(palette);
}

std::string ProductionStation::recordsText() const {
    return records_->text().toStdString();
}

void ProductionStation::showCounters() {
    showRecords();
    const production::Counters& counters = cycle_->counters();
    passes_->setText(QString("Pass: %1").arg(counters.passes()));
    failures_->setText(QString("Fail: %1").arg(counters.failures()));
    total_->setText(QString("Total: %1").arg(counters.total()));
    yield_->setText(QString("Yield: %1 %").arg(counters.yieldPercent(), 0, 'f', 1));
}

}  // namespace app
