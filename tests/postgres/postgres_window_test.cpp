// The window with its records on the line's server, against the simulated board: the band's
// records row during an outage, and a password in the setting.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "app/production_station.h"
#include "pg_server.h"
#include "station.h"

namespace {

std::string simulator(const std::string& arguments) {
    const std::string command = std::string(SIM_CONTROL) + " " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? "" : "failed: " + command;
}

app::TForm1& startOnTheBoard(Station& s, const std::string& records) {
    ::setenv("CR95HF_SIM_DIR", s.dir.path().toLocal8Bit().constData(), 1);
    simulator("reset");
    s.settings(standardSettings(s.path("memory.txt"),
                                "[PRODUCTION]\nVerify=1\nDuplicateGuard=1\n"
                                "Station=Window A\nRecords=" +
                                    records + "\n"));
    app::TForm1& form = s.start(SIM_LIBRARY);
    s.models()->setCurrentIndex(0);
    emit s.models()->activated(0);
    s.currents()->setCurrentIndex(0);
    emit s.currents()->activated(0);
    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    return form;
}

int logged(const Station& s, const std::string& part) {
    const auto lines = s.logLines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(part) != std::string::npos;
    }));
}

}  // namespace

class PostgresWindowTest : public QObject {
    Q_OBJECT

private slots:
    void outageShownInTheBandAndTheRecordsFollow();
    void passwordInTheSettingIsRefusedAndNeverLogged();
};

void PostgresWindowTest::outageShownInTheBandAndTheRecordsFollow() {
    PgServer pg;
    pg.freshDatabase("w_outage");
    pg.adminCreatesTable("w_outage", "cw_station");
    Station s;
    app::TForm1& form = startOnTheBoard(s, pg.uri("cw_station", "w_outage"));
    QVERIFY(s.errors.empty());
    QCOMPARE(s.find<QWidget>("ProductionBand")->height(), 50 + 22);
    QCOMPARE(form.height(), 480 + 50 + 22);
    auto* records = s.find<QLabel>("RecordsState");
    const auto writeData = [&] {
        QTest::mouseClick(s.find<QPushButton>("WriteButton"), Qt::LeftButton);
    };

    writeData();
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    QCOMPARE(records->text(), QString());

    pg.control("stop");
    QCOMPARE(simulator("next"), std::string());
    writeData();
    QCOMPARE(s.text("WriteResultEdit"), std::string("Write Successful"));
    QCOMPARE(s.printed.size(), size_t(2));
    QVERIFY(s.errors.empty());
    QCOMPARE(records->text(), QString("Records: offline, 1 waiting"));
    QCOMPARE(records->palette().color(QPalette::Window), QColor(255, 255, 0));
    QCOMPARE(logged(s, "cannot be reached"), 1);

    pg.control("start");
    form.production()->retryRecords();
    QCOMPARE(records->text(), QString());
    QCOMPARE(logged(s, "answers again"), 1);
    QCOMPARE(pg.sql("w_outage", "SELECT station || ' ' || result FROM devices ORDER BY id"),
             (std::vector<std::string>{"Window A pass", "Window A pass"}));
}

void PostgresWindowTest::passwordInTheSettingIsRefusedAndNeverLogged() {
    PgServer pg;
    Station s;
    const std::string uri = pg.uri("cw_station", "w_outage");
    const std::string withPassword = "postgresql://cw_station:Secret1@" + uri.substr(24);
    startOnTheBoard(s, withPassword);
    QCOMPARE(s.errors.size(), size_t(1));
    QVERIFY2(s.errors[0].find("password in the settings is not accepted") != std::string::npos,
             s.errors[0].c_str());
    QCOMPARE(s.text("WriteResultEdit"), std::string());
    QTest::mouseClick(s.find<QPushButton>("WriteButton"), Qt::LeftButton);
    QCOMPARE(s.text("WriteResultEdit"), std::string("Record Error"));
    QVERIFY(s.printed.empty());
    for (const std::string& text : s.errors) {
        QVERIFY2(text.find("Secret1") == std::string::npos, text.c_str());
    }
    QVERIFY(logged(s, "password in the settings is not accepted") > 0);
    QCOMPARE(logged(s, "Secret1"), 0);
}

QTEST_MAIN(PostgresWindowTest)
#include "postgres_window_test.moc"
