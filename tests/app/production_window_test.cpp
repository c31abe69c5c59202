// Production mode in the real window, against the simulated board in real time.
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "app/production_station.h"
#include "app/records_dialog.h"
#include "board_window.h"
#include "reader/operator_view.h"
#include "records/sqlite_record_store.h"
#include "window_platform.h"

namespace {

const QColor kRed = app::toQColor(reader::kRed);
const QColor kGreen = app::toQColor(reader::kGreen);
const QColor kYellow = app::toQColor(reader::kYellow);

constexpr const char* kFirstUid = "E004010012345678";

std::string block0() {
    std::string text = simulator("read 0");
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

std::string productionSettings(WindowHarness& s, const std::string& production,
                               const std::string& memory = "memory.txt") {
    return standardSettings(s.path(memory), "[PRODUCTION]\n" + production);
}

std::string bandText(const WindowHarness& s, const char* name) {
    return s.find<QLabel>(name)->text().toStdString();
}

// A zone an hour east of UTC all year: times shown to the operator move by that hour. The
// zone's name after the time is the system's own (Windows names zones its own way).
constexpr const char* kZone = "CET-1";
std::string localTime(const std::string& recordTime) {
    const QDateTime utc =
        QDateTime::fromString(QString::fromStdString(recordTime), Qt::ISODateWithMs);
    return utc.toUTC().addSecs(3600).toString("yyyy-MM-dd HH:mm:ss").toStdString() + " ";
}
bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// How long a wait may take before it fails: generous, since under Wine on a loaded machine a
// device's exchanges take many times their usual time. A passing wait ends at once.
constexpr int kPatience = 30000;

// Lets the looks run for a while (real time).
void looksFor(int milliseconds) {
    QTest::qWait(milliseconds);
}

// Another program holds the records file's write lock while this lives: no row can be stored
// (each try waits for the store's busy time-out, then fails); reads go on.
class RecordsLock {
public:
    explicit RecordsLock(const std::string& path) {
        db_ = QSqlDatabase::addDatabase("QSQLITE", kName);
        db_.setDatabaseName(QString::fromStdString(path));
        locked_ = db_.open() && QSqlQuery(db_).exec("BEGIN EXCLUSIVE");
    }
    ~RecordsLock() {
        QSqlQuery(db_).exec("ROLLBACK");
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(kName);
    }
    RecordsLock(const RecordsLock&) = delete;
    RecordsLock& operator=(const RecordsLock&) = delete;
    bool locked() const { return locked_; }

private:
    static constexpr const char* kName = "records_lock";
    QSqlDatabase db_;
    bool locked_ = false;
};

// What the operator reads on the result panel, the band and the write's status line.
struct Shown {
    std::string word;
    std::string reason;
    std::string notice;  // the symbol, then the condition's word and what to do
    std::string label;
    std::string band;
    std::string uid;  // the band's "UID: ..."
    std::string writeStatus;
};

Shown shownOn(const WindowHarness& s) {
    const auto part = [&s](const char* name) {
        return s.find<QLabel>(name)->text().toUtf8().toStdString();
    };
    return {part("ResultWord"),       part("ResultReason"), part("ResultNotice"),
            part("ResultLabel"),      part("StationState"), part("LastUid"),
            s.text("WriteResultEdit")};
}

// The parts of Shown a case expects; those left out are not checked.
struct Expected {
    std::string word;
    std::optional<std::string> reason = std::nullopt;
    std::optional<std::string> notice = std::nullopt;
    std::optional<std::string> label = std::nullopt;
    std::optional<std::string> band = std::nullopt;
    std::optional<std::string> uid = std::nullopt;
    std::optional<std::string> writeStatus = std::nullopt;
};

// Empty when the panel shows what is expected, else what differs.
std::string differences(const Shown& shown, const Expected& expected) {
    std::string why;
    const auto check = [&why](const char* what, const std::string& seen,
                              const std::optional<std::string>& wanted) {
        if (wanted && seen != *wanted) {
            why += std::string(what) + " \"" + seen + "\", expected \"" + *wanted + "\"; ";
        }
    };
    check("word", shown.word, expected.word);
    check("reason", shown.reason, expected.reason);
    check("notice", shown.notice, expected.notice);
    check("label", shown.label, expected.label);
    check("band", shown.band, expected.band);
    check("uid", shown.uid, expected.uid);
    check("write status", shown.writeStatus, expected.writeStatus);
    return why;
}

// The panel comes to show what is expected; the failure says what differs.
#define QTRY_SHOWN(s, expected)                                          \
    QTRY_VERIFY2_WITH_TIMEOUT(differences(shownOn(s), expected).empty(), \
                              differences(shownOn(s), expected).c_str(), kPatience)

const std::string kReaderLostNotice =
    "\u2298 READER LOST: Check the reader's cable, then Detect Product";
const std::string kRecordsOfflineNotice =
    "\u26C1 RECORDS OFFLINE: Devices wait until a record can be stored";
constexpr const char* kSecondUid = "E004010012345679";

}  // namespace

class ProductionWindowTest : public QObject {
    Q_OBJECT

private slots:
    void bandBelowTheLogoLeavesTheOriginalControlsInPlace();
    void continuousModeWritesEachDeviceOnce();
    void continuousModeSavesTheMemoryTheFileNoLongerHolds();
    void tagLiftedDuringTheWriteFails();
    void readerThatStopsAnsweringStopsTheLooksUntilDetected();
    void noAutomaticWriteInsideADetection();
    void noHandlerInsideAnAutomaticWrite();
    void windowAnswersWhileAnAutomaticWriteIsOnItsWay();
    void writeDataReturnsBeforeTheDeviceIsDone();
    void closedDuringAWriteFinishesTheDeviceFirst();
    void reprintOnlyForTheDeviceShownPassed();
    void aMemoryThatCannotBeSavedStopsTheDeviceBeforeTheTag();
    void duplicateAfterAClickAsksTheOperator();
    void unusableRecordsPauseContinuousMode();
    void recordErrorAfterAClickHoldsTheLabelBack();
    void recordsDialogShowsTodayWhileDevicesGoOn();
    void panelKeepsEachDeviceAndShowsTheLineBesideIt();
    void theLabelIsWaitedForBesideTheWindow();
};

void ProductionWindowTest::bandBelowTheLogoLeavesTheOriginalControlsInPlace() {
    WindowHarness s;
    s.settings(productionSettings(s, "Verify=1\nStation=Line 1\n"));
    app::MainWindow& form = s.start();
    // The controls keep their places in a column of their own; the panel takes the rest.
    QCOMPARE(s.find<QWidget>("LogoImage")->geometry(), QRect(8, 374, 385, 83));
    QCOMPARE(s.find<QWidget>("Panel5")->geometry(), QRect(0, 258, 407, 109));
    QCOMPARE(s.find<QWidget>("ProductionBand")->geometry(), QRect(0, 462, 407, 50));
    QCOMPARE(s.find<QWidget>("ResultPanel")->geometry(),
             QRect(407, 0, form.width() - 407, form.height()));
    QCOMPARE(bandText(s, "PassCount"), std::string("Pass: 0"));
    QCOMPARE(bandText(s, "YieldPercent"), std::string("Yield: 0.0 %"));
    QCOMPARE(bandText(s, "StationState"), std::string("Waiting for a device"));
    QVERIFY(!form.production()->looking());

    // An original station has no band and keeps its size.
    WindowHarness original;
    original.settings(standardSettings(original.path("memory.txt")));
    app::MainWindow& plain = original.start();
    QCOMPARE(plain.geometry(), QRect(195, 66, 407, 480));
    QCOMPARE(plain.minimumSize(), QSize(0, 0));
    QVERIFY(plain.findChild<QWidget*>("ProductionBand") == nullptr);
    QVERIFY(plain.findChild<QWidget*>("ResultPanel") == nullptr);
    QVERIFY(plain.production() == nullptr);
}

void ProductionWindowTest::continuousModeWritesEachDeviceOnce() {
    const EnvironmentVariable zone("TZ", kZone);
    BoardWindow s;
    app::MainWindow& form = s.startInProduction(
        "Verify=1\nAutoStart=1\nPollInterval=50\nRecords=records.db\nDuplicateGuard=1\n"
        "Station=Line 1\n");
    form.show();

    // The tag on the reader at start-up is written once, however long it stays.
    QTRY_VERIFY_WITH_TIMEOUT(s.hasLine("Detect Button Click"), kPatience);
    QTRY_COMPARE_WITH_TIMEOUT(s.printed.size(), size_t(1), kPatience);
    QCOMPARE(block0(), std::string("0A0B0C0D"));
    // The result follows the label: it is shown once the device's row is stored.
    QTRY_COMPARE_WITH_TIMEOUT(s.text("WriteResultEdit"), std::string("Write Successful"),
                              kPatience);
    looksFor(400);
    QCOMPARE(s.printed.size(), size_t(1));
    QCOMPARE(s.countLines(std::string("Tag laid, UID=") + kFirstUid), 1);
    QCOMPARE(bandText(s, "StationState"), std::string("Lift the device"));

    // Two more devices, one after the other.
    for (const char* uid : {"E004010012345679", "E00401001234567A"}) {
        simulator("next");
        QTRY_VERIFY_WITH_TIMEOUT(
            s.hasLine(std::string("Auto Write, UID=") + uid + ",SelectModule=ModelA,Current=350mA"),
            kPatience);
        QTRY_VERIFY_WITH_TIMEOUT(block0() == "0A0B0C0D", kPatience);
    }
    QTRY_COMPARE_WITH_TIMEOUT(s.printed.size(), size_t(3), kPatience);

    // The first device again: refused, nothing written, no label.
    simulator("lift");
    QTRY_VERIFY_WITH_TIMEOUT(s.countLines("Tag lifted") == 3, kPatience);
    simulator(std::string("set uid ") + kFirstUid);
    simulator("write 0 00000000");
    simulator("lay");
    QTRY_COMPARE_WITH_TIMEOUT(s.text("WriteResultEdit"), std::string("Already written"), kPatience);
    QCOMPARE(s.colour("WriteResultEdit"), kYellow);
    QCOMPARE(block0(), std::string("00000000"));
    QTRY_VERIFY2_WITH_TIMEOUT(
        startsWith(shownOn(s).reason, "Already written at " + localTime(s.rows().front().time)),
        shownOn(s).reason.c_str(), kPatience);
    looksFor(300);
    QCOMPARE(s.printed.size(), size_t(3));

    const auto stored = s.rows();
    QCOMPARE(stored.size(), size_t(4));
    const std::vector<std::pair<std::string, std::string>> expected = {{kFirstUid, "pass"},
                                                                       {"E004010012345679", "pass"},
                                                                       {"E00401001234567A", "pass"},
                                                                       {kFirstUid, "duplicate"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(stored[i].uid, expected[i].first);
        QCOMPARE(stored[i].result, expected[i].second);
        QCOMPARE(stored[i].station, std::string("Line 1"));
        QCOMPARE(stored[i].code, std::string("0A0B0C0D"));
    }
    QCOMPARE(bandText(s, "PassCount"), std::string("Pass: 3"));
    QCOMPARE(bandText(s, "TotalCount"), std::string("Total: 3"));
    QCOMPARE(s.readFile("memory.txt"), std::string("ModelA=350mA\r\n"));

    // A wheel turn over a closed list changes nothing: no other code by accident.
    for (QComboBox* list : {s.models(), s.currents()}) {
        const QPointF at(list->width() / 2.0, list->height() / 2.0);
        QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &wheel);
    }
    QCOMPARE(s.currents()->currentText(), QString("350mA"));
    QCOMPARE(s.models()->currentText(), QString("ModelA"));
    QCOMPARE(s.text("CodeEdit"), std::string("0A0B0C0D"));
    const auto selectionShown = [&] {
        return s.find<QLabel>("ResultSelection")->text().toUtf8().toStdString();
    };
    QCOMPARE(selectionShown(), std::string("Next device: ModelA   350mA"));

    // Another current between two devices: logged and shown before the next device, written
    // with its code, and remembered.
    s.currents()->setCurrentIndex(1);
    emit s.currents()->activated(1);
    emit s.currents()->activated(1);  // the same item again: no change
    QCOMPARE(
        s.countLines("Continuous mode selection changed, Model=ModelA,Current=700mA,Code=0A0B0C1E"),
        1);
    QCOMPARE(selectionShown(), std::string("\u26A0 Changed: next device ModelA   700mA"));
    simulator("set uid E0040100123456A0");
    simulator("next");
    QTRY_VERIFY_WITH_TIMEOUT(block0() == "0A0B0C1E", kPatience);
    QTRY_COMPARE_WITH_TIMEOUT(selectionShown(), std::string("Next device: ModelA   700mA"),
                              kPatience);
    QTRY_COMPARE_WITH_TIMEOUT(s.readFile("memory.txt"), std::string("ModelA=700mA\r\n"), kPatience);
    QTRY_COMPARE_WITH_TIMEOUT(bandText(s, "YieldPercent"), std::string("Yield: 100.0 %"),
                              kPatience);
    QTRY_COMPARE_WITH_TIMEOUT(bandText(s, "LastUid"), std::string("UID: E0040100123456A1"),
                              kPatience);
    QVERIFY(s.errors.empty());
}

// The command line wrote another selection into the memory file between two devices: the
// next device saves the window's selection again, so a restart shows what the operator chose.
void ProductionWindowTest::continuousModeSavesTheMemoryTheFileNoLongerHolds() {
    BoardWindow s;
    app::MainWindow& form = s.startInProduction("AutoStart=1\nPollInterval=50\nStation=Line 1\n");
    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(s.printed.size(), size_t(1), kPatience);
    QCOMPARE(s.readFile("memory.txt"), std::string("ModelA=350mA\r\n"));

    s.writeFile("memory.txt", "ModelB=500mA\r\nModelA=350mA\r\n");
    simulator("next");
    QTRY_COMPARE_WITH_TIMEOUT(s.printed.size(), size_t(2), kPatience);
    QCOMPARE(s.readFile("memory.txt"), std::string("ModelA=350mA\r\n"));

    // Unchanged since: the next device leaves the file alone.
    s.writeFile("memory.txt", "ModelA=350mA\r\nModelB=500mA\r\n");
    simulator("next");
    QTRY_COMPARE_WITH_TIMEOUT(s.printed.size(), size_t(3), kPatience);
    QCOMPARE(s.readFile("memory.txt"), std::string("ModelA=350mA\r\nModelB=500mA\r\n"));
    QVERIFY(s.errors.empty());
}

void ProductionWindowTest::tagLiftedDuringTheWriteFails() {
    BoardWindow s;
    app::MainWindow& form =
        s.startInProduction("Verify=1\nAutoStart=1\nPollInterval=50\nRecords=records.db\n");
    simulator("lift");
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.production()->looking(), kPatience);

