#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/text.h"

#include "board_window.h"
#include "reader/operator_view.h"
#include "window_platform.h"

namespace fs = std::filesystem;

namespace {

const QColor kGray = app::toQColor(reader::kGray);
const QColor kRed = app::toQColor(reader::kRed);
const QColor kGreen = app::toQColor(reader::kGreen);

// The label the logo click prints: the last label, or "0ma" after start-up.
std::string reprinted(WindowHarness& s) {
    QTest::mouseClick(s.find<QLabel>("LogoImage"), Qt::LeftButton);
    return s.printed.empty() ? std::string() : s.printed.back();
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void controlsAsDesigned();
    void mnemonicsClickTheThreeActions();
    void wheelOverAClosedListChangesNothing();
    void keyboardFocusShowsAThickRing();
    void splitterChangesTheBandAbove();
    void startWithoutSettingsFile();
    void startWithFullSettings();
    void logoSettings_data();
    void logoSettings();
    void debugSwitch_data();
    void debugSwitch();
    void restoreOutcomes_data();
    void restoreOutcomes();
    void modelChangePreselectsTheRememberedCurrent();
    void rememberedCurrentDifferingInCaseSelectsNothing();
    void typedCodeStaysUntilTheNextListChange();
    void keyboardChangeRunsTheHandlerOnce();
    void unreadableMemoryIsReportedAndNeverOverwritten();
    void memoryFileFollowsTheWorkingDirectory();
    void detectionWithoutLibrary();
    void closingDuringDetectionStopsIt();
    void activationAppliesTheLabelLayout();
    void detectReadWriteWithTheSimulatedBoard();
    void failedSaveStopsTheWriteInTheErrorBoundary();
    void logoClickReprintsTheLastLabel();
    void printerFailingDuringTheWriteIsReported();
    void failingRestoreIsLoggedAndStartUpGoesOn_data();
    void failingRestoreIsLoggedAndStartUpGoesOn();
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
    void captionIsShownExactly_data();
    void captionIsShownExactly();
    void readerLibraryIsLoggedAtStartUp_data();
    void readerLibraryIsLoggedAtStartUp();
    void replacedProgramFileKeepsTheSettings();
};

void WindowTest::controlsAsDesigned() {
    WindowHarness s;
    app::MainWindow& form = s.start();
    QCOMPARE(form.windowTitle(), QString("Caption not found"));
    QCOMPARE(form.pos(), QPoint(195, 66));
    QCOMPARE(form.width(), 407);

    struct Control {
        const char* name;
        const char* parent;
        QRect geometry;
        const char* text;
    };
    const std::vector<Control> controls = {
        {"Panel2", "Form1", {0, 0, 407, 89}, nullptr},
        {"DetectButton", "Panel2", {8, 9, 169, 33}, "&Detect Product"},
        {"ProductEdit", "Panel2", {192, 15, 198, 21}, "ProductName"},
        {"DetectEdit", "Panel2", {8, 49, 385, 21}, ""},
        {"Panel3", "Form1", {0, 89, 407, 50}, nullptr},
        {"ModeComboBox", "Panel3", {192, 11, 200, 22}, nullptr},
        {"Splitter1", "Form1", {0, 139, 407, 3}, nullptr},
        {"Panel4", "Form1", {0, 142, 407, 113}, nullptr},
        {"ReadButton", "Panel4", {8, 9, 169, 66}, "&Read Data"},
        {"Button4", "Panel4", {192, 14, 75, 25}, "Code"},
        {"ReadCodeEdit", "Panel4", {273, 15, 121, 21}, ""},
        {"Button3", "Panel4", {192, 49, 75, 25}, "Current"},
        {"ReadCurrentEdit", "Panel4", {272, 53, 121, 21}, ""},
        {"ReadResultEdit", "Panel4", {8, 83, 385, 21}, ""},
        {"Splitter2", "Form1", {0, 255, 407, 3}, nullptr},
        {"Panel5", "Form1", {0, 258, 407, 109}, nullptr},
        {"WriteButton", "Panel5", {8, 8, 169, 66}, "&Write Data"},
        {"Button6", "Panel5", {192, 12, 75, 25}, "Code"},
        {"CodeEdit", "Panel5", {274, 13, 121, 21}, nullptr},
        {"Button5", "Panel5", {192, 47, 75, 25}, "Current"},
        {"CurrentComboBox", "Panel5", {277, 47, 118, 19}, nullptr},
        {"WriteResultEdit", "Panel5", {8, 80, 385, 21}, ""},
        {"LogoImage", "Form1", {8, 374, 385, 83}, nullptr},
    };
    for (const Control& c : controls) {
        QWidget* widget = s.find<QWidget>(c.name);
        QCOMPARE(widget->geometry(), c.geometry);
        QCOMPARE(widget->parentWidget()->objectName(), QString(c.parent));
        if (c.text != nullptr) {
            const QVariant text = widget->property("text");
            QCOMPARE(text.toString(), QString(c.text));
        }
    }
    QCOMPARE(s.find<QLabel>("Panel1")->text(), QString("Select Model"));
    for (const char* name : {"ProductEdit", "DetectEdit", "ReadResultEdit", "WriteResultEdit"}) {
        QVERIFY2(s.find<QLineEdit>(name)->isReadOnly(), name);
    }
    for (const char* name : {"ReadCodeEdit", "ReadCurrentEdit", "CodeEdit"}) {
        QVERIFY2(!s.find<QLineEdit>(name)->isReadOnly(), name);
    }
    for (const char* name : {"DetectEdit", "ReadResultEdit", "WriteResultEdit"}) {
        QCOMPARE(s.colour(name), kGray);
    }
    QCOMPARE(s.colour("ProductEdit"), app::toQColor(reader::kYellow));

    // The tab stops follow the controls; the captions and the read-only fields are none.
    const std::vector<const char*> focus = {"DetectButton", "ModeComboBox",    "ReadButton",
                                            "ReadCodeEdit", "ReadCurrentEdit", "WriteButton",
                                            "CodeEdit",     "CurrentComboBox", "DetectButton"};
    const auto nextTabStop = [](QWidget* widget) {
        do {
            widget = widget->nextInFocusChain();
        } while ((widget->focusPolicy() & Qt::TabFocus) == 0);
        return widget;
    };
    for (std::size_t i = 1; i < focus.size(); ++i) {
        QCOMPARE(nextTabStop(s.find<QWidget>(focus[i - 1])), s.find<QWidget>(focus[i]));
    }
    for (const char* name : {"Button3", "Button4", "Button5", "Button6", "ProductEdit",
                             "DetectEdit", "ReadResultEdit", "WriteResultEdit"}) {
        QVERIFY2((s.find<QWidget>(name)->focusPolicy() & Qt::TabFocus) == 0, name);
    }
}

void WindowTest::mnemonicsClickTheThreeActions() {
    WindowHarness s;
    s.settings(standardSettings(s.path("memory.txt")));
    app::MainWindow& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    for (const auto& [key, name] :
         {std::pair{Qt::Key_D, "DetectButton"}, std::pair{Qt::Key_R, "ReadButton"},
          std::pair{Qt::Key_W, "WriteButton"}}) {
        QSignalSpy clicks(s.find<QPushButton>(name), &QPushButton::clicked);
        QTest::keyClick(&form, key, Qt::AltModifier);
        QTRY_VERIFY2(clicks.count() == 1, name);  // a mnemonic's click shows the button down first
    }
}

// The control with the keyboard focus has a ring of the highlight colour, three pixels thick
// (the style's own was one pixel).
void WindowTest::keyboardFocusShowsAThickRing() {
    WindowHarness s;
    s.settings(standardSettings(s.path("memory.txt")));
    app::MainWindow& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    for (const char* name : {"DetectButton", "ModeComboBox", "CodeEdit"}) {
        QWidget* control = s.find<QWidget>(name);
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        const QImage shot = control->grab().toImage();
        const QColor ring = control->palette().color(QPalette::Highlight);
        for (const int depth : {0, 1, 2}) {
            QVERIFY2(shot.pixelColor(depth, shot.height() / 2) == ring, name);
            QVERIFY2(shot.pixelColor(shot.width() / 2, depth) == ring, name);
        }
    }
}

// A turn of the wheel over a closed list chose another model or current, and with it another
// code, without a click.
void WindowTest::wheelOverAClosedListChangesNothing() {
    WindowHarness s;
    s.settings(standardSettings(s.path("memory.txt")));
    app::MainWindow& form = s.start();
    s.chooseModel(0);
    s.chooseCurrent(0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (QComboBox* list : {s.models(), s.currents()}) {
        QSignalSpy changes(list, &QComboBox::activated);
        const int before = list->currentIndex();
        for (const int notch : {-120, 120, -120}) {
            const QPointF at(list->width() / 2.0, list->height() / 2.0);
            QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list, &wheel);
        }
        QCOMPARE(list->currentIndex(), before);
        QCOMPARE(changes.count(), 0);
    }
    QCOMPARE(s.text("CodeEdit"), std::string("0A0B0C0D"));
}

void WindowTest::splitterChangesTheBandAbove() {
    WindowHarness s;
    app::MainWindow& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget* splitter = s.find<QWidget>("Splitter1");
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(100, 1));
    QTest::mouseMove(splitter, QPoint(100, 11));
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(100, 11));
    QCOMPARE(s.find<QWidget>("Panel3")->height(), 60);
    QCOMPARE(splitter->y(), 149);
    QCOMPARE(s.find<QWidget>("Panel4")->y(), 152);
    QCOMPARE(s.find<QWidget>("Panel5")->y(), 268);
}

