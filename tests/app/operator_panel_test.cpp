// The operator's station in production mode, in the real window against the simulated board:
// the result panel in each state, a sound per result, continuous mode without a printer, and the
// label's DataMatrix text through a reprint.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/production_station.h"
#include "app/result_panel.h"
#include "board_window.h"
#include "records/sqlite_record_store.h"

namespace {

constexpr const char* kFirstUid = "E004010012345678";

QString part(WindowHarness& s, const char* name) {
    return s.find<QLabel>(name)->text();
}

int countLinesStartingWith(const WindowHarness& s, const std::string& prefix) {
    const auto lines = s.logLines();
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// With CW_PANEL_SCREENSHOTS set to a folder, each state's panel is saved there (for the docs).
void saveScreenshot(app::ResultPanel& panel, const char* name) {
    const char* folder = std::getenv("CW_PANEL_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    panel.grab().save(QDir(folder).filePath(QString("panel-%1.png").arg(name)));
}

}  // namespace

class OperatorPanelTest : public QObject {
    Q_OBJECT

private slots:
    void panelShowsEachStateInWordsSymbolsAndColours();
    void fullScreenWithF11GrowsTheWord();
    void theWindowKeepsItsLeastSize();
    void theEngineersDialogAndThePauseOpenOverTheControls();
    void continuousModeGoesOnWithoutAPrinterAndPausesAfterThree();
    void labelsOffPrintsNothingAndAsksNothing();
    void reprintCarriesTheSameDataMatrixText();
};

void OperatorPanelTest::panelShowsEachStateInWordsSymbolsAndColours() {
    struct Case {
        const char* name;
        std::string production;
        std::function<void(BoardWindow&)> act;  // after "Detect Product"
        QString word;
        QString symbol;
        QString reason;
        QColor background;
        QColor foreground;
        std::vector<sound::Cue> cues;
    };
    const QColor blue(0x00, 0x72, 0xB2), vermillion(0xD5, 0x5E, 0x00), yellow(0xF0, 0xE4, 0x42);
    const QColor purple(0xCC, 0x79, 0xA7), lightGrey(0xE6, 0xE6, 0xE6), darkGrey(0x3C, 0x3C, 0x3C);
    const QColor orange(0xE6, 0x9F, 0x00), white(Qt::white), black(Qt::black);
    const std::string guard = "Verify=1\nSound=1\nRecords=records.db\nDuplicateGuard=1\n";
    const auto writeData = [](BoardWindow& s) { s.click("WriteButton"); };
    const std::vector<Case> cases = {
        {"pass", guard, writeData, "PASS", "\u2714", "", blue, white, {sound::Cue::Pass}},
        {"fail-not-written",
         guard,
         [&](BoardWindow& s) {
             simulator("lock 0");
             writeData(s);
         },
         "FAIL",
         "\u2718",
         "Tag not written",
         vermillion,
         white,
         {sound::Cue::Fail}},
        {"fail-verify",
         guard,
         [&](BoardWindow& s) {
             simulator("write 0 0A0B0C0E");
             simulator("fault write-lost on");
             writeData(s);
         },
         "FAIL",
         "\u2718",
         "Verify read 0A0B0C0E, expected 0A0B0C0D",
         vermillion,
         white,
         {sound::Cue::Fail}},
        // Written, but its row could not be stored: not a failed device.
        {"not-recorded",
         "Sound=1\nRecords=gone/records.db\n",
         writeData,
         "NOT RECORDED",
         "\u2610",
         "Record not stored",
         orange,
         black,
         {sound::Cue::Fail}},
        // The duplicate guard could not ask the store: nothing was written.
        {"fail-record",
         "Sound=1\nRecords=gone/records.db\nDuplicateGuard=1\n",
         writeData,
         "FAIL",
         "\u2718",
         "Record not stored",
         vermillion,
         white,
         {sound::Cue::Fail}},
        {"duplicate",
         guard,
         [&](BoardWindow& s) {
             writeData(s);
             writeData(s);  // the dialog's answer is "no"
         },
         "DUPLICATE",
         "\u26A0",
         "Already written at ",
         yellow,
         black,
         {sound::Cue::Pass, sound::Cue::Fail}},
        {"waiting",
         guard,
         [](BoardWindow&) {},
         "WAITING FOR DEVICE",
         "\u2026",
         "Lay the next device on the reader",
         lightGrey,
         black,
         {}},
        {"reader-lost",
         guard,
         [](BoardWindow& s) {
             simulator("unplug");
             s.click("DetectButton");
         },
         "READER LOST",
         "\u2298",
         "Check the reader's cable, then Detect Product",
         darkGrey,
         white,
         {}},
        {"records-offline",
         "Sound=1\nRecords=later/records.db\n",
         [](BoardWindow&) {},
         "RECORDS OFFLINE",
         "\u26C1",
         "Devices wait until a record can be stored",
         purple,
         black,
         {}},
    };
    for (const Case& c : cases) {
        BoardWindow s;
        std::vector<sound::Cue> cues;
        s.playSound = [&cues](sound::Cue cue) { cues.push_back(cue); };
        s.confirmRewrite = [](const std::string&) { return false; };
        app::MainWindow& form = s.startInProduction(c.production);
        if (c.name != std::string("records-offline")) {
            s.click("DetectButton");
        }
        c.act(s);
        auto* panel = s.find<app::ResultPanel>("ResultPanel");
        const QByteArray name = c.name;
        QVERIFY2(part(s, "ResultWord") == c.word, name + ": " + part(s, "ResultWord").toUtf8());
        QVERIFY2(part(s, "ResultSymbol") == c.symbol, name);
        QVERIFY2(part(s, "ResultReason").startsWith(c.reason),
                 name + ": " + part(s, "ResultReason").toUtf8());
        QVERIFY2(panel->palette().color(QPalette::Window) == c.background, name);
        QVERIFY2(
            s.find<QLabel>("ResultWord")->palette().color(QPalette::WindowText) == c.foreground,
            name);
        QVERIFY2(cues == c.cues, name);
        // Read from two metres: the word's letters are at least 48 pixels high.
        QVERIFY2(s.find<QLabel>("ResultWord")->font().pixelSize() >= 48, name);
        if (c.word == "PASS" || c.word == "FAIL") {
            QVERIFY2(part(s, "ResultDevice").contains("ModelA") &&
                         part(s, "ResultDevice").contains("350mA"),
                     name);
        }
        if (c.word == "PASS") {
            QCOMPARE(part(s, "ResultDevice"), QString("ModelA   350mA   UID ") + kFirstUid);
        }
        form.show();
        saveScreenshot(*panel, c.name);
    }
}

void OperatorPanelTest::fullScreenWithF11GrowsTheWord() {
    BoardWindow s;
    app::MainWindow& form = s.startInProduction("Verify=1\n");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect before = form.geometry();
    const auto panelFills = [&] {
        return s.find<QWidget>("ResultPanel")->geometry().right() == form.width() - 1;
    };
    // F11 enters full screen, F11 or Esc leaves it for the size the window had.
    for (const Qt::Key leave : {Qt::Key_F11, Qt::Key_Escape}) {
        QTest::keyClick(&form, Qt::Key_F11);
        QTRY_VERIFY(form.isFullScreen());
        QTRY_COMPARE(form.geometry(), form.screen()->geometry());
        QVERIFY(panelFills());
        QTest::keyClick(&form, leave);
        QTRY_VERIFY(!form.isFullScreen());
        QTRY_COMPARE(form.geometry(), before);
    }
    QTest::keyClick(&form, Qt::Key_Escape);  // not in full screen: nothing happens
    QCOMPARE(form.geometry(), before);
    // Without a window manager the window is never active and its shortcuts never fire: the
    // keys reach the control with the focus as they are.
    for (const Qt::Key key : {Qt::Key_F11, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(s.find<QWidget>("CodeEdit"), &press);
        QTRY_COMPARE(form.isFullScreen(), key == Qt::Key_F11);
    }
    QTRY_COMPARE(form.geometry(), before);

    // A larger window (a full screen on the line's monitor) gives a larger word.
    const int smaller = s.find<QLabel>("ResultWord")->font().pixelSize();
    form.resize(1280, 1024);
    QTRY_VERIFY(s.find<QLabel>("ResultWord")->font().pixelSize() > smaller);
    QVERIFY(panelFills());
}

// Without a window manager another program (xdotool) resizes the window as it likes: the window
// takes its least size back.
void OperatorPanelTest::theWindowKeepsItsLeastSize() {
    BoardWindow s;
    app::MainWindow& form = s.startInProduction("Verify=1\n");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QSize least = form.minimumSize();
    QVERIFY(least.width() > 300 && least.height() > 300);
    // A maximized window keeps its size; the platform's change of state comes as an event.
    form.setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    form.windowHandle()->resize(200, 150);
    QTRY_COMPARE(form.size(), least);
    QTRY_COMPARE(form.windowHandle()->size(), least);
    form.resize(200, 150);
    QTRY_COMPARE(form.size(), least);
    // A size above the least is the operator's.
    form.windowHandle()->resize(least.width() + 50, least.height() + 40);
    QTRY_COMPARE(form.size(), least + QSize(50, 40));
}

// The engineer's dialog and the printer's pause open over the controls' column, as the Records
// window does: the result panel beside it stays in sight.
void OperatorPanelTest::theEngineersDialogAndThePauseOpenOverTheControls() {
    BoardWindow s;
    s.printerOffline = true;
    app::MainWindow& form =
        s.startInProduction("Verify=1\nAutoStart=1\nPollInterval=50\nRecords=records.db\n");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint origin = form.mapToGlobal(QPoint(0, 0));
    const int panelLeft = s.find<QWidget>("ResultPanel")->mapToGlobal(QPoint(0, 0)).x();
    const auto overTheColumn = [&](const QWidget& dialog) {
        return dialog.frameGeometry().topLeft() == origin &&
               dialog.frameGeometry().right() < panelLeft;
    };

    // The third device without a label pauses the line with the real message.
    std::optional<QRect> pauseShown;
    bool pauseOverTheColumn = false;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, &form, [&] {
        QMessageBox* box = nullptr;
        for (QMessageBox* shown : form.findChildren<QMessageBox*>()) {
            box = shown->isVisible() ? shown : box;
        }
        if (box == nullptr) {
            return;
        }
        // Placed once it shows; the next tick sees where.
        if (pauseShown && *pauseShown == box->frameGeometry()) {
            pauseOverTheColumn = overTheColumn(*box);
            box->accept();
        }
        pauseShown = box->frameGeometry();
    });
    watch.start();
    for (size_t device = 1; device <= 3; ++device) {
        QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), device, 5000);
        simulator("next");
    }
    QTRY_VERIFY_WITH_TIMEOUT(pauseShown.has_value() && form.production()->looking(), 5000);
    watch.stop();
    QVERIFY(pauseOverTheColumn);

