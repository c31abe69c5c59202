// The window with its records on the line's server, against the simulated board: the band's
// records row during an outage, and a password in the setting.
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "app/production_station.h"
#include "app/records_dialog.h"
#include "board_window.h"
#include "paused_server.h"
#include "pg_server.h"

namespace {

// Turns on the duplicate guard and names the station "Window A", the name the database checks
// below expect in the rows. The records text goes into the setting unaltered, so a caller can pass
// a server, a silent host or a URI that must be refused.
app::MainWindow& startOnTheBoard(BoardWindow& s, const std::string& records) {
    app::MainWindow& form = s.startInProduction(
        "Verify=1\nDuplicateGuard=1\nStation=Window A\nRecords=" + records + "\n");
    s.click("DetectButton");
    return form;
}

// Counts lines, not occurrences: a line that holds the part twice adds one. Comparing with 1
// therefore shows that a message was not repeated.
int logged(const WindowHarness& s, const std::string& part) {
    const auto lines = s.logLines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(part) != std::string::npos;
    }));
}

// What the window did while `stuck` ran: its timers' ticks, and the clicks it was given.
struct Answers {
    int ticks = 0;
    int clicks = 0;
};

// Watches a widget without changing what it does: returning false lets the event go on to the
// widget. A filter sees the release before the widget handles it, so a click the window then
// refuses is counted too. It keeps a reference, so the counter passed in must outlive it.
class ClickCount : public QObject {
public:
    explicit ClickCount(int& clicks) : clicks_(clicks) {}
    bool eventFilter(QObject*, QEvent* event) override {
        clicks_ += event->type() == QEvent::MouseButtonRelease ? 1 : 0;
        return false;
    }

private:
    int& clicks_;
};

// Runs stuck on the window's own thread with a timer and a delayed click already set up. Both need
// the event loop, so they show up in the result only if stuck lets events through before it
// returns; a call that blocks the thread throughout gives 0 ticks and 0 clicks.
Answers answersWhile(QWidget* clicked, const std::function<void()>& stuck) {
    Answers seen;
    QTimer ticking;
    ticking.setInterval(20);
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++seen.ticks; });
    ClickCount counter(seen.clicks);
    clicked->installEventFilter(&counter);
    ticking.start();
    // The operator clicks while the device's record is on its way.
    QTimer::singleShot(100, clicked, [clicked] { QTest::mouseClick(clicked, Qt::LeftButton); });
    stuck();
    ticking.stop();
    clicked->removeEventFilter(&counter);
    return seen;
}

}  // namespace

class PostgresWindowTest : public QObject {
    Q_OBJECT

private slots:
    void outageShownInTheBandAndTheRecordsFollow();
    void passwordInTheSettingIsRefusedAndNeverLogged();
    void windowAnswersWhileTheServerIsStalled();
    void windowAnswersWhileTheHostNeverAnswers();
    void aPausedServerHoldsADeviceNoLongerThanItsBound();
    void countersFollowTheServerAfterStartingOffline();
    void recordsDialogAsksBesideTheWindow();
};

void PostgresWindowTest::outageShownInTheBandAndTheRecordsFollow() {
    PgServer pg;
    pg.freshDatabase("w_outage");
    pg.adminCreatesTable("w_outage", "cw_station");
    BoardWindow s;
    app::MainWindow& form = startOnTheBoard(s, pg.uri("cw_station", "w_outage"));
    QVERIFY(s.errors.empty());
    QCOMPARE(s.find<QWidget>("ProductionBand")->height(), 50 + 22);
    // The band below the logo, the result panel beside the controls.
    QCOMPARE(s.find<QWidget>("ProductionBand")->geometry().bottom(), 462 + 50 + 22 - 1);
    QCOMPARE(s.find<QWidget>("ResultPanel")->x(), 407);
    auto* records = s.find<QLabel>("RecordsState");
    const auto writeData = [&] { s.click("WriteButton"); };

    writeData();
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    QCOMPARE(records->text(), QString());

    pg.control("stop");
    QCOMPARE(simulator("next").substr(0, 27), std::string("next tag laid on the reader"));
    writeData();
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    QCOMPARE(s.printed.size(), size_t(2));
    QVERIFY(s.errors.empty());
    QCOMPARE(records->text(), QString("Records: offline, 1 waiting"));
    QCOMPARE(records->palette().color(QPalette::Window), QColor(255, 255, 0));
    QCOMPARE(logged(s, "cannot be reached"), 1);

    pg.control("start");
    form.production()->retryRecords();
    QTRY_COMPARE(records->text(), QString());
    QCOMPARE(logged(s, "answers again"), 1);
    QCOMPARE(pg.sql("w_outage", "SELECT station || ' ' || result FROM devices ORDER BY id"),
             (std::vector<std::string>{"Window A pass", "Window A pass"}));
}