void WindowTest::startWithoutSettingsFile() {
    WindowHarness s;
    QTemporaryDir work;
    const WorkingDirectory cd(work.path().toStdString());
    app::MainWindow& form = s.start();
    QCOMPARE(form.windowTitle(), QString("Caption not found"));
    QCOMPARE(s.text("ProductEdit"), std::string("ProductName"));
    QCOMPARE(s.models()->count(), 0);
    QCOMPARE(s.text("CodeEdit"), std::string("NOT MATCHED"));
    QCOMPARE(reprinted(s), std::string("0ma"));
    QVERIFY(s.errors.empty());
    // The default memory file, in the working directory; the log stays off.
    s.click("WriteButton");
    QVERIFY(fs::exists(work.path().toStdString() + "/DefaultModuleFile.TXT"));
    QVERIFY(!fs::exists(s.path("LOG")));
    QVERIFY(!fs::exists(work.path().toStdString() + "/LOG"));
}

void WindowTest::startWithFullSettings() {
    WindowHarness s;
    fs::copy_file(CW_DEMO_DIR "/logo.jpg", s.path("logo.jpg"));
    s.settings(standardSettings(s.path("memory.txt"), "LogoFile=logo.jpg\n"));
    app::MainWindow& form = s.start();
    QCOMPARE(form.windowTitle(), QString("Current Writer"));
    QCOMPARE(s.text("ProductEdit"), std::string("Module Type A"));
    QVERIFY(!s.find<QLabel>("LogoImage")->pixmap().isNull());
    QCOMPARE(s.find<QLabel>("LogoImage")->hasScaledContents(), true);
    QStringList models;
    for (int i = 0; i < s.models()->count(); ++i)
        models << s.models()->itemText(i);
    QCOMPARE(models, QStringList({"ModelA", "ModelB", "A1", "A10"}));
    QCOMPARE(s.logLines(), (std::vector<std::string>{
                               "Current Writer Start",
                               "Reader library not loaded: " + window_platform::missingLibraryError(
                                                                   "/nonexistent/libCR95HF.so")}));
}

