// Production mode's window on a line's screen, as big as CTest's offscreen configuration makes
// it (CW_SCREEN, e.g. 1024x768): the window, the panel's parts and the buttons inside the
// screen in each state, at the least size too, and the Records window beside the panel.
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <string>

#include "app/result_panel.h"
#include "board_window.h"
#include "production/work_order.h"

namespace {

// CW_SCREEN as a size: "1024x768" gives 1024 by 768. When it is unset or does not split into two
// parts at 'x', the result is an invalid QSize, which matches no real screen, so the comparison in
// panelFitsTheScreenInEachState fails instead of passing on a screen nobody asked for.
QSize askedScreen() {
    const QString asked = QString::fromLocal8Bit(std::getenv("CW_SCREEN"));
    const QStringList parts = asked.split('x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

// Empty when `part` shows whole inside `within` (global coordinates), else why not.
QString outside(const QWidget& part, const QRect& within) {
    const QRect rect(part.mapToGlobal(QPoint(0, 0)), part.size());
    if (!within.contains(rect)) {
        return QString("%1 at %2,%3 %4x%5 leaves %6,%7 %8x%9; ")
            .arg(part.objectName())
            .arg(rect.x())
            .arg(rect.y())
            .arg(rect.width())
            .arg(rect.height())
            .arg(within.x())
            .arg(within.y())
            .arg(within.width())
            .arg(within.height());
    }
    // A label can lie inside the screen and still lose lines of its text, so its height is
    // compared with what the text needs at the width it was given.
    if (const auto* label = qobject_cast<const QLabel*>(&part);
        label != nullptr && label->heightForWidth(label->width()) > label->height()) {
        return QString("%1 is cut off (%2 high for %3 wide, given %4); ")
            .arg(part.objectName())
            .arg(label->heightForWidth(label->width()))
            .arg(label->width())
            .arg(label->height());
    }
    return {};
}

// What of the panel and the buttons the operator could not see whole.
QString hidden(const BoardWindow& s, const QRect& within) {
    // A part that is not visible is passed over, such as a reason line that a state leaves hidden.
    // Before the window is shown nothing is visible and the answer would be empty, so callers show
    // the window and wait for its exposure first.
    QString why;
    for (const char* name :
         {"ResultWord", "ResultReason", "ResultAction", "ResultDevice", "ResultLabel",
          "ResultSelection", "ResultPanel", "DetectButton", "ReadButton", "WriteButton"}) {
        const QWidget* part = s.find<QWidget>(name);
        if (part->isVisible()) {
            why += outside(*part, within);
        }
    }
    return why;
}

}  // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT

private slots:
    void panelFitsTheScreenInEachState();
    void leastSizeKeepsThePanelAndTheButtons();
    void recordsWindowLeavesThePanelVisible();
    void aWorkOrderKeepsTheWindowOnTheScreen();
};

void ScreenFitTest::panelFitsTheScreenInEachState() {
    BoardWindow s;
    app::MainWindow& form = s.startInProduction("Verify=1\nRecords=records.db\n");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QScreen* screen = form.screen();
    QCOMPARE(screen->geometry().size(), askedScreen());
    // The window may be exposed before it is maximized, so this waits; the frame is compared with
    // the free area only afterwards.
    QTRY_VERIFY(form.isMaximized());
    QVERIFY(screen->availableGeometry().contains(form.frameGeometry()));
    s.click("DetectButton");

    struct Case {
        const char* name;
        std::function<void()> act;
        const char* word;
        const char* action;
    };
    // The cases run in order on one window and one board, so each starts from what the one before
    // left. The write fault is switched off right after its click for the PASS that follows;
    // printerOffline stays set, and a case added behind it would inherit that.
    const std::vector<Case> cases = {
        {"verify failed",
         [&] {
             simulator("write 0 0A0B0C0E");
             simulator("fault write-lost on");
             s.click("WriteButton");
             simulator("fault write-lost off");
         },
         "FAIL", "Lift the device and put it apart"},
        {"passed without its label",
         [&] {
             s.printerOffline = true;
             s.click("WriteButton");
         },
         "PASS", "Lift the device: it still needs its label"},
    };
    // Eight percent of the screen's height, rounded up: a height of 768 gives (6144 + 99) / 100 =
    // 62 pixels. A font sized in points reports a pixel size of -1 and would fail the check
    // against this.
    const int leastWord = (screen->geometry().height() * 8 + 99) / 100;
    for (const Case& c : cases) {
        c.act();
        const auto* word = s.find<QLabel>("ResultWord");
        const auto* reason = s.find<QLabel>("ResultReason");
        QCOMPARE(word->text(), QString(c.word));
        QCOMPARE(s.find<QLabel>("ResultAction")->text(), QString(c.action));
        QVERIFY2(!s.find<QLabel>("ResultDevice")->text().isEmpty(), c.name);
        // The parts are measured anew on each try, because the layout may still be settling after
        // the texts changed.
        QTRY_VERIFY2(hidden(s, screen->geometry()).isEmpty(),
                     qPrintable(QString(c.name) + ": " + hidden(s, screen->geometry())));
        QVERIFY2(word->font().pixelSize() >= leastWord, c.name);
        // The reason, where shown, has at least half the word's size. Doubling it avoids a rounded
        // division: for a word of 63 pixels, 31 is too small and 32 will do.
        QVERIFY2(reason->isHidden() || reason->font().pixelSize() * 2 >= word->font().pixelSize(),
                 c.name);
        // For the docs: CW_PANEL_SCREENSHOTS names a folder for the window's picture.
        if (const char* folder = std::getenv("CW_PANEL_SCREENSHOTS")) {
            form.grab().save(QString("%1/window-%2-%3.png")
                                 .arg(folder, std::getenv("CW_SCREEN"), QString(c.word).toLower()));
        }
    }
}

void ScreenFitTest::leastSizeKeepsThePanelAndTheButtons() {
    BoardWindow s;
    app::MainWindow& form = s.startInProduction("Verify=1\n");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    simulator("lock 0");
    s.click("DetectButton");
    s.click("WriteButton");
    QCOMPARE(s.find<QLabel>("ResultWord")->text(), QString("FAIL"));
    // A maximized window must return to normal before it can shrink. The request for 1 x 1 is then
    // held at the minimum size, the least an operator can reach.
    form.showNormal();
    form.resize(1, 1);
    QTRY_COMPARE(form.size(), form.minimumSize());
    qInfo("least size %dx%d", form.width(), form.height());
    // expandedTo takes the larger of each side, so the sizes are equal only if the minimum fits
    // both ways: 900 x 800 on a free 1024 x 768 would give 1024 x 800.
    QVERIFY(form.screen()->availableGeometry().size().expandedTo(form.minimumSize()) ==
            form.screen()->availableGeometry().size());
    // The measure here is the window's own inside: a part cut off by the window's edge could still
    // lie within the screen.
    const QRect inside(form.mapToGlobal(QPoint(0, 0)), form.size());
    QTRY_VERIFY2(hidden(s, inside).isEmpty(), qPrintable(hidden(s, inside)));
}

void ScreenFitTest::recordsWindowLeavesThePanelVisible() {
    BoardWindow s;
    app::MainWindow& form = s.startInProduction("Records=records.db\n");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(s.find<QPushButton>("RecordsButton"), Qt::LeftButton);
    QWidget* records = nullptr;
    QTRY_VERIFY((records = form.findChild<QWidget*>("RecordsDialog")) != nullptr &&
                records->isVisible());
    const auto* panel = s.find<QWidget>("ResultPanel");
    const QRect shown(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    QVERIFY2(!records->frameGeometry().intersects(shown),
             qPrintable(QString("records %1,%2 %3x%4")
                            .arg(records->frameGeometry().x())
                            .arg(records->frameGeometry().y())
                            .arg(records->frameGeometry().width())
                            .arg(records->frameGeometry().height())));
}

// A running work order's panel goes into the controls' column: the window stays on its screen
// and the result panel whole.
void ScreenFitTest::aWorkOrderKeepsTheWindowOnTheScreen() {
    BoardWindow s;
    production::WorkOrder order;
    order.number = "WO-1";
    order.model = "ModelA";
    order.current = "350mA";
    order.quantity = 2;
    // The order is started in the station's folder before the window, which then comes up with the
    // order's panel.
    production::WorkOrderFile(s.dir.path().toStdString()).start(order);
    app::MainWindow& form = s.startInProduction("Verify=1\nRecords=records.db\n");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect free = form.screen()->availableGeometry();
    QTRY_VERIFY(s.find<QWidget>("OrderPanel")->isVisible());
    QVERIFY(free.contains(form.frameGeometry()));
    const QString why = hidden(s, free) + outside(*s.find<QWidget>("OrderPanel"), free);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const auto* order_ = s.find<QWidget>("OrderPanel");
    const auto* panel = s.find<QWidget>("ResultPanel");
    // Two parts can both be inside the screen and still cover each other, so their global
    // rectangles are compared as well.
    QVERIFY(!QRect(order_->mapToGlobal(QPoint(0, 0)), order_->size())
                 .intersects(QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size())));
}

QTEST_MAIN(ScreenFitTest)
#include "screen_fit_test.moc"