void PostgresWindowTest::passwordInTheSettingIsRefusedAndNeverLogged() {
    PgServer pg;
    BoardWindow s;
    const std::string uri = pg.uri("cw_station", "w_outage");
    const std::string withPassword = "postgresql://cw_station:Secret1@" + uri.substr(24);
    startOnTheBoard(s, withPassword);
    QCOMPARE(s.errors.size(), size_t(1));
    QVERIFY2(s.errors[0].find("password in the settings is not accepted") != std::string::npos,
             s.errors[0].c_str());
    QCOMPARE(s.text("WriteResultEdit"), std::string());
    s.click("WriteButton");
    QCOMPARE(s.text("WriteResultEdit"), std::string("Record Error"));
    QVERIFY(s.printed.empty());
    for (const std::string& text : s.errors) {
        QVERIFY2(text.find("Secret1") == std::string::npos, text.c_str());
    }
    QVERIFY(logged(s, "password in the settings is not accepted") > 0);
    QCOMPARE(logged(s, "Secret1"), 0);
}

// Another session holds table devices: the device's store calls wait for their bound on the
// store's thread, and the window's timers and clicks go on meanwhile.
void PostgresWindowTest::windowAnswersWhileTheServerIsStalled() {
    PgServer pg;
    pg.freshDatabase("w_stall");
    pg.adminCreatesTable("w_stall", "cw_station");
    BoardWindow s;
    startOnTheBoard(s, pg.uri("cw_station", "w_stall"));
    QVERIFY(s.errors.empty());
    s.click("WriteButton");
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));

    Answers seen;
    {
        HeldLock lock(pg, "w_stall");
        QCOMPARE(simulator("next").substr(0, 27), std::string("next tag laid on the reader"));
        seen = answersWhile(s.find<QPushButton>("ReadButton"), [&] { s.click("WriteButton"); });
    }
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    QCOMPARE(s.printed.size(), size_t(2));
    QVERIFY2(seen.ticks >= 5, std::to_string(seen.ticks).c_str());
    QCOMPARE(seen.clicks, 1);
    QCOMPARE(logged(s, "Read Button"), 0);  // refused: the device's write comes first
    QCOMPARE(s.find<QLabel>("RecordsState")->text(), QString("Records: offline, 1 waiting"));

    s.form->production()->retryRecords();
    QTRY_COMPARE(s.find<QLabel>("RecordsState")->text(), QString());
    QCOMPARE(pg.sql("w_stall", "SELECT count(*) FROM devices"), std::vector<std::string>{"2"});
}

// The server's host takes connections and never answers: the start, each retry and a device
// behind a retry wait on the store's thread, not on the window's.
void PostgresWindowTest::windowAnswersWhileTheHostNeverAnswers() {
    PgServer pg;
    pg.freshDatabase("w_silent");
    pg.adminCreatesTable("w_silent", "cw_station");
    SilentHost silent;
    BoardWindow s;
    startOnTheBoard(s, silent.uri("cw_station", "w_silent"));
    QVERIFY(s.errors.empty());
    QCOMPARE(s.find<QLabel>("RecordsState")->text(), QString("Records: offline, 0 waiting"));

    const Answers seen = answersWhile(s.find<QPushButton>("ReadButton"), [&] {
        s.form->production()->retryRecords();
        s.click("WriteButton");
    });
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    QVERIFY2(seen.ticks >= 5, std::to_string(seen.ticks).c_str());
    QCOMPARE(seen.clicks, 1);
    QCOMPARE(s.find<QLabel>("RecordsState")->text(), QString("Records: offline, 1 waiting"));
}