    // Every exchange takes 1.5 s; the tag goes as soon as the write has begun (the control
    // program itself may take a second to start on a loaded machine).
    simulator("delay 1500");
    simulator("lay");
    std::jthread hand([&s] {
        const auto begun = [&s] {
            const auto lines = s.logLines();
            return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.rfind("Auto Write", 0) == 0;
            });
        };
        for (int i = 0; i < 1000 && !begun(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        simulator("lift");
    });
    QTRY_VERIFY_WITH_TIMEOUT(s.hasLine(std::string("Tag laid, UID=") + kFirstUid), kPatience);
    QTRY_COMPARE_WITH_TIMEOUT(s.text("WriteResultEdit"), std::string("Write Fail"), kPatience);
    hand.join();
    QCOMPARE(s.colour("WriteResultEdit"), kRed);
    QVERIFY(s.printed.empty());
    const auto stored = s.rows();
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored[0].result, std::string("fail"));
    QCOMPARE(bandText(s, "FailCount"), std::string("Fail: 1"));

    // Laid again, the device is written this time.
    simulator("delay 0");
    QTRY_VERIFY_WITH_TIMEOUT(s.hasLine("Tag lifted"), kPatience);
    simulator("lay");
    QTRY_COMPARE_WITH_TIMEOUT(s.printed.size(), size_t(1), kPatience);
    // Printed before the row, which the write's job stores after.
    QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(2), kPatience);
    QCOMPARE(s.rows().back().result, std::string("pass"));
}