    QTest::keyClick(&form, Qt::Key_E, Qt::ControlModifier);
    QDialog* engineer = nullptr;
    QTRY_VERIFY((engineer = form.findChild<QDialog*>("EngineerDialog")) != nullptr);
    QTRY_VERIFY(overTheColumn(*engineer));
    engineer->close();
}

void OperatorPanelTest::continuousModeGoesOnWithoutAPrinterAndPausesAfterThree() {
    BoardWindow s;
    s.printerOffline = true;
    std::vector<std::string> pauses;
    bool lookingDuringPause = true;
    std::string stateDuringPause;
    app::MainWindow* window = nullptr;
    s.confirmPause = [&](const std::string& message) {
        pauses.push_back(message);
        lookingDuringPause = window->production()->looking();
        stateDuringPause = window->production()->stateText();
    };
    app::MainWindow& form =
        s.startInProduction("Verify=1\nAutoStart=1\nPollInterval=50\nRecords=records.db\n");
    window = &form;
    form.show();

    // Three devices flow without a click; the third pauses the line once.
    QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(1), 5000);
    for (size_t device = 2; device <= 3; ++device) {
        simulator("next");
        QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), device, 5000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(pauses.size(), size_t(1), 5000);
    QVERIFY2(pauses[0].find("no default printer is set") != std::string::npos, pauses[0].c_str());
    QVERIFY2(pauses[0].find("3 devices in a row") != std::string::npos, pauses[0].c_str());
    QVERIFY(!lookingDuringPause);
    QCOMPARE(stateDuringPause, std::string("Printer not ready"));
    QVERIFY2(s.errors.empty(), s.errors.empty() ? "" : s.errors[0].c_str());

    // Confirmed: the looks go on, and the next device is written too.
    QTRY_VERIFY(form.production()->looking());
    simulator("next");
    QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(4), 5000);
    QTRY_COMPARE(part(s, "LabelFailures"), QString("Labels not printed: 4"));
    QCOMPARE(pauses.size(), size_t(1));  // the streak counts from one again

    for (const records::DeviceRecord& row : s.rows()) {
        QCOMPARE(row.result, std::string("pass"));
        QCOMPARE(row.detail, std::string("label not printed: no default printer is set"));
    }
    QCOMPARE(part(s, "ResultWord"), QString("PASS"));
    QCOMPARE(part(s, "ResultLabel"),
             QString::fromUtf8("\u26A0 Label not printed: no default printer is set"));
    QCOMPARE(countLinesStartingWith(s, "Print Error : No label was printed"), 4);
    QCOMPARE(countLinesStartingWith(s, "Continuous mode paused"), 1);
    QCOMPARE(countLinesStartingWith(s, "Continuous mode resumed"), 1);
    QCOMPARE(s.find<QLabel>("PassCount")->text(), QString("Pass: 4"));
    QVERIFY(s.errors.empty());

    // The printer is back: the next label comes out and the row says nothing about it.
    s.printerOffline = false;
    simulator("next");
    QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(5), 5000);
    QCOMPARE(s.rows().back().detail, std::string());
    QCOMPARE(s.printed.size(), size_t(1));
    QTRY_VERIFY(s.find<QLabel>("ResultLabel")->isHidden());
}

