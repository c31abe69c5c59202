#include "app/main_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStandardItemModel>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <exception>

#include "app/engineer_desk.h"
#include "app/focus_frame_style.h"
#include "app/production_layout.h"
#include "app/production_station.h"
#include "config/engineer_password.h"
#include "config/ini_file.h"
#include "config/production_settings.h"
#include "config/reader_library.h"
#include "config/station_settings.h"
#include "label/label_report.h"
#include "platform/files.h"
#include "platform/jpeg_image.h"
#include "platform/text.h"
#include "production/label_streak.h"
#include "production/work_order.h"
#include "reader/detection.h"
#include "reader/tag_read.h"
#include "reader/tag_write.h"
#include "records/kept_files.h"

namespace app {
namespace {

// Names keep the settings file's bytes; only what the operator sees is decoded.
QString shown(const std::string& bytes) {
    return QString::fromUtf8(platform::shownText(bytes));
}

// Qt reads "[*]" in a window title as the place of its "modified" mark; "[*][*]"
// stands for the text itself.
QString literalTitle(const QString& title) {
    QString escaped = title;
    return escaped.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// Replaces the list's items; each keeps the file's bytes as its data. Added in
// one step: a thousand models would otherwise cost a thousand model updates.
void fillList(QComboBox* list, const std::vector<std::string>& items) {
    list->clear();
    auto* model = qobject_cast<QStandardItemModel*>(list->model());  // the list's own
    if (model == nullptr) {
        for (const std::string& item : items) {
            list->addItem(shown(item), QByteArray::fromStdString(item));
        }
        return;
    }
    QList<QStandardItem*> rows;
    rows.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items) {
        auto* row = new QStandardItem(shown(item));  // owned by the model once appended
        row->setData(QByteArray::fromStdString(item), Qt::UserRole);
        rows.append(row);
    }
    model->invisibleRootItem()->appendRows(rows);
}

std::string itemBytes(const QComboBox* list, int index) {
    return list->itemData(index).toByteArray().toStdString();
}

std::vector<std::string> listItems(const QComboBox* list) {
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) {
        items.push_back(itemBytes(list, i));
    }
    return items;
}

std::string selectedItem(const QComboBox* list) {
    const int index = list->currentIndex();
    return index < 0 ? std::string() : itemBytes(list, index);
}

template <typename T>
T* makeControl(QWidget* parent, const char* name, const QRect& geometry) {
    auto* control = new T(parent);  // owned by its Qt parent
    control->setObjectName(name);
    control->setGeometry(geometry);
    return control;
}

QFrame* makeBand(QWidget* parent, const char* name, int top, int height) {
    auto* band = makeControl<QFrame>(parent, name, QRect(0, top, 407, height));
    band->setFrameStyle(QFrame::Panel | QFrame::Raised);
    band->setAutoFillBackground(true);
    return band;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, const QRect& geometry, const char* text,
                    std::uint32_t colour, bool readOnly) {
    auto* edit = makeControl<QLineEdit>(parent, name, geometry);
    edit->setText(text);
    edit->setReadOnly(readOnly);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, toQColor(colour));
    edit->setPalette(palette);
    return edit;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QRect& geometry,
                        const char* text) {
    auto* button = makeControl<QPushButton>(parent, name, geometry);
    button->setText(text);
    return button;
}

constexpr std::uint32_t kWindowColour = 0xFFFFFF;