void WindowTest::logoSettings_data() {
    QTest::addColumn<QString>("logo");
    QTest::addColumn<bool>("corrupt");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("absolute") << "@ABS" << false;
    QTest::newRow("missing") << "nothere.jpg" << false;
    QTest::newRow("corrupt") << "broken.jpg" << true;
    QTest::newRow("header claims 65000 x 65000") << "huge.jpg" << true;
}

void WindowTest::logoSettings() {
    QFETCH(QString, logo);
    QFETCH(bool, corrupt);
    WindowHarness s;
    s.writeFile("broken.jpg", "this is not a JPEG picture");
    fs::copy_file(CW_DEMO_DIR "/logo.jpg", s.path("logo.jpg"));
    // The demo logo with a frame header claiming 65000 x 65000 pixels.
    std::string huge = s.readFile("logo.jpg");
    huge.replace(huge.find("\xFF\xC0") + 5, 4, "\xFD\xE8\xFD\xE8");
    s.writeFile("huge.jpg", huge);
    const std::string value = logo == "@ABS" ? s.path("logo.jpg") : logo.toStdString();
    s.settings(standardSettings(s.path("memory.txt"), "LogoFile=" + value + "\n"));
    s.start();
    QVERIFY(s.find<QLabel>("LogoImage")->pixmap().isNull());
    QCOMPARE(s.errors.size(), corrupt ? std::size_t{1} : std::size_t{0});
    if (corrupt) {
        QVERIFY2(s.errors[0].find(value) != std::string::npos, s.errors[0].c_str());
    }
    // Start-up finished all the same.
    QCOMPARE(s.models()->count(), 4);
    QCOMPARE(s.models()->currentText(), QString("ModelA"));
    QCOMPARE(reprinted(s), std::string("0ma"));
}

void WindowTest::debugSwitch_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("blanks") << " 1 " << true;
    QTest::newRow("01") << "01" << false;
    QTest::newRow("true") << "true" << false;
}