void ProductionWindowTest::readerThatStopsAnsweringStopsTheLooksUntilDetected() {
    BoardWindow s;
    app::MainWindow& form = s.startInProduction("AutoStart=1\nPollInterval=50\n");
    simulator("lift");
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.production()->looking(), kPatience);
    QTRY_COMPARE_WITH_TIMEOUT(bandText(s, "StationState"), std::string("Waiting for a device"),
                              kPatience);

    simulator("unplug");
    QTRY_VERIFY_WITH_TIMEOUT(!form.production()->looking(), kPatience);
    QCOMPARE(bandText(s, "StationState"), std::string("Reader not ready"));
    simulator("plug");
    simulator("lay");
    looksFor(200);
    QVERIFY2(s.printed.empty(), "no look while the reader is not ready");

    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    QVERIFY(form.production()->looking());
    QTRY_COMPARE_WITH_TIMEOUT(s.printed.size(), size_t(1), kPatience);
    QCOMPARE(block0(), std::string("0A0B0C0D"));
}

void ProductionWindowTest::noAutomaticWriteInsideADetection() {
    BoardWindow s;
    // The detection lets window events run between its steps, and takes its time.
    s.processEvents = [] {
        QCoreApplication::processEvents();
        QTest::qWait(80);
    };
    app::MainWindow& form = s.startInProduction("AutoStart=1\nPollInterval=50\n");
    simulator("lift");
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.production()->looking(), kPatience);

    simulator("lay");
    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.printed.size(), size_t(1), kPatience);
    // Every line of the detection comes before the automatic write.
    const auto lines = s.logLines();
    const auto startsWith = [](const char* prefix) {
        return [prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; };
    };
    const auto lastDetect =
        std::find(lines.rbegin(), lines.rend(), std::string("Detect Button Click")).base();
    const auto selected =
        std::find_if(lastDetect, lines.end(), startsWith("ISO15693 protocol selected"));
    const auto write = std::find_if(lines.begin(), lines.end(), startsWith("Auto Write"));
    QVERIFY(selected != lines.end());
    QVERIFY(write != lines.end());
    QVERIFY(write > selected);
}

