// How soon the window answers a click while its records' server is stalled (another session
// holds table devices), stopped, or on a host that takes connections and never answers. Each
// scenario writes devices through the window on the simulated board, each behind a retry of
// the server, while another thread posts a click to the window every 20 ms; a click's answer
// time runs from its posting to the window handling it. Median and worst, and the device's
// own time (the Write click to its result); then the same clicks while the Records window opens
// on the store and stays open for 3 s.
// Starts and stops a private server with tests/support/pg-start.sh in a short folder.
// Usage: cw_records_stall_bench [FOLDER]    (default /tmp/cw-stall-bench)
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "app/production_station.h"
#include "pg_server.h"
#include "sim_control.h"
#include "window_harness.h"

namespace {

constexpr int kDevices = 5;

bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Posts a click to `target` every 20 ms from a thread of its own and notes, as the window
// handles each one, how long it waited.
class ClickProbe : public QObject {
public:
    explicit ClickProbe(QWidget* target) : target_(target) {
        target_->installEventFilter(this);
        clock_.start();
        thread_ = std::thread([this] {
            while (!stop_) {
                const QPointF at(5, 5);
                posted_ = clock_.nsecsElapsed();
                // The event queue owns what is posted to it.
                QCoreApplication::postEvent(
                    target_, new QMouseEvent(QEvent::MouseButtonRelease, at, at, Qt::LeftButton,
                                             Qt::NoButton, Qt::NoModifier));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~ClickProbe() override {
        stop_ = true;
        thread_.join();
        QCoreApplication::removePostedEvents(target_);
        target_->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            std::lock_guard<std::mutex> lock(mutex_);
            answers_.push_back((clock_.nsecsElapsed() - posted_) / 1e6);
        }
        return false;
    }
    std::vector<double> answers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return answers_;
    }

private:
    QWidget* target_;
    QElapsedTimer clock_;
    std::atomic<qint64> posted_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<double> answers_;
    std::thread thread_;
};

void scenario(const char* name, const std::string& records, const std::function<void()>& before,
              const std::function<void()>& after) {
    WindowHarness s;
    ::setenv("CR95HF_SIM_DIR", s.dir.path().toLocal8Bit().constData(), 1);
    simulator("reset");
    s.settings(standardSettings(s.path("memory.txt"),
                                "[PRODUCTION]\nVerify=1\nDuplicateGuard=1\nStation=Bench\n"
                                "Records=" +
                                    records + "\n"));
    s.start(SIM_LIBRARY);
    s.models()->setCurrentIndex(0);
    emit s.models()->activated(0);
    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);
    before();
    std::vector<double> devices;
    std::vector<double> clicks;
    {
        ClickProbe probe(s.find<QWidget>("ProductionBand"));
        for (int n = 0; n < kDevices; ++n) {
            simulator("next");
            QElapsedTimer device;
            device.start();
            s.form->production()->retryRecords();
            s.click("WriteButton");
            devices.push_back(device.nsecsElapsed() / 1e6);
            if (s.text("WriteResultEdit") != "Write Successful") {
                std::fprintf(stderr, "%s: device %d: %s\n", name, n,
                             s.text("WriteResultEdit").c_str());
            }
        }
        clicks = probe.answers();
    }
    // The Records window opened on the same store, for 3 s.
    std::vector<double> dialogClicks;
    {
        ClickProbe probe(s.find<QWidget>("ProductionBand"));
        QTest::mouseClick(s.find<QPushButton>("RecordsButton"), Qt::LeftButton);
        QTest::qWait(3000);
        if (auto* dialog = s.form->findChild<QWidget*>("RecordsDialog")) {
            dialog->close();
        }
        dialogClicks = probe.answers();
    }
    after();
    std::sort(dialogClicks.begin(), dialogClicks.end());
    std::sort(clicks.begin(), clicks.end());
    std::sort(devices.begin(), devices.end());
    std::printf(
        "%-22s click answer: median %7.2f ms, worst %7.2f ms (%zu clicks)   "
        "device: median %6.0f ms, worst %6.0f ms\n",
        name, clicks.empty() ? 0.0 : clicks[clicks.size() / 2],
        clicks.empty() ? 0.0 : clicks.back(), clicks.size(), devices[devices.size() / 2],
        devices.back());
    std::printf(
        "%-22s click answer with the Records window open: median %7.2f ms, worst %7.2f ms "
        "(%zu clicks)\n",
        "", dialogClicks.empty() ? 0.0 : dialogClicks[dialogClicks.size() / 2],
        dialogClicks.empty() ? 0.0 : dialogClicks.back(), dialogClicks.size());
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::string dir = argc > 1 ? argv[1] : "/tmp/cw-stall-bench";
    if (!shell("bash " CW_PG_SCRIPTS "/pg-start.sh " + dir + " 5440 >/dev/null")) {
        return 1;
    }
    ::setenv("CW_PG_ENV", (dir + "/pg.env").c_str(), 1);
    {
        PgServer pg;
        pg.freshDatabase("bench");
        pg.adminCreatesTable("bench", "cw_station");
        const std::string uri = pg.uri("cw_station", "bench");
        std::unique_ptr<HeldLock> lock;
        scenario(
            "server stalled", uri,
            [&] { lock = std::make_unique<HeldLock>(pg, "bench", std::chrono::seconds(600)); },
            [&] { lock.reset(); });
        scenario(
            "server stopped", uri, [&] { pg.control("stop"); }, [&] { pg.control("start"); });
        SilentHost silent;
        scenario(
            "host never answers", silent.uri("cw_station", "bench"), [] {}, [] {});
    }
    shell("bash " CW_PG_SCRIPTS "/pg-stop.sh " + dir + " >/dev/null");
    return 0;
}