// A list takes the wheel only while it is open: a turn over a closed list would choose
// another model or current (and so another code) without a click.
class ClosedListWheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            auto* list = qobject_cast<QComboBox*>(watched);
            if (list != nullptr && !list->view()->isVisible()) {
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QColor toQColor(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

void LogoLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

void BandSplitter::mousePressEvent(QMouseEvent* event) {
    lastY_ = static_cast<int>(event->globalPosition().y());
}

void BandSplitter::mouseMoveEvent(QMouseEvent* event) {
    const int y = static_cast<int>(event->globalPosition().y());
    emit dragged(y - lastY_);
    lastY_ = y;
}

MainWindow::MainWindow(AppOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName("Form1");
    buildControls();
    // Worked out once: a program file replaced while the tool runs (an update) is
    // then named "<path> (deleted)", and the settings would no longer be found.
    programPath_ =
        options_.programPath.empty() ? platform::programFilePath() : options_.programPath;
    stationPaths_ = config::readStationPaths(platform::directoryOf(programPath_),
                                             platform::replaceExtension(programPath_, ".ini"));
    settingsPath_ = stationPaths_.settingsFile;
    const config::IniFile settings(settingsPath_);
    Reader = std::make_unique<reader::ReaderBinding>(config::readerLibraryPath(
        settings, platform::directoryOf(programPath_), options_.libraryName));
    guarded([&] { startUp(settings); });
}

MainWindow::~MainWindow() {
    // QWidget's own destructor still sends events (the window closes and hides): production
    // mode must not see them once this window is only a QWidget.
    if (Production != nullptr) {
        removeEventFilter(Production);
        Production->finishWork();  // a device's write on its way still uses the reader
    }
    // Nothing to save: the memory file took every change when it was made.
}

void MainWindow::buildControls() {
    setWindowTitle("QOVA - Tool Ver..0.1");
    move(195, 66);
    resize(407, 480);  // client area of the 415 x 507 window
    setFont(QFont("MS Sans Serif", 8));

    // Each control keeps the original's object name: tests and station tools find it by that.
    DetectBand = makeBand(this, "Panel2", 0, 89);
    DetectButton = makeButton(DetectBand, "DetectButton", {8, 9, 169, 33}, "&Detect Product");
    ProductEdit = makeEdit(DetectBand, "ProductEdit", {192, 15, 198, 21}, "Product Name",
                           reader::kYellow, true);
    DetectEdit = makeEdit(DetectBand, "DetectEdit", {8, 49, 385, 21}, "", reader::kGray, true);

    ModelBand = makeBand(this, "Panel3", 89, 50);
    ModelCaption = makeControl<QLabel>(ModelBand, "Panel1", {8, 8, 169, 33});
    ModelCaption->setText("Select Model");
    ModelCaption->setAlignment(Qt::AlignCenter);
    ModelCaption->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ModelList = makeControl<QComboBox>(ModelBand, "ModeComboBox", {192, 11, 200, 22});

    ModelBandSplitter = makeControl<BandSplitter>(this, "Splitter1", {0, 139, 407, 3});

    ReadBand = makeBand(this, "Panel4", 142, 113);
    ReadButton = makeButton(ReadBand, "ReadButton", {8, 9, 169, 66}, "&Read Data");
    ReadCodeCaption = makeButton(ReadBand, "Button4", {192, 14, 75, 25}, "Code");
    ReadCodeEdit = makeEdit(ReadBand, "ReadCodeEdit", {273, 15, 121, 21}, "", kWindowColour, false);
    ReadCurrentCaption = makeButton(ReadBand, "Button3", {192, 49, 75, 25}, "Current");
    ReadCurrentEdit =
        makeEdit(ReadBand, "ReadCurrentEdit", {272, 53, 121, 21}, "", kWindowColour, false);
    ReadResultEdit =
        makeEdit(ReadBand, "ReadResultEdit", {8, 83, 385, 21}, "", reader::kGray, true);

    ReadBandSplitter = makeControl<BandSplitter>(this, "Splitter2", {0, 255, 407, 3});

    WriteBand = makeBand(this, "Panel5", 258, 109);
    WriteButton = makeButton(WriteBand, "WriteButton", {8, 8, 169, 66}, "&Write Data");
    WriteCodeCaption = makeButton(WriteBand, "Button6", {192, 12, 75, 25}, "Code");
    CodeEdit = makeEdit(WriteBand, "CodeEdit", {274, 13, 121, 21}, "", kWindowColour, false);
    WriteCurrentCaption = makeButton(WriteBand, "Button5", {192, 47, 75, 25}, "Current");
    CurrentComboBox = makeControl<QComboBox>(WriteBand, "CurrentComboBox", {277, 47, 118, 19});
    WriteResultEdit =
        makeEdit(WriteBand, "WriteResultEdit", {8, 80, 385, 21}, "", reader::kGray, true);

    LogoImage = makeControl<LogoLabel>(this, "LogoImage", {8, 374, 385, 83});
    LogoImage->setScaledContents(true);

    // Dragging a splitter changes the height of the band above it.
    for (auto [splitter, band] :
         {std::pair{ModelBandSplitter, ModelBand}, std::pair{ReadBandSplitter, ReadBand}}) {
        splitter->setCursor(Qt::SizeVerCursor);
        connect(splitter, &BandSplitter::dragged, this, [this, band = band](int delta) {
            band->resize(band->width(), std::max(0, band->height() + delta));
            layoutBands();
        });
    }

    // Keyboard: the tab stops follow the controls top to bottom, left to right. The captions
    // beside the fields do nothing and the read-only fields only show: neither is a stop (a
    // click still selects a field's text to copy it).
    for (QPushButton* caption :
         {ReadCodeCaption, ReadCurrentCaption, WriteCodeCaption, WriteCurrentCaption}) {
        caption->setFocusPolicy(Qt::NoFocus);
    }
    for (QLineEdit* shownOnly : {ProductEdit, DetectEdit, ReadResultEdit, WriteResultEdit}) {
        shownOnly->setFocusPolicy(Qt::ClickFocus);
    }
    const QList<QWidget*> focusOrder = {DetectButton,    ModelList,   ReadButton, ReadCodeEdit,
                                        ReadCurrentEdit, WriteButton, CodeEdit,   CurrentComboBox};
    for (qsizetype i = 1; i < focusOrder.size(); ++i) {
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
    }
    auto* wheelGuard = new ClosedListWheelGuard(this);  // owned by this window
    for (QComboBox* list : {ModelList, CurrentComboBox}) {
        list->installEventFilter(wheelGuard);
        list->setFocusPolicy(Qt::StrongFocus);  // no focus from a wheel turn either
    }
    // Made after the controls: the window deletes its children in order, the style last.
    auto* focusStyle = new FocusFrameStyle;
    focusStyle->setParent(this);  // owned by this window
    for (QWidget* stop : focusOrder) {
        stop->setStyle(focusStyle);
    }

    // Operator choices only: selecting from code raises no handler.
    connect(ModelList, &QComboBox::activated, this,
            [this] { guarded([this] { ModelListChange(); }); });
    connect(CurrentComboBox, &QComboBox::activated, this,
            [this] { guarded([this] { CurrentComboBoxChange(); }); });
    connect(DetectButton, &QPushButton::clicked, this,
            [this] { guarded([this] { DetectButtonClick(); }); });
    connect(ReadButton, &QPushButton::clicked, this,
            [this] { guarded([this] { ReadButtonClick(); }); });
    connect(WriteButton, &QPushButton::clicked, this,
            [this] { guarded([this] { WriteButtonClick(); }); });
    connect(LogoImage, &LogoLabel::clicked, this,
            [this] { guarded([this] { LogoImageClick(); }); });
}

// Bands stack from the top, each as wide as the window (production mode: as its column of
// controls beside the result panel); the splitters follow the band above them.
void MainWindow::layoutBands() {
    const int bandWidth = Production != nullptr ? ProductionLayout::kColumnWidth : width();
    int top = 0;
    for (QWidget* band :
         {static_cast<QWidget*>(DetectBand), static_cast<QWidget*>(ModelBand),
          static_cast<QWidget*>(ModelBandSplitter), static_cast<QWidget*>(ReadBand),
          static_cast<QWidget*>(ReadBandSplitter), static_cast<QWidget*>(WriteBand)}) {
        band->setGeometry(0, top, bandWidth, band->height());
        top += band->height();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBands();
}

void MainWindow::guarded(const std::function<void()>& handler) {
    if (Production != nullptr && Production->busy()) {
        return;
    }
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } running(handlerDepth_);
    std::string message;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "Unknown error";
    }
    showError(message);
}

void MainWindow::showError(const std::string& message) {
    if (options_.showError) {
        options_.showError(message);
    } else {
        QMessageBox::critical(this, windowTitle(), shown(message));
    }
}

bool MainWindow::confirmRewrite(const std::string& question) {
    if (Engineer != nullptr && !Engineer->allows("rewrite")) {
        return false;
    }
    if (options_.confirmRewrite) {
        return options_.confirmRewrite(question);
    }
    return QMessageBox::question(this, windowTitle(), shown(question),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void MainWindow::confirmPause(const std::string& message) {
    if (options_.confirmPause) {
        options_.confirmPause(message);
        return;
    }
    QMessageBox box(QMessageBox::Warning, windowTitle(), shown(message), QMessageBox::Ok, this);
    box.setObjectName("PauseMessage");
    // Over the controls' column once it shows: the result panel stays in sight.
    if (const auto* layout = findChild<ProductionLayout*>()) {
        QTimer::singleShot(0, &box, [layout, &box] { layout->placeBesidePanel(box); });
    }
    box.exec();
}

std::unique_ptr<sound::CuePlayer> MainWindow::makeSoundPlayer() {
    if (!options_.playSound) {
        return sound::makeSystemPlayer();
    }
    // The options' sounds, for tests.
    class OptionsPlayer : public sound::CuePlayer {
    public:
        explicit OptionsPlayer(std::function<void(sound::Cue)> play) : play_(std::move(play)) {}
        void play(sound::Cue cue) override { play_(cue); }

    private:
        std::function<void(sound::Cue)> play_;
    };
    return std::make_unique<OptionsPlayer>(options_.playSound);
}

std::string MainWindow::programPath() const {
    return programPath_;
}

std::string MainWindow::settingsPath() const {
    return settingsPath_;
}

std::vector<platform::KeptFile> MainWindow::keptFiles(const std::string& records) const {
    return records::keptFiles({records, stationPaths_.stationDirectory, settingsPath_,
                               selectionMemoryPath_,
                               oplog::dayLogFile(LogDirectory, LogBaseName, options_.clock),
                               production::WorkOrderFile(stationPaths_.stationDirectory).path()});
}

void MainWindow::startUp(const config::IniFile& settings) {
    const std::string program = programPath();
    selectionMemory_ = config::SelectionMemory();
    LogDirectory = stationPaths_.stationDirectory + platform::kPathSeparator + "LOG" +
                   platform::kPathSeparator;
    LogBaseName = platform::baseNameOf(program);
    const config::StationSettings station = config::readStationSettings(settings);
    selectionMemoryPath_ = stationPaths_.memoryFile(station.memoryFile);
    // An unreadable memory is reported, and start-up goes on with an empty one
    // that refuses to overwrite the file.
    guarded([this] { selectionMemory_.Load(selectionMemoryPath_); });
    // The most recent selection, restored once the lists are filled.
    const config::RememberedSelection last = selectionMemory_.FindRememberedCurrent({});
    SelectedModel = last.model;
    SelectedCurrent = last.current;
    setWindowTitle(literalTitle(shown(station.caption)));
    ProductEdit->setText(shown(station.productName));
    const std::string logoPath =
        stationPaths_.logoDirectory + platform::kPathSeparator + station.logoFile;
    dayLogSwitch_ = station.debug;
    WriteLog(station.caption + " Start");
    for (const std::string& line : Reader->loadReport()) {
        WriteLog(line);
    }
    if (platform::isExistingFile(logoPath)) {
        // A broken logo is reported, and the tool starts without it.
        guarded([&] {
            LogoImage->setPixmap(
                QPixmap::fromImage(platform::loadJpeg(logoPath, {.target = LogoImage->size()})));
        });
    }
    fillList(ModelList, settings.readKeyNames("SelectModule"));
    ModelList->setCurrentIndex(-1);
    try {
        if (options_.beforeRestore) {
            options_.beforeRestore();
        }
        config::RestoreSelection(*this, settings, selectionMemory_, SelectedModel, SelectedCurrent);
    } catch (...) {
        WriteLog("Exception.");
    }
    LastLabelText = "0ma";

    const config::ProductionSettings production =
        config::readProductionSettings(settings, QSysInfo::machineHostName().toStdString());
    if (production.enabled) {
        // Each device's row and label name the model and current chosen: the code they stand
        // for is the one written, never a code typed into the box (a keystroke, or a barcode
        // scanner's, would go to every later device with nothing saying so).
        CodeEdit->setReadOnly(true);
        CodeEdit->setFocusPolicy(Qt::ClickFocus);
        Production = new ProductionStation(*this, production,
                                           stationPaths_.stationDirectory);  // owned by this window
        layoutBands();
        guarded([this] { Production->open(); });
    }

    // The engineer's sign-in and the work order: nothing changes without their key and file.
    EngineerDesk::Surroundings desk;
    desk.log = [this](const std::string& line) { WriteLog(line); };
    desk.holdChanged = [this] { applyHold(); };
    desk.showOrder = [this](const std::string& model, const std::string& current) {
        // Chosen already: the order file changes at every device, and choosing again would
        // read the settings file again, so that a code edited there would go out unseen.
        if (modelText() == model && currentText() == current) {
            return true;
        }
        const config::IniFile settings(settingsPath());
        config::RestoreSelection(*this, settings, selectionMemory_, model, current);
        config::CurrentComboBoxChange(*this, settings);  // the code box follows the current
        // An order another program started shows as the next device's and, in continuous
        // mode, is logged as a change of selection.
        selectionChanged();
        return modelText() == model && currentText() == current;
    };
    desk.model = [this] { return modelText(); };
    desk.current = [this] { return currentText(); };
    desk.guarded = [this](const std::function<void()>& handler) { guarded(handler); };
    desk.working = [this] {
        return handlerDepth_ > 0 || (Production != nullptr && Production->busy());
    };
    Engineer = new EngineerDesk(
        *this, config::readEngineerSettings(settings), stationPaths_.stationDirectory,
        std::move(desk),
        options_.engineerClock ? options_.engineerClock : std::chrono::steady_clock::now);
    applyHold();
}

void MainWindow::readLabelLayout() {
    if (labelForm_ != nullptr) {
        labelForm_->applyLayout(config::IniFile(settingsPath()));
    }
}

void MainWindow::holdSelection(bool held) {
    productionHeld_ = held;
    applyHold();
}

void MainWindow::applyHold() {
    // The code box follows the lists through their handlers, which wait while a device is
    // written: a list changed meanwhile would send its model and current with the old code.
    // A running work order keeps its own; with the engineer's key only the engineer chooses.
    const bool held = productionHeld_ || (Engineer != nullptr && Engineer->holdsLists());
    ModelList->setEnabled(!held);
    CurrentComboBox->setEnabled(!held);
}

std::shared_ptr<void> MainWindow::holdOrder() {
    return Engineer != nullptr ? Engineer->holdOrder() : nullptr;
}

std::string MainWindow::holdBack(const std::string& model, const std::string& current) {
    if (Engineer == nullptr) {
        return {};
    }
    const std::string held = Engineer->holdBack(model, current);
    if (!held.empty()) {
        // An order started, changed or ended elsewhere (the command line): the window shows the
        // order as it is before the next device.
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { Engineer->refresh(); }); }, Qt::QueuedConnection);
    }
    return held;
}