void ProductionWindowTest::noHandlerInsideAnAutomaticWrite() {
    BoardWindow s;
    app::MainWindow& form = s.startInProduction("AutoStart=1\nPollInterval=50\n");
    // Printing lets window events run: the operator's clicks meanwhile are refused.
    int clicks = 0;
    s.whilePrinting = [&] {
        if (clicks++ > 0) {
            return;  // a nested write's label: the fault this test is about
        }
        QTest::mouseClick(s.find<QPushButton>("WriteButton"), Qt::LeftButton);
        QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    };
    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(s.printed.size(), size_t(1), kPatience);
    QCOMPARE(clicks, 1);
    QCOMPARE(s.countLines("Write Button Click"), 0);
    QCOMPARE(s.countLines("Detect Button Click"), 1);  // the automatic one at start-up

    // Between automatic writes the buttons work (the write's job stores the row after its label).
    s.whilePrinting = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(!form.production()->busy(), kPatience);
    simulator("write 0 00000000");
    s.click("WriteButton");
    QCOMPARE(s.countLines("Write Button Click"), 1);
    QCOMPARE(s.printed.size(), size_t(2));
}

// "Write Data" starts the device and returns: no event loop of the click's own waits for the
// reader or the store, and the device's end arrives as an event.
void ProductionWindowTest::writeDataReturnsBeforeTheDeviceIsDone() {
    BoardWindow s;
    app::MainWindow& form = s.startInProduction("Verify=1\nRecords=records.db\n");
    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    simulator("delay 300");
    QTest::mouseClick(s.find<QPushButton>("WriteButton"), Qt::LeftButton);
    QVERIFY(form.production()->busy());
    QVERIFY(s.rows().empty());
    QTest::mouseClick(s.find<QPushButton>("ReadButton"), Qt::LeftButton);  // refused meanwhile
    QTRY_VERIFY_WITH_TIMEOUT(!form.production()->busy(), kPatience);
    simulator("delay 0");
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    QCOMPARE(s.rows().size(), size_t(1));
    QCOMPARE(s.countLines("Read Button Click"), 0);
    QCOMPARE(s.countLines("Write Button Click"), 1);
}

// Closed while a device is written: the device is finished first (verify, row, label, log),
// its result shown, and then the window goes.
void ProductionWindowTest::closedDuringAWriteFinishesTheDeviceFirst() {
    BoardWindow s;
    app::MainWindow& form = s.startInProduction("Verify=1\nRecords=records.db\n");
    form.show();
    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    simulator("delay 300");
    QTest::mouseClick(s.find<QPushButton>("WriteButton"), Qt::LeftButton);
    QVERIFY(form.production()->busy());
    form.close();
    QVERIFY(form.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), kPatience);
    simulator("delay 0");
    QCOMPARE(s.rows().size(), size_t(1));
    QCOMPARE(s.rows()[0].result, std::string("pass"));
    QCOMPARE(s.printed.size(), size_t(1));
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    const auto lines = s.logLines();
    QVERIFY(std::any_of(lines.begin(), lines.end(),
                        [](const std::string& line) { return line.rfind("Verify", 0) == 0; }));
}

