#pragma once

#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/ini_file.h"
#include "config/selection.h"
#include "config/selection_memory.h"
#include "config/station_paths.h"
#include "log/operation_log.h"
#include "reader/cr95hf_binding.h"
#include "reader/operator_panel.h"
#include "reader/tag_write.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;

namespace label {
class TQRLabelForm;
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
};

class ProductionStation;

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
class TForm1 : public QWidget, public reader::OperatorPanel, public config::SelectionControls {
    Q_OBJECT
public:
    explicit TForm1(AppOptions options = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // The hidden label window, created after this one; it prints the labels.
    void setLabelForm(label::TQRLabelForm* form) { QRLabelForm = form; }

    // Main window state.
    std::string LogDirectory;
    std::string LogBaseName;
    std::string AppDirectory;
    std::string SelectedModel;
    std::string SelectedCurrent;
    std::string ModuleFilePath;
    std::string DebugSetting;
    std::string LastLabelText;
    config::SelectionMemory ModuleList;
    std::unique_ptr<reader::CCR95HFDLLWORKER> Reader;

    // Handlers, each run through the error boundary when wired to a control.
    void FormCreate(const config::IniFile& settings);
    void FormActivate();
    void FormClose();
    void FormDestroy();
    void DetectButtonClick();
    void ReadButtonClick();
    void WriteButtonClick();
    void ModeComboBoxChange();
    void CurrentComboBoxChange();
    void LogoImageClick();

    void WriteLog(const std::string& message, int level = 1);
    void PrintLabel(const std::string& text);
    void ReprintLabel();

    // The error boundary: runs a handler and shows whatever escapes it. While
    // production mode writes a device by itself, no handler runs.
    void guarded(const std::function<void()>& handler);
    // Handlers running now (production mode's looks wait for none).
    int handlerDepth() const { return handlerDepth_; }
    void showError(const std::string& message);
    bool confirmRewrite(const std::string& question);
    // The write's hooks into the window's state, the memory and the label.
    reader::WriteHooks writeHooks();
    // Production mode, when the settings switch it on; owned by this window.
    ProductionStation* production() const { return Production; }

    // reader::OperatorPanel and config::SelectionControls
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
    void buildControls();
    void layoutBands();
    // Worked out once at start-up (programPath_, settingsPath_).
    std::string programPath() const;
    std::string settingsPath() const;
    QLineEdit* field(reader::Field which) const;

    AppOptions options_;
    // Worked out once at start-up.
    std::string programPath_;
    std::string settingsPath_;
    config::StationPaths stationPaths_;  // where the settings and the station's data are
    // The bytes behind the code field's shown text.
    std::string codeBytes_;
    label::TQRLabelForm* QRLabelForm = nullptr;
    ProductionStation* Production = nullptr;
    int handlerDepth_ = 0;

    QFrame* Panel2;
    QPushButton* DetectButton;
    QLineEdit* ProductEdit;
    QLineEdit* DetectEdit;
    QFrame* Panel3;
    QLabel* Panel1;
    QComboBox* ModeComboBox;
    BandSplitter* Splitter1;
    QFrame* Panel4;
    QPushButton* ReadButton;
    QPushButton* Button4;
    QLineEdit* ReadCodeEdit;
    QPushButton* Button3;
    QLineEdit* ReadCurrentEdit;
    QLineEdit* ReadResultEdit;
    BandSplitter* Splitter2;
    QFrame* Panel5;
    QPushButton* WriteButton;
    QPushButton* Button6;
    QLineEdit* CodeEdit;
    QPushButton* Button5;
    QComboBox* CurrentComboBox;
    QLineEdit* WriteResultEdit;
    LogoLabel* LogoImage;
};

// Converts a 0x00BBGGRR colour value to a Qt colour.
QColor toQColor(std::uint32_t colour);

}  // namespace app