// The server stops answering (its processes paused) while the station keeps its connection:
// the device is done within the stated bound (8 s) with its record in the buffer, the next
// device does not wait again, and the records follow once when the server goes on.
void PostgresWindowTest::aPausedServerHoldsADeviceNoLongerThanItsBound() {
    PgServer pg;
    pg.freshDatabase("w_paused");
    pg.adminCreatesTable("w_paused", "cw_station");
    BoardWindow s;
    startOnTheBoard(s, pg.uri("cw_station", "w_paused"));
    s.click("WriteButton");
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));

    pg.control("pause");
    {
        ResumeAtTheLatest latest(pg, std::chrono::seconds(40));
        for (const qint64 bound : {16000, 4000}) {  // twice the bound, then half of it
            QCOMPARE(simulator("next").substr(0, 27), std::string("next tag laid on the reader"));
            QElapsedTimer took;
            took.start();
            s.click("WriteButton");
            QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
            QVERIFY2(took.elapsed() < bound, std::to_string(took.elapsed()).c_str());
        }
        QCOMPARE(s.find<QLabel>("RecordsState")->text(), QString("Records: offline, 2 waiting"));
    }
    s.form->production()->retryRecords();
    QTRY_COMPARE(s.find<QLabel>("RecordsState")->text(), QString());
    QCOMPARE(pg.sql("w_paused", "SELECT count(*) FROM devices"), std::vector<std::string>{"3"});
}

// Started while the server is away, the band counts only what it knows; once the server
// answers again (the window's retry), it shows the server's figures for this station.
void PostgresWindowTest::countersFollowTheServerAfterStartingOffline() {
    PgServer pg;
    pg.freshDatabase("w_counters");
    pg.adminCreatesTable("w_counters", "cw_station");
    for (int i = 0; i < 3; ++i) {
        // Written straight to the table under the station name the window will use, and with
        // now(), so they fall in the day being counted. The loop digit completes the uid:
        // E004010000000000 to E004010000000002.
        pg.sql("w_counters",
               "INSERT INTO devices (\"time\", station, model, \"current\", code, uid, result, "
               "detail) VALUES (now(), 'Window A', 'ModelA', '350mA', '0A0B0C0D', "
               "'E00401000000000" +
                   std::to_string(i) + "', 'pass', '')");
    }
    // Stopped after the rows are in and before the window starts, so the window cannot have seen
    // them and begins at 0.
    pg.control("stop");
    BoardWindow s;
    app::MainWindow& form = startOnTheBoard(s, pg.uri("cw_station", "w_counters"));
    auto* passes = s.find<QLabel>("PassCount");
    QCOMPARE(passes->text(), QString("Pass: 0"));

    pg.control("start");
    form.production()->retryRecords();
    QTRY_COMPARE(passes->text(), QString("Pass: 3"));
}

// The Records window asks on a thread of its own: a table held by another session, or a host
// that never answers, holds neither the click that opens it nor the window's timers; it says
// that the records have not answered, and shows them once they do.
void PostgresWindowTest::recordsDialogAsksBesideTheWindow() {
    PgServer pg;
    pg.freshDatabase("w_dialog");
    pg.adminCreatesTable("w_dialog", "cw_station");
    const auto openDialog = [](BoardWindow& s) {
        QElapsedTimer click;
        click.start();
        QTest::mouseClick(s.find<QPushButton>("RecordsButton"), Qt::LeftButton);
        const qint64 took = click.elapsed();
        auto* dialog = s.form->findChild<app::RecordsDialog*>("RecordsDialog");
        return std::pair{dialog, took};
    };
    {
        BoardWindow s;
        startOnTheBoard(s, pg.uri("cw_station", "w_dialog"));
        s.click("WriteButton");
        QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
        HeldLock lock(pg, "w_dialog");
        const auto [dialog, took] = openDialog(s);
        QVERIFY2(took < 1000, std::to_string(took).c_str());
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->waiting() > 0);
        lock.release();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->waiting(), 0, 20000);
        dialog->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->findChild<QTableWidget*>("RecordsTable")->rowCount(), 1,
                                  20000);
        dialog->close();
    }
    SilentHost silent;
    BoardWindow s;
    startOnTheBoard(s, silent.uri("cw_station", "w_dialog"));
    int ticks = 0;
    QTimer ticking;
    ticking.setInterval(20);
    QObject::connect(&ticking, &QTimer::timeout, [&ticks] { ++ticks; });
    ticking.start();
    const auto [dialog, took] = openDialog(s);
    QVERIFY2(took < 1000, std::to_string(took).c_str());
    auto* summary = dialog->findChild<QLabel*>("RecordsSummary");
    QTRY_VERIFY2_WITH_TIMEOUT(summary->text().contains("have not answered"),
                              summary->text().toUtf8().constData(), 10000);
    QVERIFY(dialog->waiting() > 0);
    QVERIFY2(ticks >= 20, std::to_string(ticks).c_str());
    dialog->close();  // never waits for the question on its way
}

QTEST_MAIN(PostgresWindowTest)
#include "postgres_window_test.moc"