// The logo's reprint of a production label (its code names the device) goes only while that
// device is shown passed: never onto the device that failed after it.
void ProductionWindowTest::reprintOnlyForTheDeviceShownPassed() {
    BoardWindow s;
    s.startInProduction("Verify=1\nRecords=records.db\n", "memory.txt", "[PRINT]\nDataMatrix=1\n");
    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    s.click("WriteButton");
    QCOMPARE(s.printed.size(), size_t(1));
    QVERIFY2(s.codes.at(0).rfind(std::string(kFirstUid) + ";", 0) == 0, s.codes.at(0).c_str());
    QTest::mouseClick(s.find<QLabel>("LogoImage"), Qt::LeftButton);
    QCOMPARE(s.printed.size(), size_t(2));  // the same device, still on the reader
    // A reprint that does not come out is said beside the panel, not in a box that would hold
    // the line.
    s.printerOffline = true;
    QTest::mouseClick(s.find<QLabel>("LogoImage"), Qt::LeftButton);
    s.printerOffline = false;
    QCOMPARE(s.errors.size(), size_t(0));
    QCOMPARE(s.text("WriteResultEdit"),
             std::string("Label not reprinted: no default printer is set"));
    QVERIFY(s.countLines("Print Error : No label was printed because no default printer is set. "
                         "Label text: \"350mA\"") == 1);

    simulator("next");
    simulator("fault write-lost on");
    s.click("WriteButton");
    simulator("fault write-lost off");
    QVERIFY(s.text("WriteResultEdit") != "Write Successful");
    QTest::mouseClick(s.find<QLabel>("LogoImage"), Qt::LeftButton);
    QCOMPARE(s.printed.size(), size_t(2));
    QVERIFY(
        s.hasLine("RePrint refused : the last label belongs to another device than the one shown"));
}

// The write runs beside the window: its timers go on while the tag's exchanges take their time,
// and a click meanwhile is refused until the device is done.
void ProductionWindowTest::windowAnswersWhileAnAutomaticWriteIsOnItsWay() {
    BoardWindow s;
    app::MainWindow& form =
        s.startInProduction("Verify=1\nAutoStart=1\nPollInterval=50\nRecords=records.db\n");
    simulator("lift");
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.production()->looking(), kPatience);
    simulator("delay 300");
    simulator("lay");
    QTRY_VERIFY_WITH_TIMEOUT(s.countLines(std::string("Auto Write, UID=") + kFirstUid +
                                          ",SelectModule=ModelA,Current=350mA") == 1,
                             kPatience);
    int ticks = 0;
    QTimer ticking;
    ticking.setInterval(20);
    connect(&ticking, &QTimer::timeout, [&ticks] { ++ticks; });
    ticking.start();
    QTest::mouseClick(s.find<QPushButton>("ReadButton"), Qt::LeftButton);
    // The lists are held while the device is written: a current chosen meanwhile would go out
    // with the old code, since the code box follows the lists only through their handlers.
    QVERIFY(!s.models()->isEnabled());
    QVERIFY(!s.currents()->isEnabled());
    QTest::keyClick(s.currents(), Qt::Key_Down);
    QCOMPARE(s.currents()->currentText(), QString("350mA"));
    QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(1), kPatience);
    ticking.stop();
    QVERIFY2(ticks >= 5, std::to_string(ticks).c_str());
    QCOMPARE(s.countLines("Read Button Click"), 0);
    QCOMPARE(s.rows()[0].result, std::string("pass"));
    QTRY_COMPARE_WITH_TIMEOUT(s.printed.size(), size_t(1), kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(s.models()->isEnabled() && s.currents()->isEnabled(), kPatience);

    // Chosen once the device is done: the next device goes out with the chosen current's code.
    simulator("delay 0");
    QTest::keyClick(s.currents(), Qt::Key_Down);
    QCOMPARE(s.currents()->currentText(), QString("700mA"));
    QCOMPARE(s.text("CodeEdit"), std::string("0A0B0C1E"));
    simulator("next");
    QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(2), kPatience);
    QCOMPARE(s.rows()[1].current, std::string("700mA"));
    QCOMPARE(s.rows()[1].code, std::string("0A0B0C1E"));
}

// The memory file cannot be saved (its folder is missing): the write stops before the tag, the
// operator is told once, and no row is stored; by the button and in continuous mode alike.
void ProductionWindowTest::aMemoryThatCannotBeSavedStopsTheDeviceBeforeTheTag() {
    for (const bool continuous : {false, true}) {
        qInfo("%s", continuous ? "continuous mode" : "Write Data");
        BoardWindow s;
        app::MainWindow& form =
            s.startInProduction(std::string("Verify=1\nRecords=records.db\n") +
                                    (continuous ? "AutoStart=1\nPollInterval=50\n" : ""),
                                "missing/memory.txt");
        if (continuous) {
            form.show();
        } else {
            QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
            s.click("WriteButton");
        }
        QTRY_COMPARE_WITH_TIMEOUT(s.errors.size(), size_t(1), kPatience);
        looksFor(300);
        QCOMPARE(s.errors.size(), size_t(1));
        QVERIFY2(s.errors[0].find("Cannot create file") != std::string::npos, s.errors[0].c_str());
        QCOMPARE(block0(), std::string("00000000"));
        QVERIFY(s.rows().empty());
        QVERIFY(s.printed.empty());
        QCOMPARE(s.find<QLabel>("ResultWord")->text(), QString("FAIL"));
    }
}