void WindowTest::debugSwitch() {
    QFETCH(QString, value);
    QFETCH(bool, on);
    WindowHarness s;
    s.settings("[SYSTEM]\nDebug=" + value.toStdString() + "\n");
    s.start();
    QCOMPARE(fs::exists(s.path("LOG")), on);
    if (on) {
        QCOMPARE(s.logLines().front(), std::string("Caption not found Start"));
    }
}

void WindowTest::restoreOutcomes_data() {
    QTest::addColumn<QString>("memory");
    QTest::addColumn<bool>("withModels");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("currentCount");
    QTest::addColumn<QString>("code");
    QTest::newRow("model and current") << "ModelA=700mA\r\n"
                                       << true << "ModelA"
                                       << "700mA" << 2 << "0A0B0C1E";
    QTest::newRow("current not of model") << "ModelA=999mA\r\n"
                                          << true << "ModelA"
                                          << "" << 2 << "NOT MATCHED";
    QTest::newRow("model not listed") << "Nope=1\r\n"
                                      << true << ""
                                      << "" << 0 << "";
    QTest::newRow("empty memory") << "" << true << "ModelA"
                                  << "350mA" << 2 << "0A0B0C0D";
    QTest::newRow("first line =") << "=\r\nModelB=500mA\r\n"
                                  << true << "ModelA"
                                  << "350mA" << 2 << "0A0B0C0D";
    QTest::newRow("empty current") << "ModelB=\r\n"
                                   << true << "ModelA"
                                   << "350mA" << 2 << "0A0B0C0D";
    QTest::newRow("no models") << "" << false << ""
                               << "" << 0 << "NOT MATCHED";
}

void WindowTest::restoreOutcomes() {
    QFETCH(QString, memory);
    QFETCH(bool, withModels);
    QFETCH(QString, model);
    QFETCH(QString, current);
    QFETCH(int, currentCount);
    QFETCH(QString, code);
    WindowHarness s;
    s.writeFile("memory.txt", memory.toStdString());
    s.settings(withModels ? standardSettings(s.path("memory.txt"))
                          : "[SYSTEM]\nDefaultModuleFile=" + s.path("memory.txt") + "\n");
    s.start();
    QCOMPARE(s.models()->currentText(), model);
    QCOMPARE(s.currents()->currentText(), current);
    QCOMPARE(s.currents()->count(), currentCount);
    QCOMPARE(QString::fromStdString(s.text("CodeEdit")), code);
}

void WindowTest::modelChangePreselectsTheRememberedCurrent() {
    WindowHarness s;
    s.writeFile("memory.txt", "A10=700mA\r\nModelA=700mA\r\nA1=350mA\r\n");
    s.settings(standardSettings(s.path("memory.txt")));
    s.start();
    QCOMPARE(s.models()->currentText(), QString("A10"));
    s.chooseModel(0);  // ModelA
    QCOMPARE(s.currents()->currentText(), QString("700mA"));
    s.chooseCurrent(0);  // the operator picks another current, writes nothing
    QCOMPARE(s.text("CodeEdit"), std::string("0A0B0C0D"));
    s.chooseModel(0);
    QCOMPARE(s.currents()->currentText(), QString("700mA"));
    QCOMPARE(s.text("CodeEdit"), std::string("0A0B0C1E"));
    s.chooseModel(2);  // A1 finds its own line, not A10's
    QCOMPARE(s.currents()->currentText(), QString("350mA"));
    QCOMPARE(s.text("CodeEdit"), std::string("0000A001"));
    s.chooseModel(1);  // ModelB: nothing remembered, the first current
    QCOMPARE(s.currents()->currentText(), QString("500mA"));
    s.chooseCurrent(1);  // a current with an empty code
    QCOMPARE(s.text("CodeEdit"), std::string());
}

void WindowTest::rememberedCurrentDifferingInCaseSelectsNothing() {
    WindowHarness s;
    s.writeFile("memory.txt", "ModelB=500MA\r\n");
    s.settings(standardSettings(s.path("memory.txt")) + "[SelectModule]\n" +
               "NoSection=1\n");  // a repeated section adds nothing
    s.start();
    QCOMPARE(s.models()->currentText(), QString("ModelB"));
    QCOMPARE(s.currents()->currentIndex(), -1);
    QCOMPARE(s.text("CodeEdit"), std::string("NOT MATCHED"));

    WindowHarness t;
    t.settings("[SelectModule]\nLonely=1\n");
    t.start();
    QCOMPARE(t.models()->currentText(), QString("Lonely"));
    QCOMPARE(t.currents()->count(), 0);
    QCOMPARE(t.text("CodeEdit"), std::string("NOT MATCHED"));
}

