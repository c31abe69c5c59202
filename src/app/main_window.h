#pragma once

#include <QLabel>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/production_host.h"
#include "config/ini_file.h"
#include "config/selection.h"
#include "config/selection_memory.h"
#include "config/station_paths.h"
#include "log/operation_log.h"
#include "reader/operator_view.h"
#include "reader/reader_binding.h"
#include "reader/tag_write.h"
#include "sound/result_sound.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;

namespace label {
class LabelForm;
}

namespace app {

// What the main window takes from its surroundings. The defaults are the
// product's; tests replace them.
struct AppOptions {
    std::string programPath;                 // empty: the running program file
    std::string libraryName = "CR95HF.dll";  // the reader library, by its Windows name
    // Shows an error that escaped a handler; empty: an error message box.
    std::function<void(const std::string&)> showError;
    oplog::Clock clock = oplog::systemClock;
    // Runs pending window events inside the detection; empty: QApplication's.
    std::function<void()> processEvents;
    std::function<void(int milliseconds)> sleep;  // empty: a real wait
    // Runs as the start-up restore of the last selection begins; tests make it fail.
    std::function<void()> beforeRestore;
    // Production mode asks whether to write a device again; empty: a dialog.
    std::function<bool(const std::string& question)> confirmRewrite;
    // Continuous mode paused for the printer: returns once the operator confirms; empty: a dialog.
    std::function<void(const std::string& message)> confirmPause;
    // Production mode's sounds ([PRODUCTION] Sound=1); empty: the system's own.
    std::function<void(sound::Cue cue)> playSound;
    // The engineer's idle time runs on this clock; empty: the system's.
    std::function<std::chrono::steady_clock::time_point()> engineerClock;
};

class ProductionStation;
class EngineerDesk;

// The picture at the bottom of the window; a click prints the last label again.
class LogoLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A 3-pixel bar that the operator drags to change the height of the band above it.
class BandSplitter : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void dragged(int delta);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int lastY_ = 0;
};