void OperatorPanelTest::labelsOffPrintsNothingAndAsksNothing() {
    BoardWindow s;
    s.printerOffline = true;
    s.confirmPause = [](const std::string&) { QFAIL("no pause without labels"); };
    app::MainWindow& form = s.startInProduction(
        "Verify=1\nAutoStart=1\nPollInterval=50\nRecords=records.db\nLabel=0\n");
    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(1), 5000);
    for (size_t device = 2; device <= 4; ++device) {
        simulator("next");
        QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), device, 5000);
    }
    s.click("WriteButton");  // a button write prints no label either
    QCOMPARE(countLinesStartingWith(s, "Print Error"), 0);
    for (const records::DeviceRecord& row : s.rows()) {
        QCOMPARE(row.detail, std::string());
    }
    QVERIFY(s.find<QLabel>("LabelFailures")->isHidden());
    QVERIFY(s.errors.empty());
}

void OperatorPanelTest::reprintCarriesTheSameDataMatrixText() {
    BoardWindow s;
    s.startInProduction("Verify=1\n", "memory.txt", "[PRINT]\nDataMatrix=1\n");
    s.click("DetectButton");
    s.click("WriteButton");
    const std::string code = std::string(kFirstUid) + ";ModelA;350mA;0A0B0C0D";
    QCOMPARE(s.codes, std::vector<std::string>{code});
    QTest::mouseClick(s.find<QWidget>("LogoImage"), Qt::LeftButton);
    QCOMPARE(s.codes, (std::vector<std::string>{code, code}));
    QCOMPARE(s.printed, (std::vector<std::string>{"350mA", "350mA"}));

    // A button write without a printer is reported as before, and the panel says so too.
    s.printerOffline = true;
    simulator("write 0 00000000");
    s.click("WriteButton");
    QCOMPARE(s.errors.size(), size_t(1));
    QCOMPARE(part(s, "ResultWord"), QString("PASS"));
    QCOMPARE(part(s, "ResultLabel"),
             QString::fromUtf8("\u26A0 Label not printed: no default printer is set"));
}

QTEST_MAIN(OperatorPanelTest)
#include "operator_panel_test.moc"