void WindowTest::typedCodeStaysUntilTheNextListChange() {
    WindowHarness s;
    s.settings(standardSettings(s.path("memory.txt")));
    s.start();
    QLineEdit* code = s.find<QLineEdit>("CodeEdit");
    code->setText("CAFEBABE");
    s.click("ReadButton");
    QCOMPARE(code->text(), QString("CAFEBABE"));
    s.chooseCurrent(1);
    QCOMPARE(code->text(), QString("0A0B0C1E"));
}

void WindowTest::keyboardChangeRunsTheHandlerOnce() {
    WindowHarness s;
    s.settings(standardSettings(s.path("memory.txt")));
    app::MainWindow& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy changes(s.models(), &QComboBox::activated);
    s.models()->setFocus();
    QTest::keyClick(s.models(), Qt::Key_Down);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(s.models()->currentText(), QString("ModelB"));
    QCOMPARE(s.currents()->currentText(), QString("500mA"));
    QCOMPARE(s.text("CodeEdit"), std::string("0B0C0D0E"));
}

void WindowTest::unreadableMemoryIsReportedAndNeverOverwritten() {
    WindowHarness s;
    const window_platform::UnreadableFile memory(s.path("memory.txt"));
    const std::string& unreadable = memory.path();
    s.settings(standardSettings(unreadable));
    app::MainWindow& form = s.start();
    QCOMPARE(s.errors.size(), std::size_t{1});
    QVERIFY2(forwardSlashes(s.errors[0]).find(forwardSlashes(unreadable)) != std::string::npos,
             s.errors[0].c_str());
    QCOMPARE(form.windowTitle(), QString("Current Writer"));  // start-up went on
    QCOMPARE(s.models()->currentText(), QString("ModelA"));
    QCOMPARE(reprinted(s), std::string("0ma"));
    s.click("WriteButton");
    QCOMPARE(s.errors.size(), std::size_t{2});
    QVERIFY2(forwardSlashes(s.errors[1]).find(forwardSlashes(unreadable)) != std::string::npos,
             s.errors[1].c_str());
    QCOMPARE(s.text("WriteResultEdit"), std::string());
}

void WindowTest::memoryFileFollowsTheWorkingDirectory() {
    WindowHarness s;
    QTemporaryDir work;
    s.settings(standardSettings("DefaultModuleFile.TXT"));
    {
        const WorkingDirectory cd(work.path().toStdString());
        s.start();
        s.click("WriteButton");
    }
    QVERIFY(fs::exists(work.path().toStdString() + "/DefaultModuleFile.TXT"));
    QVERIFY(!fs::exists(s.path("DefaultModuleFile.TXT")));
}

void WindowTest::detectionWithoutLibrary() {
    WindowHarness s;
    s.settings(standardSettings(s.path("memory.txt")));
    s.start();
    s.click("DetectButton");
    QCOMPARE(s.text("DetectEdit"), std::string("DLL version Error : no communication with MCU:"));
    QCOMPARE(s.colour("DetectEdit"), kRed);
    const std::vector<std::string> log = s.logLines();
    QCOMPARE(std::vector<std::string>(log.end() - 2, log.end()),
             (std::vector<std::string>{"Detect Button Click", "Get DLL version Error."}));
}

void WindowTest::closingDuringDetectionStopsIt() {
    BoardWindow s;
    s.settings(standardSettings(s.path("memory.txt")));
    int eventRuns = 0;
    s.processEvents = [&] {
        if (++eventRuns == 2)
            s.form->close();  // the operator closes the window
    };
    app::MainWindow& form = s.startOnTheBoard();
    form.show();
    s.click("DetectButton");
    QCOMPARE(s.text("DetectEdit"), std::string("DEMO-CR95HF-A is connected and ready to be used"));
    QCOMPARE(s.logLines().back(),
             std::string("DEMO-CR95HF-A is connected and ready to be used:CR95HF simulator 1.0"));
    // The reader is gone: a later read does nothing at all.
    s.click("ReadButton");
    QCOMPARE(s.text("ReadResultEdit"), std::string());
    QCOMPARE(s.logLines().back(),
             std::string("DEMO-CR95HF-A is connected and ready to be used:CR95HF simulator 1.0"));
}

void WindowTest::activationAppliesTheLabelLayout() {
    WindowHarness s;
    s.settings(standardSettings(s.path("memory.txt")) + "[PRINT]\nFont_Size=20\nPage_Width=0x50\n");
    app::MainWindow& form = s.start();
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(s.labels->layout().fontSize, 20);
    QCOMPARE(s.labels->layout().pageWidth, 80);
    s.settings(standardSettings(s.path("memory.txt")) + "[PRINT]\nFont_Size=9\n");
    QCOMPARE(s.labels->layout().fontSize, 20);  // not before the next activation
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(s.labels->layout().fontSize, 9);
    QCOMPARE(s.labels->layout().pageWidth, 70);
}