void ProductionWindowTest::duplicateAfterAClickAsksTheOperator() {
    const EnvironmentVariable zone("TZ", kZone);
    BoardWindow s;
    std::vector<std::string> questions;
    bool rewrite = false;
    s.confirmRewrite = [&](const std::string& question) {
        questions.push_back(question);
        return rewrite;
    };
    s.startInProduction("Verify=1\nRecords=records.db\nDuplicateGuard=1\nStation=L\n");
    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    const auto writeData = [&] { s.click("WriteButton"); };
    writeData();
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    QVERIFY(questions.empty());

    simulator("write 0 00000000");
    writeData();
    QCOMPARE(questions.size(), size_t(1));
    const std::string& question = questions[0];
    QVERIFY2(question.find(kFirstUid) != std::string::npos, question.c_str());
    QVERIFY2(question.find("ModelA") != std::string::npos, question.c_str());
    QVERIFY2(question.find("350mA") != std::string::npos, question.c_str());
    // The earlier pass on the operator's clock, not in UTC as the row keeps it.
    const std::string earlier = localTime(s.rows()[0].time);
    QVERIFY2(question.find(" on " + earlier) != std::string::npos, question.c_str());
    QCOMPARE(shownOn(s).word, std::string("DUPLICATE"));
    QVERIFY2(startsWith(shownOn(s).reason, "Already written at " + earlier),
             shownOn(s).reason.c_str());
    QCOMPARE(s.text("WriteResultEdit"), std::string("Already written"));
    QCOMPARE(s.colour("WriteResultEdit"), kYellow);
    QCOMPARE(block0(), std::string("00000000"));

    rewrite = true;
    writeData();
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    QCOMPARE(s.colour("WriteResultEdit"), kGreen);
    QCOMPARE(block0(), std::string("0A0B0C0D"));
    QCOMPARE(s.printed.size(), size_t(2));
    const auto stored = s.rows();
    QCOMPARE(stored.size(), size_t(3));
    QCOMPARE(stored[1].result, std::string("duplicate"));
    QCOMPARE(stored[2].result, std::string("pass"));
    QCOMPARE(stored[2].detail, std::string("override"));
    QCOMPARE(bandText(s, "PassCount"), std::string("Pass: 2"));
    QCOMPARE(bandText(s, "StationState"), std::string("Waiting for a device"));
}

void ProductionWindowTest::unusableRecordsPauseContinuousMode() {
    BoardWindow s;
    app::MainWindow& form =
        s.startInProduction("Verify=1\nAutoStart=1\nPollInterval=50\nRecords=later/records.db\n");
    QCOMPARE(s.errors.size(), size_t(1));
    QVERIFY2(forwardSlashes(s.errors[0]).find(s.path("later/records.db")) != std::string::npos,
             s.errors[0].c_str());
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(s.hasLine("Detect Button Click"), kPatience);
    looksFor(300);
    QCOMPARE(block0(), std::string("00000000"));
    QCOMPARE(bandText(s, "StationState"), std::string("Records not ready"));

    // Once a row can be stored, the looks go on and the tag is written.
    std::filesystem::create_directory(s.path("later"));
    QTRY_COMPARE_WITH_TIMEOUT(s.printed.size(), size_t(1), kPatience);
    // Continuous mode prints before the row, and the write's job stores it after.
    QTRY_COMPARE_WITH_TIMEOUT(s.rows("later/records.db").size(), size_t(1), kPatience);
}

void ProductionWindowTest::recordErrorAfterAClickHoldsTheLabelBack() {
    BoardWindow s;
    s.startInProduction("Verify=1\nRecords=gone/records.db\n");
    QCOMPARE(s.errors.size(), size_t(1));  // at start-up
    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    s.click("WriteButton");
    QCOMPARE(s.text("WriteResultEdit"), std::string("Record Error"));
    QCOMPARE(s.colour("WriteResultEdit"), kRed);
    QCOMPARE(s.errors.size(), size_t(2));
    QVERIFY2(forwardSlashes(s.errors[1]).find(s.path("gone/records.db")) != std::string::npos,
             s.errors[1].c_str());
    QVERIFY(s.printed.empty());
    QCOMPARE(bandText(s, "StationState"), std::string("Records not ready"));

    // The folder is back: the next write is stored, labelled and counted.
    std::filesystem::create_directory(s.path("gone"));
    s.click("WriteButton");
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    QCOMPARE(s.printed.size(), size_t(1));
    QCOMPARE(bandText(s, "PassCount"), std::string("Pass: 1"));
    QCOMPARE(bandText(s, "StationState"), std::string("Waiting for a device"));
}

// The Records button's dialog: today's rows newest first, its filters, the report; devices are
// written and recorded while it is open.
void ProductionWindowTest::recordsDialogShowsTodayWhileDevicesGoOn() {
    BoardWindow s;
    app::MainWindow& form = s.startInProduction(
        "Verify=1\nAutoStart=1\nPollInterval=50\nRecords=records.db\nStation=L\n");
    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(1), kPatience);
    QTest::mouseClick(s.find<QPushButton>("RecordsButton"), Qt::LeftButton);
    auto* dialog = form.findChild<app::RecordsDialog*>("RecordsDialog");
    QVERIFY(dialog != nullptr);
    QVERIFY(!dialog->isModal());
    auto* table = dialog->findChild<QTableWidget*>("RecordsTable");
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, kPatience);
    QCOMPARE(table->item(0, 5)->text(), QString(kFirstUid));
    QTRY_VERIFY_WITH_TIMEOUT(
        dialog->findChild<QLabel*>("RecordsSummary")->text().contains("1 devices, 1 pass"),
        kPatience);

    // The next device is written and recorded with the dialog open.
    simulator("next");
    QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(2), kPatience);
    QTest::mouseClick(s.find<QPushButton>("RecordsButton"), Qt::LeftButton);
    QCOMPARE(form.findChildren<app::RecordsDialog*>().size(), qsizetype(1));
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, kPatience);
    QCOMPARE(table->item(0, 5)->text().toStdString(), s.rows()[1].uid);  // the newest first

    auto* result = dialog->findChild<QComboBox*>("RecordsResultFilter");
    result->setCurrentIndex(result->findData(QString("fail")));
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 0, kPatience);
    result->setCurrentIndex(0);
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, kPatience);
    dialog->findChild<QLineEdit*>("RecordsUidFilter")->setText("345678");
    QTRY_COMPARE(table->rowCount(), 1);
    dialog->findChild<QLineEdit*>("RecordsModelFilter")->setText("ModelZ");
    QTRY_COMPARE(table->rowCount(), 0);

    std::vector<std::string> saves;
    const auto saved = [&saves](const std::string& problem) { saves.push_back(problem); };
    dialog->saveReport(QString::fromStdString(s.path("today.pdf")), app::RecordsDialog::Format::Pdf,
                       saved);
    dialog->saveReport(QString::fromStdString(s.path("today")), app::RecordsDialog::Format::Html,
                       saved);
    QTRY_COMPARE_WITH_TIMEOUT(saves, (std::vector<std::string>{"", ""}), kPatience);
    QVERIFY(s.readFile("today").find(">station L<") != std::string::npos);
    dialog->saveReport(QString::fromStdString(s.path("today.html")),
                       app::RecordsDialog::Format::Pdf, saved);
    QTRY_COMPARE_WITH_TIMEOUT(saves.size(), size_t(3), kPatience);
    QCOMPARE(s.readFile("today.pdf").substr(0, 5), std::string("%PDF-"));
    QVERIFY(s.readFile("today.html").find(">station L<") != std::string::npos);
    QVERIFY(dialog->findChild<QPushButton*>("SaveReportButton") != nullptr);
    dialog->close();
    QTRY_VERIFY(form.findChild<app::RecordsDialog*>("RecordsDialog") == nullptr);
    QVERIFY(s.errors.empty());
}