std::string MainWindow::workOrderNumber() {
    return Engineer != nullptr ? Engineer->orderNumber() : std::string();
}

// Production mode calls it on the station's worker: the count goes to the disk there, the panel
// follows on the window's thread.
void MainWindow::devicePassed(const reader::Outcome& outcome) {
    if (Engineer == nullptr) {
        return;
    }
    const std::string problem = Engineer->countPassed(outcome);
    QMetaObject::invokeMethod(
        this,
        [this, problem] {
            if (!problem.empty()) {
                WriteLog(problem);
            }
            Engineer->refresh();
        },
        Qt::QueuedConnection);
}

void MainWindow::releaseReader() {
    Reader.reset();
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        guarded([this] { readLabelLayout(); });
    }
    return QWidget::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (Production != nullptr && Engineer != nullptr &&
        !Engineer->allows("leave production mode")) {
        event->ignore();
        return;
    }
    // The device on the reader is finished first: its verify, record, label and log lines,
    // and the result the operator sees, before the window goes.
    if (Production != nullptr && Production->busy()) {
        closeAfterDevice_ = true;
        event->ignore();
        return;
    }
    guarded([this] { releaseReader(); });
    event->accept();
}

void MainWindow::deviceDone() {
    if (closeAfterDevice_) {
        closeAfterDevice_ = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void MainWindow::DetectButtonClick() {
    reader::DetectionHooks hooks;
    hooks.binding = [this] { return Reader.get(); };
    hooks.processEvents = options_.processEvents
                              ? options_.processEvents
                              : std::function<void()>([] { QApplication::processEvents(); });
    hooks.sleep = options_.sleep ? options_.sleep
                                 : std::function<void(int)>([](int ms) { QThread::msleep(ms); });
    const reader::Outcome outcome = reader::runDetection(*this, hooks);
    if (Production != nullptr) {
        Production->detected(outcome);
    }
}

void MainWindow::ReadButtonClick() {
    if (!Reader) {
        return;  // the window is closing
    }
    const config::IniFile settings(settingsPath());
    reader::runTagRead(*Reader, settings, *this);
}

void MainWindow::WriteButtonClick() {
    if (!Reader) {
        return;  // the window is closing
    }
    // A work order at its quantity (or unreadable) writes nothing more.
    if (const std::string held = holdBack(modelText(), currentText()); !held.empty()) {
        WriteLog("Error : " + held + ", nothing sent");
        setText(reader::Field::WriteResult, held);
        setColor(reader::Field::WriteResult, reader::kYellow);
        return;
    }
    if (Production != nullptr) {
        Production->writeButton();
        return;
    }
    const reader::Outcome outcome = reader::runTagWrite(*Reader, *this, writeHooks());
    if (outcome.passed) {
        devicePassed(outcome);
    }
}

reader::WriteHooks MainWindow::writeHooks() {
    reader::WriteHooks hooks;
    hooks.select = [this](const std::string& model, const std::string& current) {
        SelectedModel = model;
        SelectedCurrent = current;
    };
    hooks.remember = [this](const std::string& model, const std::string& current) {
        const std::string notice =
            selectionMemory_.RememberSelection(model, current, selectionMemoryPath_);
        if (!notice.empty()) {
            WriteLog(notice);
        }
    };
    hooks.printLabel = [this](const std::string& text) { PrintLabel(text); };
    return hooks;
}

void MainWindow::ModelListChange() {
    config::ModelListChange(*this, config::IniFile(settingsPath()), selectionMemory_);
    selectionChanged();
}

void MainWindow::CurrentComboBoxChange() {
    config::CurrentComboBoxChange(*this, config::IniFile(settingsPath()));
    selectionChanged();
}

// Production mode shows the model and current the next device gets (continuous mode also logs
// a change): a device's code never changes unseen.
void MainWindow::selectionChanged() {
    if (Production != nullptr) {
        Production->selectionChanged();
    }
}

void MainWindow::LogoImageClick() {
    ReprintLabel();
}

void MainWindow::WriteLog(const std::string& message, int level) {
    oplog::WriteLog(dayLogSwitch_, LogDirectory, LogBaseName, message, level, options_.clock);
}

void MainWindow::PrintLabel(const std::string& text) {
    PrintLabel(text, {});
}

void MainWindow::PrintLabel(const std::string& text, const std::string& dataMatrix) {
    const std::unique_ptr<label::HandedLabel> handed = handOverLabel(text, dataMatrix);
    try {
        handed->finish();
    } catch (const label::PrintError& error) {
        labelNotPrinted(error.what());
        throw;
    }
}

std::unique_ptr<label::HandedLabel> MainWindow::handOverLabel(const std::string& text,
                                                              const std::string& dataMatrix) {
    if (labelForm_ == nullptr) {
        throw std::runtime_error("The label window is missing: no label was printed.");
    }
    // Kept also when no label comes out, so that a reprint works once the printer is back.
    LastLabelText = text;
    LastLabelCode = dataMatrix;
    try {
        return labelForm_->handOver(text, dataMatrix);
    } catch (const label::PrintError& error) {
        labelNotPrinted(error.what());
        throw;
    }
}

void MainWindow::labelNotPrinted(const std::string& why) {
    // No label came out: say so, in the log and to the operator.
    WriteLog("Print Error : " + why);
}

void MainWindow::ReprintLabel() {
    // A production label names its device in its code: printed again only for that device, shown
    // passed on the panel (never onto the device that failed after it).
    if (Production != nullptr && !LastLabelCode.empty()) {
        const production::station::Device& shown = Production->station().state().device;
        if (shown.phase != production::station::Phase::Passed || shown.uid.empty() ||
            LastLabelCode.rfind(shown.uid + ";", 0) != 0) {
            WriteLog(
                "RePrint refused : the last label belongs to another device than the one "
                "shown");
            setText(reader::Field::WriteResult, "Label not reprinted: not this device's");
            setColor(reader::Field::WriteResult, reader::kYellow);
            return;
        }
    }
    try {
        PrintLabel(LastLabelText, LastLabelCode);
    } catch (const label::PrintError& error) {
        if (Production == nullptr) {
            throw;  // the window's box, as the original shows it
        }
        // Production mode says it beside the panel: a box would hold the line, devices going
        // by unlooked-at while the panel still shows the one before.
        setText(reader::Field::WriteResult,
                "Label not reprinted: " + production::shortLabelProblem(error.what()));
        setColor(reader::Field::WriteResult, reader::kYellow);
        return;
    }
    WriteLog("RePrint : " + LastLabelText);
}

QLineEdit* MainWindow::field(reader::Field which) const {
    switch (which) {
        case reader::Field::Detect:
            return DetectEdit;
        case reader::Field::ReadResult:
            return ReadResultEdit;
        case reader::Field::ReadCode:
            return ReadCodeEdit;
        case reader::Field::ReadCurrent:
            return ReadCurrentEdit;
        case reader::Field::WriteResult:
            return WriteResultEdit;
    }
    return DetectEdit;
}

void MainWindow::setText(reader::Field which, const std::string& text) {
    field(which)->setText(shown(text));
}

void MainWindow::setColor(reader::Field which, std::uint32_t colour) {
    QLineEdit* edit = field(which);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, toQColor(colour));
    edit->setPalette(palette);
}

std::string MainWindow::modelText() const {
    return selectedItem(ModelList);
}
std::string MainWindow::currentText() const {
    return selectedItem(CurrentComboBox);
}
// The code as the settings file has it, unless the operator typed another one.
std::string MainWindow::codeText() const {
    const QString text = CodeEdit->text();
    return text == shown(codeBytes_) ? codeBytes_ : text.toUtf8().toStdString();
}

std::vector<std::string> MainWindow::modelItems() const {
    return listItems(ModelList);
}

std::vector<std::string> MainWindow::currentItems() const {
    return listItems(CurrentComboBox);
}

void MainWindow::selectModel(int index) {
    ModelList->setCurrentIndex(index < ModelList->count() ? index : -1);
}

void MainWindow::selectCurrent(int index) {
    CurrentComboBox->setCurrentIndex(index < CurrentComboBox->count() ? index : -1);
}

void MainWindow::setCurrentItems(const std::vector<std::string>& items) {
    fillList(CurrentComboBox, items);
    CurrentComboBox->setCurrentIndex(-1);
}

void MainWindow::setCodeText(const std::string& code) {
    codeBytes_ = code;
    CodeEdit->setText(shown(code));
}

}  // namespace app