void WindowTest::detectReadWriteWithTheSimulatedBoard() {
    BoardWindow s;
    s.settings(standardSettings(s.path("memory.txt")));
    s.startOnTheBoard();

    simulator("unplug");
    s.click("DetectButton");
    QCOMPARE(s.text("DetectEdit"), std::string("Error : DEMO-CR95HF-A not ready to be used"));
    QCOMPARE(s.colour("DetectEdit"), kRed);
    simulator("plug");
    s.click("DetectButton");
    QCOMPARE(s.text("DetectEdit"), std::string("Detect Successful"));
    QCOMPARE(s.colour("DetectEdit"), kGreen);

    // A block written by hand reads back with its current.
    simulator("write 0 0A0B0C1E");
    s.click("ReadButton");
    QCOMPARE(s.text("ReadResultEdit"), std::string("Read Successful"));
    QCOMPARE(s.colour("ReadResultEdit"), kGreen);
    QCOMPARE(s.text("ReadCodeEdit"), std::string("0A0B0C1E"));
    QCOMPARE(s.text("ReadCurrentEdit"), std::string("700mA"));

    s.chooseModel(1);  // ModelB 500mA
    s.click("WriteButton");
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    QCOMPARE(s.colour("WriteResultEdit"), kGreen);
    QCOMPARE(simulator("read 0").substr(0, 8), std::string("0B0C0D0E"));
    QCOMPARE(s.printed, std::vector<std::string>{"500mA"});
    QCOMPARE(s.readFile("memory.txt"), std::string("ModelB=500mA\r\n"));

    simulator("lift");
    s.chooseModel(0);
    s.click("ReadButton");
    QCOMPARE(s.text("ReadResultEdit"), std::string("Read Fail"));
    QCOMPARE(s.text("ReadCodeEdit"), std::string());
    QCOMPARE(s.text("ReadCurrentEdit"), std::string());
    s.click("WriteButton");
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Fail"));
    QCOMPARE(s.colour("WriteResultEdit"), kRed);
    QCOMPARE(s.printed.size(), std::size_t{1});
    QCOMPARE(reprinted(s), std::string("500mA"));  // the last label, not the failed write's
}

void WindowTest::failedSaveStopsTheWriteInTheErrorBoundary() {
    WindowHarness s;
    s.settings(standardSettings(""));  // DefaultModuleFile empty
    s.start();
    s.chooseCurrent(1);  // 700mA
    s.click("WriteButton");
    QCOMPARE(s.errors, std::vector<std::string>{"Cannot create file "});
    QCOMPARE(s.text("WriteResultEdit"), std::string());
    const std::vector<std::string> log = s.logLines();
    QCOMPARE(log.back(), std::string("Write Button clicked,SelectModule=ModelA,Current=700mA"));
    // The memory in the window keeps the choice although the file was not written.
    s.chooseModel(1);
    s.chooseModel(0);
    QCOMPARE(s.currents()->currentText(), QString("700mA"));
}

void WindowTest::logoClickReprintsTheLastLabel() {
    WindowHarness s;
    s.settings(standardSettings(s.path("memory.txt")));
    s.start();
    QTest::mouseClick(s.find<QLabel>("LogoImage"), Qt::LeftButton);
    QCOMPARE(s.printed, std::vector<std::string>{"0ma"});
    QCOMPARE(s.logLines().back(), std::string("RePrint : 0ma"));
}

// The tag was written, the label did not come out: the status stays true to the
// tag, the operator and the log are told, and the logo prints the label later.
void WindowTest::printerFailingDuringTheWriteIsReported() {
    BoardWindow s;
    s.settings(standardSettings(s.path("memory.txt")));
    s.startOnTheBoard();
    s.click("DetectButton");
    s.chooseModel(1);  // ModelB 500mA
    s.printerOffline = true;
    s.click("WriteButton");
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    QCOMPARE(s.colour("WriteResultEdit"), kGreen);
    QCOMPARE(simulator("read 0").substr(0, 8), std::string("0B0C0D0E"));
    QCOMPARE(s.errors.size(), std::size_t{1});
    QVERIFY2(s.errors[0].find("no default printer") != std::string::npos, s.errors[0].c_str());
    QVERIFY2(s.errors[0].find("\"500mA\"") != std::string::npos, s.errors[0].c_str());
    const std::vector<std::string> log = s.logLines();
    QCOMPARE(log.back(), "Print Error : " + s.errors[0]);
    QVERIFY(std::none_of(log.begin(), log.end(),
                         [](const std::string& line) { return line.rfind("RePrint", 0) == 0; }));
    QVERIFY(s.printed.empty());

    s.printerOffline = false;
    QCOMPARE(reprinted(s), std::string("500mA"));
    QCOMPARE(s.logLines().back(), std::string("RePrint : 500mA"));
}