// Each way the line goes wrong around a device, in continuous mode: the panel keeps the device's
// result (or shows the one that lies there now) and shows the line's condition beside it, and
// the band names the device shown. Every case starts from a first device that passed.
void ProductionWindowTest::panelKeepsEachDeviceAndShowsTheLineBesideIt() {
    struct Case {
        const char* name;
        std::function<void(BoardWindow&)> prepare;  // before the window starts; may be empty
        std::function<void(BoardWindow&)> act;      // may check the panel on the way
        Expected end;
    };
    std::optional<Shown> duringPause;
    const std::vector<Case> cases = {
        {"the reader lost, then detected with the device still on: its PASS, lift it",
         nullptr,
         [](BoardWindow& s) {
             simulator("unplug");
             QTRY_VERIFY_WITH_TIMEOUT(!s.form->production()->looking(), kPatience);
             QTRY_SHOWN(s, (Expected{.word = "PASS",
                                     .notice = kReaderLostNotice,
                                     .band = "Reader not ready",
                                     .uid = std::string("UID: ") + kFirstUid}));
             simulator("plug");
             QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
             looksFor(300);
         },
         {.word = "PASS",
          .notice = "",
          .band = "Lift the device",
          .uid = std::string("UID: ") + kFirstUid,
          .writeStatus = "Write Successful"}},

        {"unplugged during the write: its FAIL stays, READER LOST beside it",
         nullptr,
         [](BoardWindow& s) {
             simulator("delay 1000");
             std::jthread hand([&s] {
                 const std::string begun = std::string("Auto Write, UID=") + kSecondUid;
                 for (int i = 0;
                      i < 1000 && !s.hasLine(begun + ",SelectModule=ModelA,Current=350mA"); ++i) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(10));
                 }
                 simulator("unplug");
             });
             simulator("next");
             QTRY_VERIFY_WITH_TIMEOUT(s.rows().size() == 2 && !s.form->production()->looking(),
                                      kPatience);
             QCOMPARE(s.rows().back().result, std::string("fail"));
             looksFor(400);  // READER LOST once took the panel here
         },
         {.word = "FAIL",
          .notice = kReaderLostNotice,
          .band = "Reader not ready",
          .uid = std::string("UID: ") + kSecondUid,
          .writeStatus = "Write Fail"}},

        {"the store back under a written device without its row: written again, recorded",
         nullptr,
         [](BoardWindow& s) {
             {
                 RecordsLock lock(s.path("records.db"));
                 QVERIFY(lock.locked());
                 simulator("next");
                 QTRY_SHOWN(s, (Expected{.word = "NOT RECORDED",
                                         .reason = "Record not stored",
                                         .notice = kRecordsOfflineNotice,
                                         .band = "Records not ready",
                                         .uid = std::string("UID: ") + kSecondUid,
                                         .writeStatus = "Record Error"}));
                 QCOMPARE(block0(), std::string("0A0B0C0D"));
                 QCOMPARE(s.rows().size(), size_t(1));
             }
             QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(2), kPatience);
             QCOMPARE(s.rows().back().uid, std::string(kSecondUid));
             QCOMPARE(s.rows().back().result, std::string("pass"));
             QCOMPARE(s.errors.size(), size_t(1));  // the record error, told once
             s.errors.clear();
         },
         {.word = "PASS",
          .notice = "",
          .band = "Lift the device",
          .uid = std::string("UID: ") + kSecondUid,
          .writeStatus = "Write Successful"}},

        {"an unreadable tag laid after a pass: FAIL, without the passed device's UID",
         nullptr,
         [](BoardWindow& s) {
             simulator("fault crc on");
             simulator("next");
             QTRY_SHOWN(s, (Expected{.word = "FAIL",
                                     .reason = "Tag did not answer",
                                     .band = "Lift the device",
                                     .uid = "UID: ",
                                     .writeStatus = ""}));
             // Told once in the log, with the board's answer.
             const auto lines = s.logLines();
             QCOMPARE(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) {
                                        return line.rfind("Tag unreadable (Request=260100)", 0) ==
                                               0;
                                    }),
                      std::ptrdiff_t(1));
             QCOMPARE(block0(), std::string("00000000"));
             // Readable again: the device is written.
             simulator("fault crc off");
         },
         {.word = "PASS", .uid = std::string("UID: ") + kSecondUid}},

        {"a slow swap: lifted, read badly, then read",
         nullptr,
         [](BoardWindow& s) {
             simulator("lift");
             QTRY_SHOWN(s, (Expected{.word = "WAITING FOR DEVICE", .uid = "UID: "}));
             simulator("fault crc on");
             simulator("next");
             QTRY_SHOWN(s, (Expected{.word = "FAIL", .reason = "Tag did not answer"}));
             simulator("fault crc off");
         },
         {.word = "PASS", .band = "Lift the device", .uid = std::string("UID: ") + kSecondUid}},

        {"several tags after a pass: FAIL, the band without the passed device's UID",
         nullptr,
         [](BoardWindow&) {
             simulator("fault collision on");
             simulator("next");
             looksFor(300);
         },
         {.word = "FAIL", .reason = "More than one tag on the reader", .uid = "UID: "}},

        {"a FAIL lifted: nothing of it stays beside WAITING",
         nullptr,
         [](BoardWindow& s) {
             simulator("fault write-error on");
             simulator("next");
             QTRY_SHOWN(s, (Expected{.word = "FAIL",
                                     .reason = "Tag not written",
                                     .uid = std::string("UID: ") + kSecondUid,
                                     .writeStatus = "Write Fail"}));
             simulator("lift");
         },
         {.word = "WAITING FOR DEVICE",
          .reason = "Lay the next device on the reader",
          .notice = "",
          .band = "Waiting for a device",
          .uid = "UID: ",
          .writeStatus = ""}},

        {"the next device: WRITING while it is written, not the previous PASS",
         nullptr,
         [](BoardWindow& s) {
             std::optional<Shown> whileWriting;
             s.whilePrinting = [&] { whileWriting = shownOn(s); };
             simulator("next");
             QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(2), kPatience);
             s.whilePrinting = nullptr;
             QVERIFY(whileWriting);
             const std::string why =
                 differences(*whileWriting, {.word = "WRITING",
                                             .reason = "Leave the device on the reader",
                                             .band = "Writing",
                                             .uid = std::string("UID: ") + kSecondUid});
             QVERIFY2(why.empty(), why.c_str());
         },
         {.word = "PASS", .band = "Lift the device", .uid = std::string("UID: ") + kSecondUid}},

        {"paused for the printer: the third device without a label is not shown as PASS",
         [&duringPause](BoardWindow& s) {
             s.printerOffline = true;
             s.confirmPause = [&duringPause, &s](const std::string&) { duringPause = shownOn(s); };
         },
         [&duringPause](BoardWindow& s) {
             for (size_t device = 2; device <= 3; ++device) {
                 simulator("next");
                 QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), device, kPatience);
             }
             QTRY_VERIFY_WITH_TIMEOUT(duringPause.has_value(), kPatience);
             const std::string why = differences(
                 *duringPause, {.word = "PRINTER NOT READY",
                                .reason = "Device passed. Check the label printer, then click OK",
                                .label = "\u26A0 Label not printed: no default printer is set",
                                .band = "Printer not ready"});
             QVERIFY2(why.empty(), why.c_str());
             QTRY_VERIFY(s.form->production()->looking());
         },
         {.word = "PASS",
          .notice = "",
          .label = "\u26A0 Label not printed: no default printer is set",
          .band = "Lift the device"}},
    };

    for (const Case& c : cases) {
        qInfo("case: %s", c.name);
        BoardWindow s;
        if (c.prepare) {
            c.prepare(s);
        }
        app::MainWindow& form = s.startInProduction(
            "Verify=1\nAutoStart=1\nPollInterval=50\nRecords=records.db\nDuplicateGuard=1\n");
        form.show();
        QTRY_SHOWN(s, (Expected{.word = "PASS", .uid = std::string("UID: ") + kFirstUid}));
        c.act(s);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTRY_SHOWN(s, c.end);
        QVERIFY2(s.errors.empty(), s.errors.empty() ? "" : s.errors[0].c_str());
    }
}

