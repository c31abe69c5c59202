#include "app/main_window.h"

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
#include <exception>

#include "app/production_station.h"
#include "config/ini_file.h"
#include "config/production_settings.h"
#include "config/reader_library.h"
#include "config/station_settings.h"
#include "label/label_report.h"
#include "platform/files.h"
#include "platform/jpeg_image.h"
#include "platform/text.h"
#include "reader/detection.h"
#include "reader/tag_read.h"
#include "reader/tag_write.h"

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

TForm1::TForm1(AppOptions options, QWidget* parent)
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
    Reader = std::make_unique<reader::CCR95HFDLLWORKER>(config::readerLibraryPath(
        settings, platform::directoryOf(programPath_), options_.libraryName));
    guarded([&] { FormCreate(settings); });
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::buildControls() {
    setWindowTitle("QOVA - Tool Ver..0.1");
    move(195, 66);
    resize(407, 480);  // client area of the 415 x 507 window
    setFont(QFont("MS Sans Serif", 8));

    Panel2 = makeBand(this, "Panel2", 0, 89);
    DetectButton = makeButton(Panel2, "DetectButton", {8, 9, 169, 33}, "Detect Product");
    ProductEdit =
        makeEdit(Panel2, "ProductEdit", {192, 15, 198, 21}, "Product Name", reader::kYellow, true);
    DetectEdit = makeEdit(Panel2, "DetectEdit", {8, 49, 385, 21}, "", reader::kGray, true);

    Panel3 = makeBand(this, "Panel3", 89, 50);
    Panel1 = makeControl<QLabel>(Panel3, "Panel1", {8, 8, 169, 33});
    Panel1->setText("Select Model");
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ModeComboBox = makeControl<QComboBox>(Panel3, "ModeComboBox", {192, 11, 200, 22});

    Splitter1 = makeControl<BandSplitter>(this, "Splitter1", {0, 139, 407, 3});

    Panel4 = makeBand(this, "Panel4", 142, 113);
    ReadButton = makeButton(Panel4, "ReadButton", {8, 9, 169, 66}, "Read Data");
    Button4 = makeButton(Panel4, "Button4", {192, 14, 75, 25}, "Code");
    ReadCodeEdit = makeEdit(Panel4, "ReadCodeEdit", {273, 15, 121, 21}, "", kWindowColour, false);
    Button3 = makeButton(Panel4, "Button3", {192, 49, 75, 25}, "Current");
    ReadCurrentEdit =
        makeEdit(Panel4, "ReadCurrentEdit", {272, 53, 121, 21}, "", kWindowColour, false);
    ReadResultEdit = makeEdit(Panel4, "ReadResultEdit", {8, 83, 385, 21}, "", reader::kGray, true);

    Splitter2 = makeControl<BandSplitter>(this, "Splitter2", {0, 255, 407, 3});

    Panel5 = makeBand(this, "Panel5", 258, 109);
    WriteButton = makeButton(Panel5, "WriteButton", {8, 8, 169, 66}, "Write Data");
    Button6 = makeButton(Panel5, "Button6", {192, 12, 75, 25}, "Code");
    CodeEdit = makeEdit(Panel5, "CodeEdit", {274, 13, 121, 21}, "", kWindowColour, false);
    Button5 = makeButton(Panel5, "Button5", {192, 47, 75, 25}, "Current");
    CurrentComboBox = makeControl<QComboBox>(Panel5, "CurrentComboBox", {277, 47, 118, 19});
    WriteResultEdit =
        makeEdit(Panel5, "WriteResultEdit", {8, 80, 385, 21}, "", reader::kGray, true);

    LogoImage = makeControl<LogoLabel>(this, "LogoImage", {8, 374, 385, 83});
    LogoImage->setScaledContents(true);

    // Dragging a splitter changes the height of the band above it.
    for (auto [splitter, band] : {std::pair{Splitter1, Panel3}, std::pair{Splitter2, Panel4}}) {
        splitter->setCursor(Qt::SizeVerCursor);
        connect(splitter, &BandSplitter::dragged, this, [this, band = band](int delta) {
            band->resize(band->width(), std::max(0, band->height() + delta));
            layoutBands();
        });
    }

    const QList<QWidget*> focusOrder = {
        DetectButton,    ProductEdit,     DetectEdit,   ModeComboBox,   ReadButton,  Button3,
        ReadCurrentEdit, Button4,         ReadCodeEdit, ReadResultEdit, WriteButton, Button5,
        Button6,         CurrentComboBox, CodeEdit,     WriteResultEdit};
    for (qsizetype i = 1; i < focusOrder.size(); ++i) {
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
    }

    // Operator choices only: selecting from code raises no handler.
    connect(ModeComboBox, &QComboBox::activated, this,
            [this] { guarded([this] { ModeComboBoxChange(); }); });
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

// Bands stack from the top, each as wide as the window; the splitters follow the
// band above them.
void TForm1::layoutBands() {
    int top = 0;
    for (QWidget* band : {static_cast<QWidget*>(Panel2), static_cast<QWidget*>(Panel3),
                          static_cast<QWidget*>(Splitter1), static_cast<QWidget*>(Panel4),
                          static_cast<QWidget*>(Splitter2), static_cast<QWidget*>(Panel5)}) {
        band->setGeometry(0, top, width(), band->height());
        top += band->height();
    }
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBands();
}

void TForm1::guarded(const std::function<void()>& handler) {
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

void TForm1::showError(const std::string& message) {
    if (options_.showError) {
        options_.showError(message);
    } else {
        QMessageBox::critical(this, windowTitle(), shown(message));
    }
}

bool TForm1::confirmRewrite(const std::string& question) {
    if (options_.confirmRewrite) {
        return options_.confirmRewrite(question);
    }
    return QMessageBox::question(this, windowTitle(), shown(question),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

std::string TForm1::programPath() const {
    return programPath_;
}

std::string TForm1::settingsPath() const {
    return settingsPath_;
}

void TForm1::FormCreate(const config::IniFile& settings) {
    const std::string program = programPath();
    ModuleList = config::SelectionMemory();
    AppDirectory = stationPaths_.logoDirectory + platform::kPathSeparator;
    LogDirectory = stationPaths_.stationDirectory + platform::kPathSeparator + "LOG" +
                   platform::kPathSeparator;
    LogBaseName = platform::baseNameOf(program);
    const config::StationSettings station = config::readStationSettings(settings);
    ModuleFilePath = stationPaths_.memoryFile(station.memoryFile);
    // An unreadable memory is reported, and start-up goes on with an empty one
    // that refuses to overwrite the file.
    guarded([this] { ModuleList.Load(ModuleFilePath); });
    SelectedModel.clear();
    ModuleList.FindRememberedCurrent(SelectedModel, SelectedCurrent);
    setWindowTitle(literalTitle(shown(station.caption)));
    ProductEdit->setText(shown(station.productName));
    const std::string logoPath = AppDirectory + station.logoFile;
    DebugSetting = station.debug;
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
    fillList(ModeComboBox, settings.readKeyNames("SelectModule"));
    ModeComboBox->setCurrentIndex(-1);
    try {
        if (options_.beforeRestore) {
            options_.beforeRestore();
        }
        config::RestoreSelection(*this, settings, ModuleList, SelectedModel, SelectedCurrent);
    } catch (...) {
        WriteLog("Exception.");
    }
    LastLabelText = "0ma";

    const config::ProductionSettings production =
        config::readProductionSettings(settings, QSysInfo::machineHostName().toStdString());
    if (production.enabled) {
        Production = new ProductionStation(*this, production,
                                           stationPaths_.stationDirectory);  // owned by this window
        guarded([this] { Production->open(); });
    }
}

void TForm1::FormActivate() {
    if (QRLabelForm != nullptr) {
        QRLabelForm->applyLayout(config::IniFile(settingsPath()));
    }
}

void TForm1::FormClose() {
    Reader.reset();
}

// The memory file is already up to date: every change was saved when it was made.
void TForm1::FormDestroy() {
    ModuleList = config::SelectionMemory();
}

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        guarded([this] { FormActivate(); });
    }
    return QWidget::event(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    guarded([this] { FormClose(); });
    event->accept();
}

void TForm1::DetectButtonClick() {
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

void TForm1::ReadButtonClick() {
    if (!Reader) {
        return;  // the window is closing
    }
    const config::IniFile settings(settingsPath());
    reader::runTagRead(*Reader, settings, *this);
}

void TForm1::WriteButtonClick() {
    if (!Reader) {
        return;  // the window is closing
    }
    if (Production != nullptr) {
        Production->writeButton();
        return;
    }
    reader::runTagWrite(*Reader, *this, writeHooks());
}

reader::WriteHooks TForm1::writeHooks() {
    reader::WriteHooks hooks;
    hooks.select = [this](const std::string& model, const std::string& current) {
        SelectedModel = model;
        SelectedCurrent = current;
    };
    hooks.remember = [this](const std::string& model, const std::string& current) {
        const std::string notice = ModuleList.RememberSelection(model, current, ModuleFilePath);
        if (!notice.empty()) {
            WriteLog(notice);
        }
    };
    hooks.printLabel = [this](const std::string& text) { PrintLabel(text); };
    return hooks;
}

void TForm1::ModeComboBoxChange() {
    config::ModeComboBoxChange(*this, config::IniFile(settingsPath()), ModuleList);
}

void TForm1::CurrentComboBoxChange() {
    config::CurrentComboBoxChange(*this, config::IniFile(settingsPath()));
}

void TForm1::LogoImageClick() {
    ReprintLabel();
}

void TForm1::WriteLog(const std::string& message, int level) {
    oplog::WriteLog(DebugSetting, LogDirectory, LogBaseName, message, level, options_.clock);
}

void TForm1::PrintLabel(const std::string& text) {
    if (QRLabelForm == nullptr) {
        throw std::runtime_error("The label window is missing: no label was printed.");
    }
    try {
        QRLabelForm->print(text);
    } catch (const label::PrintError& error) {
        // No label came out: say so, in the log and to the operator. The text is
        // kept so that a reprint works once the printer is back.
        LastLabelText = text;
        WriteLog(std::string("Print Error : ") + error.what());
        throw;
    }
    LastLabelText = text;
}

void TForm1::ReprintLabel() {
    PrintLabel(LastLabelText);
    WriteLog("RePrint : " + LastLabelText);
}

QLineEdit* TForm1::field(reader::Field which) const {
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

void TForm1::setText(reader::Field which, const std::string& text) {
    field(which)->setText(shown(text));
}

void TForm1::setColor(reader::Field which, std::uint32_t colour) {
    QLineEdit* edit = field(which);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, toQColor(colour));
    edit->setPalette(palette);
}

std::string TForm1::modelText() const {
    return selectedItem(ModeComboBox);
}
std::string TForm1::currentText() const {
    return selectedItem(CurrentComboBox);
}
// The code as the settings file has it, unless the operator typed another one.
std::string TForm1::codeText() const {
    const QString text = CodeEdit->text();
    return text == shown(codeBytes_) ? codeBytes_ : text.toUtf8().toStdString();
}

std::vector<std::string> TForm1::modelItems() const {
    return listItems(ModeComboBox);
}

std::vector<std::string> TForm1::currentItems() const {
    return listItems(CurrentComboBox);
}

void TForm1::selectModel(int index) {
    ModeComboBox->setCurrentIndex(index < ModeComboBox->count() ? index : -1);
}

void TForm1::selectCurrent(int index) {
    CurrentComboBox->setCurrentIndex(index < CurrentComboBox->count() ? index : -1);
}

void TForm1::setCurrentItems(const std::vector<std::string>& items) {
    fillList(CurrentComboBox, items);
    CurrentComboBox->setCurrentIndex(-1);
}

void TForm1::setCodeText(const std::string& code) {
    codeBytes_ = code;
    CodeEdit->setText(shown(code));
}

}  // namespace app