void WindowTest::failingRestoreIsLoggedAndStartUpGoesOn_data() {
    QTest::addColumn<bool>("standardError");
    QTest::newRow("std::exception") << true;
    QTest::newRow("anything else") << false;
}

void WindowTest::failingRestoreIsLoggedAndStartUpGoesOn() {
    QFETCH(bool, standardError);
    WindowHarness s;
    s.writeFile("memory.txt", "ModelB=500mA\r\n");
    s.settings(standardSettings(s.path("memory.txt")));
    s.beforeRestore = [standardError] {
        if (standardError)
            throw std::runtime_error("restore failed");
        throw 42;
    };
    app::MainWindow& form = s.start();
    QVERIFY(s.errors.empty());  // logged, not shown
    QCOMPARE(s.logLines().back(), std::string("Exception."));
    QCOMPARE(form.windowTitle(), QString("Current Writer"));
    QCOMPARE(s.models()->count(), 4);
    QCOMPARE(s.models()->currentIndex(), -1);
    QCOMPARE(reprinted(s), std::string("0ma"));
    QCOMPARE(s.logLines().back(), std::string("RePrint : 0ma"));
}

// A name keeps the settings file's bytes through every step; the operator sees
// UTF-8 as UTF-8 and anything else as Windows-1252.
void WindowTest::namesKeepTheirBytes_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("current");
    QTest::newRow("ascii") << QByteArray("ModelA") << QByteArray("350mA");
    QTest::newRow("utf-8") << QByteArray(
                                  "Gr\xC3\xB6\xC3\x9F"
                                  "e")
                           << QByteArray(
                                  "350\xC2\xB5"
                                  "A");
    QTest::newRow("windows-1252") << QByteArray("\x47\x72\xF6\xDF\x65")
                                  << QByteArray(
                                         "350\xB5"
                                         "A");
    QTest::newRow("neither") << QByteArray("M\x81\xC0\xAF") << QByteArray("\x9D\xFF\xED\xA0\x80");
}

void WindowTest::namesKeepTheirBytes() {
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, current);
    const std::string m = model.toStdString();
    const std::string c = current.toStdString();
    const QString shownModel = QString::fromUtf8(platform::shownText(m));
    const QString shownCurrent = QString::fromUtf8(platform::shownText(c));

    BoardWindow s;
    s.writeFile("memory.txt", "Other=x\r\n" + m + "=" + c + "\r\n");
    s.settings("[SYSTEM]\nDefaultModuleFile=" + s.path("memory.txt") + "\nDebug=1\n" +
               "[SelectModule]\n" + m + "=1\nOther=1\n[" + m + "]\nfirst=11111111\n" + c +
               "=0A0B0C1E\n[Other]\nx=22222222\n");
    // Restore: the first memory line names "Other"; then the operator's choice.
    s.startOnTheBoard();
    QCOMPARE(s.models()->itemText(0), shownModel);
    s.chooseModel(0);
    QCOMPARE(s.currents()->currentText(), shownCurrent);
    QCOMPARE(s.currents()->itemText(0), QString("first"));
    QCOMPARE(s.text("CodeEdit"), std::string("0A0B0C1E"));

    s.click("DetectButton");
    s.click("WriteButton");
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    QCOMPARE(simulator("read 0").substr(0, 8), std::string("0A0B0C1E"));
    QCOMPARE(s.printed, std::vector<std::string>{c});
    QCOMPARE(s.readFile("memory.txt"), m + "=" + c + "\r\nOther=x\r\n");
    QVERIFY(contains(s.logLines(), "Write Button clicked,SelectModule=" + m + ",Current=" + c));
    s.click("ReadButton");
    QCOMPARE(QString::fromStdString(s.shownText("ReadCurrentEdit")), shownCurrent);

    // The next start restores the written selection from the memory file.
    s.form.reset();
    s.startOnTheBoard();
    QCOMPARE(s.models()->currentText(), shownModel);
    QCOMPARE(s.currents()->currentText(), shownCurrent);
    QCOMPARE(s.text("CodeEdit"), std::string("0A0B0C1E"));

    // A code is sent as the file's bytes too (the board refuses it: not hex digits).
    s.settings("[SYSTEM]\nDefaultModuleFile=" + s.path("memory.txt") + "\nDebug=1\n" +
               "[SelectModule]\n" + m + "=1\n[" + m + "]\n" + c + "=0A0B" + m + "\n");
    s.chooseModel(0);
    s.click("WriteButton");
    const std::string failed = "Error : Write block 0 (Request=0221000A0B" + m + ") Fail:";
    QVERIFY(s.logLines().back().rfind(failed, 0) == 0);
}