QTEST_MAIN(ProductionWindowTest)
// A printer that takes its time to say whether the label came out (a job followed until the
// print server says it completed) holds the device on the station's worker, never the window.
void ProductionWindowTest::theLabelIsWaitedForBesideTheWindow() {
    BoardWindow s;
    std::atomic<bool> waiting{false};
    std::atomic<bool> done{false};
    std::atomic<QThread*> waitedOn{nullptr};
    s.whileWaitedFor = [&] {
        waitedOn = QThread::currentThread();
        waiting = true;
        for (int i = 0; i < 500 && !done; ++i) {  // the test's own bound: 5 s
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    app::MainWindow& form =
        s.startInProduction("Verify=1\nAutoStart=1\nPollInterval=50\nRecords=records.db\n");
    form.show();
    simulator("lay");
    QTRY_VERIFY_WITH_TIMEOUT(waiting.load(), kPatience);
    QVERIFY(waitedOn.load() != QThread::currentThread());
    // The window goes on answering while the label is waited for; continuous mode stores the
    // device's row once it knows whether its label came out.
    int ticks = 0;
    QTimer ticking;
    connect(&ticking, &QTimer::timeout, [&ticks] { ++ticks; });
    ticking.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 2000);
    QVERIFY(s.rows().empty());
    done = true;
    QTRY_SHOWN(s, {.word = "PASS"});
    QCOMPARE(s.rows().size(), size_t(1));
    QCOMPARE(s.printed.size(), size_t(1));
    QCOMPARE(s.countLines("Print Error : "), 0);
}

#include "production_window_test.moc"
