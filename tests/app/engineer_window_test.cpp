// Work orders and the engineer's sign-in in the real window, on the simulated board.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "app/engineer_desk.h"
#include "app/production_station.h"
#include "app/records_dialog.h"
#include "board_window.h"
#include "config/engineer_password.h"
#include "production/work_order.h"

namespace {

std::string block0() {
    std::string text = simulator("read 0");
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

std::string panelText(const WindowHarness& s) {
    return s.find<QLabel>("OrderPanel")->text().toStdString();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

class EngineerWindowTest : public QObject {
    Q_OBJECT
private slots:
    void anOrderOfTwoWritesTwoAndRefusesTheThird();
    void theKeyGuardsSelectionOrdersAndLeaving();
    void anOrderStartedElsewhereGetsOnlyItsOwnSelection();
    void productionModeWritesTheSelectionsCodeOnly();
    void ctrlEOpensTheDialogWhateverHasTheFocus();
    void anOrderEndedOrStartedElsewhereShowsBeforeTheNextDevice();
    void aLongOrderNumberFitsTheColumn();
    void aCodeEditedInTheSettingsWaitsForARestartDuringAnOrder();
};

void EngineerWindowTest::anOrderOfTwoWritesTwoAndRefusesTheThird() {
    BoardWindow s;
    s.confirmRewrite = [](const std::string&) { return false; };
    app::MainWindow& window =
        s.startInProduction("Verify=1\nRecords=records.db\nDuplicateGuard=1\n");
    app::EngineerDesk& desk = *window.engineer();
    QVERIFY(!s.find<QLabel>("OrderPanel")->isVisibleTo(&window));
    // Without the key the lists' model and current start the order at once.
    s.chooseCurrent(1);  // 700mA
    desk.startOrder("WO-9", "2");
    QVERIFY(s.find<QLabel>("OrderPanel")->isVisibleTo(&window));
    QVERIFY(contains(panelText(s), "Order WO-9   ModelA  700mA"));
    QVERIFY(contains(panelText(s), "0 done, 2 to go"));
    QVERIFY(!s.models()->isEnabled());
    QVERIFY(!s.currents()->isEnabled());

    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    s.click("WriteButton");
    QTRY_VERIFY(contains(panelText(s), "1 done, 1 to go"));
    QCOMPARE(block0(), std::string("0A0B0C1E"));
    // The same device again (a duplicate, refused) does not count.
    s.click("WriteButton");
    simulator("next");
    s.click("WriteButton");
    QTRY_VERIFY(contains(panelText(s), "COMPLETE: 2 of 2 done"));
    QVERIFY(!s.models()->isEnabled());  // the production hold's end leaves the order's

    simulator("next");
    const std::string blank = block0();
    s.click("WriteButton");
    QCOMPARE(block0(), blank);
    QCOMPARE(s.text("WriteResultEdit"), std::string("Order WO-9 is complete (2 of 2 done)"));
    QVERIFY(s.hasLine("Error : Order WO-9 is complete (2 of 2 done), nothing sent"));
    QVERIFY(s.hasLine("Order Start : WO-9,Model=ModelA,Current=700mA,Quantity=2"));
    std::vector<records::DeviceRecord> rows = s.rows();
    QCOMPARE(std::count_if(rows.begin(), rows.end(),
                           [](const records::DeviceRecord& r) { return r.result == "pass"; }),
             2);
    QCOMPARE(rows.size(), std::size_t{3});  // and the duplicate
    for (const records::DeviceRecord& r : rows) {
        QCOMPARE(r.order, std::string("WO-9"));
    }

    // The Records window selects the order's rows and shows their order.
    QTest::mouseClick(s.find<QPushButton>("RecordsButton"), Qt::LeftButton);
    auto* dialog = window.findChild<app::RecordsDialog*>("RecordsDialog");
    QVERIFY(dialog != nullptr);
    auto* table = dialog->findChild<QTableWidget*>("RecordsTable");
    QTRY_COMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(0, 8)->text(), QString("WO-9"));
    dialog->findChild<QLineEdit*>("RecordsOrderFilter")->setText("WO-8");
    QTRY_COMPARE(table->rowCount(), 0);
    dialog->findChild<QLineEdit*>("RecordsOrderFilter")->setText("WO-9");
    QTRY_COMPARE(table->rowCount(), 3);
    dialog->close();

    desk.endOrder();
    QVERIFY(s.hasLine("Order End : WO-9,Done=2 of 2"));
    // Without an order the rows carry none.
    simulator("next");
    s.click("WriteButton");
    QTRY_COMPARE(s.rows().size(), std::size_t{4});
    QCOMPARE(s.rows().back().order, std::string());
    QVERIFY(!std::filesystem::exists(s.path("currentwriter.order")));
    QVERIFY(!s.find<QLabel>("OrderPanel")->isVisibleTo(&window));
    QVERIFY(s.models()->isEnabled());
}

void EngineerWindowTest::theKeyGuardsSelectionOrdersAndLeaving() {
    BoardWindow s;
    simulator("reset");
    s.settings(standardSettings(s.path("memory.txt"),
                                "EngineerPassword=" + config::hashPassword("line engineer", 1000) +
                                    "\n[PRODUCTION]\nVerify=1\nRecords=records.db\n"));
    app::MainWindow& window = s.startOnTheBoard();
    app::EngineerDesk& desk = *window.engineer();
    // Until the engineer signs in, the operator cannot choose.
    QVERIFY(!s.models()->isEnabled());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, desk.startOrder("WO-1", "1"));
    QVERIFY(s.hasLine("Engineer Sign In required : order start refused"));
    QVERIFY(!desk.signIn("wrong password"));
    QVERIFY(s.hasLine("Engineer Sign In refused : wrong password"));
    QVERIFY(!s.models()->isEnabled());
    // Leaving production mode is refused.
    QVERIFY(!window.close());
    QVERIFY(s.hasLine("Engineer Sign In required : leave production mode refused"));

    QVERIFY(desk.signIn("line engineer"));
    QVERIFY(s.hasLine("Engineer Sign In"));
    QVERIFY(s.models()->isEnabled());
    s.chooseModel(1);
    QVERIFY(s.hasLine("Selection changed, Model=ModelB,Current=500mA"));
    desk.startOrder("WO-1", "1");
    QVERIFY(!s.models()->isEnabled());  // the order holds them, signed in or not
    desk.signOut();
    QVERIFY(s.hasLine("Engineer Sign Out"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, desk.endOrder());
    QVERIFY(s.hasLine("Engineer Sign In required : order end refused"));
    QVERIFY(std::filesystem::exists(s.path("currentwriter.order")));
    // The order survives a restart.
    s.form.reset();
    app::MainWindow& again = s.startOnTheBoard();
    QVERIFY(contains(panelText(s), "Order WO-1   ModelB  500mA"));
    QCOMPARE(s.models()->currentText().toStdString(), std::string("ModelB"));
    QVERIFY(again.engineer()->signIn("line engineer"));
    again.engineer()->endOrder();
    QVERIFY(again.close());
}

// An order started by another program (the command line) while the window shows another
// selection: the next device is not written with the window's selection, and the window then
// shows the order's, which the device after gets.
void EngineerWindowTest::anOrderStartedElsewhereGetsOnlyItsOwnSelection() {
    BoardWindow s;
    app::MainWindow& window = s.startInProduction("Verify=1\nRecords=records.db\n");
    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    production::WorkOrder order;
    order.number = "WO-F";
    order.model = "ModelB";
    order.current = "500mA";
    order.quantity = 2;
    production::WorkOrderFile(s.dir.path().toStdString()).start(order);

    const std::string blank = block0();
    s.click("WriteButton");  // ModelA 350mA still shown
    QCOMPARE(block0(), blank);
    QVERIFY(s.rows().empty());
    QVERIFY2(s.hasLine("Error : Order WO-F writes ModelB 500mA, not ModelA 350mA, nothing sent"),
             s.text("WriteResultEdit").c_str());
    QTRY_VERIFY(contains(panelText(s), "Order WO-F   ModelB  500mA"));
    QCOMPARE(s.models()->currentText(), QString("ModelB"));
    s.click("WriteButton");
    QCOMPARE(block0(), std::string("0B0C0D0E"));
    QTRY_VERIFY(contains(panelText(s), "1 done, 1 to go"));
    QVERIFY(window.production() != nullptr);
}

// In production mode the code box only shows the selection's code: typing into it (or a
// barcode scanner's keystrokes) changes nothing that is written.
void EngineerWindowTest::productionModeWritesTheSelectionsCodeOnly() {
    BoardWindow s;
    s.startInProduction("Verify=1\nRecords=records.db\n");
    auto* code = s.find<QLineEdit>("CodeEdit");
    QVERIFY(code->isReadOnly());
    code->setFocus();
    QTest::keyClick(code, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(code, "FFFFFFFF");
    QCOMPARE(code->text(), QString("0A0B0C0D"));
    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    s.click("WriteButton");
    QCOMPARE(block0(), std::string("0A0B0C0D"));
    QCOMPARE(s.rows().at(0).code, std::string("0A0B0C0D"));
}

// The engineer's key reaches the window from any of its controls, a text field's too, with or
// without a window manager (without one the window is never active: the key comes as it is).
void EngineerWindowTest::ctrlEOpensTheDialogWhateverHasTheFocus() {
    BoardWindow s;
    s.settings(standardSettings(s.path("memory.txt"), ""));
    app::MainWindow& window = s.startOnTheBoard();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto dialog = [&] { return window.findChild<QDialog*>("EngineerDialog"); };
    for (const char* name : {"CodeEdit", "DetectEdit", "ReadResultEdit", "ModeComboBox"}) {
        for (const bool withWindowManager : {true, false}) {
            auto* control = s.find<QWidget>(name);
            control->setFocus();
            if (withWindowManager) {
                QTest::keyClick(control, Qt::Key_E, Qt::ControlModifier);
            } else {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier);
                QApplication::sendEvent(control, &press);
            }
            QTRY_VERIFY2(dialog() != nullptr, name);
            dialog()->close();
            QTRY_VERIFY2(dialog() == nullptr, name);
        }
    }
    // The other keys of a text field do what they did.
    auto* code = s.find<QLineEdit>("CodeEdit");
    code->setFocus();
    code->setText("0A0B");
    QTest::keyClick(code, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(code->selectedText(), QString("0A0B"));
    QTest::keyClick(code, Qt::Key_Home);
    QTest::keyClicks(code, "1");
    QCOMPARE(code->text(), QString("10A0B"));
    QVERIFY(dialog() == nullptr);
}

// The command line ends (or starts) the running order while the window waits for a device: the
// window shows it before the next device comes.
void EngineerWindowTest::anOrderEndedOrStartedElsewhereShowsBeforeTheNextDevice() {
    BoardWindow s;
    app::MainWindow& window = s.startInProduction("Verify=1\nRecords=records.db\n");
    window.engineer()->startOrder("WO-5", "2");
    QVERIFY(s.find<QLabel>("OrderPanel")->isVisibleTo(&window));
    QVERIFY(!s.models()->isEnabled());

    const production::WorkOrderFile elsewhere(s.dir.path().toStdString());
    elsewhere.end();
    QTRY_VERIFY(!s.find<QLabel>("OrderPanel")->isVisibleTo(&window));
    QVERIFY(!window.engineer()->order());
    QVERIFY(s.models()->isEnabled());

    production::WorkOrder order;
    order.number = "WO-6";
    order.model = "ModelB";
    order.current = "500mA";
    order.quantity = 1;
    elsewhere.start(order);
    QTRY_VERIFY(contains(panelText(s), "Order WO-6   ModelB  500mA"));
    QCOMPARE(s.models()->currentText(), QString("ModelB"));
    QVERIFY(!s.models()->isEnabled());
    // The result panel names the next device's model and current too.
    QCOMPARE(s.find<QLabel>("ResultSelection")->text(), QString("Next device: ModelB   500mA"));
}

// An order number of 40 characters in the 407-pixel column: each line of the panel in its width,
// and the model and current still on it.
void EngineerWindowTest::aLongOrderNumberFitsTheColumn() {
    BoardWindow s;
    app::MainWindow& window = s.startInProduction("Verify=1\nRecords=records.db\n");
    window.resize(1024, 768);
    window.show();
    window.engineer()->startOrder("WO-2027-000777-LINE-7-SHIFT-C-BATCH-0042", "5");
    const QLabel* panel = s.find<QLabel>("OrderPanel");
    QTRY_VERIFY(panel->isVisibleTo(&window));
    QVERIFY(contains(panelText(s), "ModelA  350mA"));
    const QFontMetrics metrics(panel->font());
    for (const QString& line : panel->text().split(u'\n')) {
        QVERIFY2(metrics.horizontalAdvance(line) <= panel->width(), qPrintable(line));
    }
}

// The settings file edited while an order runs: its devices keep the code the window started
// with, as without an order (the order file changes at every device, and each change read the
// settings again).
void EngineerWindowTest::aCodeEditedInTheSettingsWaitsForARestartDuringAnOrder() {
    BoardWindow s;
    app::MainWindow& window = s.startInProduction("Verify=1\nRecords=records.db\n");
    window.engineer()->startOrder("WO-8", "3");
    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    s.click("WriteButton");
    QTRY_VERIFY(contains(panelText(s), "1 done, 2 to go"));
    std::string settings = s.readFile("currentwriter.ini");
    const std::size_t code = settings.find("0A0B0C0D");
    QVERIFY(code != std::string::npos);
    settings.replace(code, 8, "0A0B0C99");
    s.writeFile("currentwriter.ini", settings);
    for (const char* done : {"2 done, 1 to go", "COMPLETE: 3 of 3 done"}) {
        QTest::qWait(1500);  // a look at the order file since its last change
        simulator("next");
        s.click("WriteButton");
        QTRY_VERIFY(contains(panelText(s), done));
        QCOMPARE(block0(), std::string("0A0B0C0D"));
    }
}

QTEST_MAIN(EngineerWindowTest)
#include "engineer_window_test.moc"