void WindowTest::captionIsShownExactly_data() {
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("Current Writer") << QString("Current Writer");
    QTest::newRow("placeholder") << QByteArray("Line [*] 3") << QString("Line [*] 3");
    QTest::newRow("doubled") << QByteArray("[*][*]x[*]") << QString("[*][*]x[*]");
    QTest::newRow("windows-1252") << QByteArray(
                                         "Stra\xDF"
                                         "e [*]")
                                  << QString::fromUtf8(
                                         "Stra\xC3\x9F"
                                         "e [*]");
}

void WindowTest::captionIsShownExactly() {
    QFETCH(QByteArray, caption);
    QFETCH(QString, shown);
    WindowHarness s;
    s.settings("[SYSTEM]\nDebug=1\nCaption=" + caption.toStdString() + "\n");
    app::MainWindow& form = s.start();
    if (caption.contains("[*]"))
        form.setWindowModified(true);  // Qt's mark must not replace the text
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowHandle()->title(), shown);
    QCOMPARE(s.logLines().front(), caption.toStdString() + " Start");
}

void WindowTest::readerLibraryIsLoggedAtStartUp_data() {
    using window_platform::missingLibraryError;
    QTest::addColumn<QString>("setting");  // @DIR: the program folder, @EXT: ".so" or ".dll"
    QTest::addColumn<QString>("logged");
    QTest::newRow("no setting: the bare name")
        << ""
        << QString::fromStdString("Reader library not loaded: " +
                                  missingLibraryError(window_platform::kBareReaderLibrary));
    QTest::newRow("relative to the program folder")
        << "ReaderLibrary=readers/libsim@EXT"
        << "Reader library loaded: @DIR/readers/libsim@EXT";
    QTest::newRow("absolute") << "ReaderLibrary=@DIR/readers/libsim@EXT"
                              << "Reader library loaded: @DIR/readers/libsim@EXT";
    QTest::newRow("not there") << "ReaderLibrary=nothere@EXT"
                               << QString::fromStdString("Reader library not loaded: " +
                                                         missingLibraryError("@DIR/nothere@EXT"));
}

void WindowTest::readerLibraryIsLoggedAtStartUp() {
    QFETCH(QString, setting);
    QFETCH(QString, logged);
    BoardWindow s;
    const QString extension = QString::fromStdString(fs::path(SIM_LIBRARY).extension().string());
    fs::create_directory(s.path("readers"));
    fs::copy_file(SIM_LIBRARY, s.path("readers/libsim") + extension.toStdString());
    const auto withDir = [&](QString text) {
        return text.replace("@DIR", s.dir.path()).replace("@EXT", extension).toStdString();
    };
    s.settings(standardSettings(s.path("memory.txt"), withDir(setting) + "\n"));
    QTemporaryDir work;  // the folder the tool is started from does not count
    const WorkingDirectory cd(work.path().toStdString());
    s.start("CR95HF.dll");
    std::vector<std::string> lines = s.logLines();
    std::transform(lines.begin(), lines.end(), lines.begin(), forwardSlashes);
    QCOMPARE(lines, (std::vector<std::string>{"Current Writer Start", withDir(logged)}));
    // Texts for the operator stay as they were.
    s.click("DetectButton");
    const bool loaded = logged.startsWith("Reader library loaded");
    QCOMPARE(s.text("DetectEdit"),
             std::string(loaded ? "Detect Successful"
                                : "DLL version Error : no communication with MCU:"));
}

// An update replaces the program file while the tool runs; the settings beside
// it are still the ones read by later actions.
void WindowTest::replacedProgramFileKeepsTheSettings() {
    WindowHarness s;
    s.settings(standardSettings(s.path("memory.txt")));
    const std::string program =
        s.path("currentwriter" + fs::path(PROGRAM_PROBE).extension().string());
    fs::copy_file(PROGRAM_PROBE, program);
    QProcess probe;
    // The probe's own default platform may be missing where the test's is not (a static Qt).
    probe.start(QString::fromStdString(program), {"-platform", QGuiApplication::platformName()});
    QVERIFY(probe.waitForStarted());
    QVERIFY(probe.waitForReadyRead(10000));
    QCOMPARE(probe.readLine().trimmed(), QByteArray("ready"));

    window_platform::replaceRunningProgram(program);
    probe.write("go\n");
    probe.closeWriteChannel();
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("500mA 0B0C0D0E"));
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