// The single main window: its controls, its state and its event handlers.
class MainWindow : public QWidget,
                   public reader::OperatorView,
                   public config::SelectionControls,
                   private ProductionHost {
    Q_OBJECT
public:
    explicit MainWindow(AppOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The hidden label window, created after this one; it prints the labels.
    void setLabelForm(label::LabelForm* form) { labelForm_ = form; }

    // Handlers, each run through the error boundary when wired to a control.
    void DetectButtonClick();
    void ReadButtonClick();
    void WriteButtonClick();
    void ModelListChange();
    void CurrentComboBoxChange();
    // The window's activation: reads the label's layout again, so that an edited
    // settings file shows on the next label. Production mode asks for it too.
    void readLabelLayout() override;
    void holdSelection(bool held) override;
    void deviceDone() override;

    // Production mode, when the settings switch it on; owned by this window.
    ProductionStation* production() const { return Production; }
    // The engineer's sign-in and the work order; owned by this window.
    EngineerDesk* engineer() const { return Engineer; }
    // The remembered selections.
    const config::SelectionMemory& selectionMemory() const override { return selectionMemory_; }

    // reader::OperatorView and config::SelectionControls
    void setText(reader::Field field, const std::string& text) override;
    void setColor(reader::Field field, std::uint32_t colour) override;
    std::string modelText() const override;
    std::string currentText() const override;
    std::vector<std::string> currentItems() const override;
    std::string codeText() const override;
    void log(const std::string& message) override { WriteLog(message); }
    std::vector<std::string> modelItems() const override;
    void selectModel(int index) override;
    void selectCurrent(int index) override;
    void setCurrentItems(const std::vector<std::string>& items) override;
    void setCodeText(const std::string& code) override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Start-up: paths, the log, the selection memory, the logo, the lists and production mode.
    void startUp(const config::IniFile& settings);
    // The window closes: the reader library is let go.
    void releaseReader();
    void LogoImageClick();
    void selectionChanged();

    void WriteLog(const std::string& message, int level = 1);
    void PrintLabel(const std::string& text);
    // Production mode's label: the text and the device's DataMatrix code.
    void PrintLabel(const std::string& text, const std::string& dataMatrix);
    void ReprintLabel();

    // ProductionHost. The error boundary runs a handler and shows whatever
    // escapes it; while production mode writes a device by itself, no handler runs.
    QWidget& hostWidget() override { return *this; }
    reader::OperatorView& operatorView() override { return *this; }
    reader::ReaderBinding* binding() override { return Reader.get(); }
    void detect() override { DetectButtonClick(); }
    // The write's hooks into the window's state, the memory and the label.
    reader::WriteHooks writeHooks() override;
    const std::string& memoryPath() const override { return selectionMemoryPath_; }
    std::vector<platform::KeptFile> keptFiles(const std::string& records) const override;
    void guarded(const std::function<void()>& handler) override;
    // Handlers running now (production mode's looks wait for none).
    int handlerDepth() const override { return handlerDepth_; }
    void showError(const std::string& message) override;
    bool confirmRewrite(const std::string& question) override;
    std::unique_ptr<label::HandedLabel> handOverLabel(const std::string& text,
                                                      const std::string& dataMatrix) override;
    void labelNotPrinted(const std::string& why) override;
    void confirmPause(const std::string& message) override;
    std::unique_ptr<sound::CuePlayer> makeSoundPlayer() override;
    std::string holdBack(const std::string& model, const std::string& current) override;
    std::shared_ptr<void> holdOrder() override;
    void devicePassed(const reader::Outcome& outcome) override;
    std::string workOrderNumber() override;
    // The lists follow production mode's hold, a running order and the engineer's sign-in.
    void applyHold();

    void buildControls();
    void layoutBands();
    // Worked out once at start-up (programPath_, settingsPath_).
    std::string programPath() const;
    std::string settingsPath() const;
    QLineEdit* field(reader::Field which) const;

    // Main window state.
    std::string LogDirectory;
    std::string LogBaseName;
    std::string dayLogSwitch_;  // [SYSTEM] Debug: the day log is written only when it is "1"
    std::string SelectedModel;
    std::string SelectedCurrent;
    std::string LastLabelText;
    std::string LastLabelCode;  // production mode's DataMatrix code, printed again on reprint
    // The last current written for each model, and the file that keeps it.
    config::SelectionMemory selectionMemory_;
    std::string selectionMemoryPath_;
    std::unique_ptr<reader::ReaderBinding> Reader;

    AppOptions options_;
    // Worked out once at start-up.
    std::string programPath_;
    std::string settingsPath_;
    config::StationPaths stationPaths_;  // where the settings and the station's data are
    // The bytes behind the code field's shown text.
    std::string codeBytes_;
    label::LabelForm* labelForm_ = nullptr;
    ProductionStation* Production = nullptr;
    EngineerDesk* Engineer = nullptr;
    bool productionHeld_ = false;
    bool closeAfterDevice_ = false;  // closed while a device was written
    int handlerDepth_ = 0;

    QFrame* DetectBand;
    QPushButton* DetectButton;
    QLineEdit* ProductEdit;
    QLineEdit* DetectEdit;
    QFrame* ModelBand;
    QLabel* ModelCaption;
    QComboBox* ModelList;
    BandSplitter* ModelBandSplitter;
    QFrame* ReadBand;
    QPushButton* ReadButton;
    QPushButton* ReadCodeCaption;
    QLineEdit* ReadCodeEdit;
    QPushButton* ReadCurrentCaption;
    QLineEdit* ReadCurrentEdit;
    QLineEdit* ReadResultEdit;
    BandSplitter* ReadBandSplitter;
    QFrame* WriteBand;
    QPushButton* WriteButton;
    QPushButton* WriteCodeCaption;
    QLineEdit* CodeEdit;
    QPushButton* WriteCurrentCaption;
    QComboBox* CurrentComboBox;
    QLineEdit* WriteResultEdit;
    LogoLabel* LogoImage;
};

// Converts a 0x00BBGGRR colour value to a Qt colour.
QColor toQColor(std::uint32_t colour);

}  // namespace app
