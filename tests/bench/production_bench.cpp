// The tool's own cost of one device in continuous mode: a look that finds a new
// tag, then its write, verify, record (SQLite, WAL) and label, through the real
// window, with a reader library that answers at once and a printer stand-in, so
// neither the radio nor the printer is measured. Prints the median and the worst
// of 1,000 devices, then the CPU the looks take with no tag on the reader.
#include <sys/resource.h>
#include <QCoreApplication>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "app/main_window.h"
#include "app/production_station.h"
#include "canned_answers.h"
#include "label/label_report.h"
#include "platform/dynamic_library.h"

namespace {

struct NoPrinter : label::LabelPrinter {
    void print(const label::LabelLayout&, const std::string&) override {}
};

using SetFn = void (*)(const char*, int, const char*);

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<app::MainWindow> form;
    std::unique_ptr<label::LabelForm> labels;

    explicit Bench(const std::string& production) {
        const std::string root = dir.path().toStdString();
        std::ofstream(root + "/bench.ini")
            << "[SYSTEM]\nDefaultModuleFile=" << root << "/memory.txt\nCaption=Bench\nDebug=1\n"
            << "[SelectModule]\nModelA=1\n[ModelA]\n350mA=0A0B0C0D\n"
            << "[PRODUCTION]\n"
            << production;
        app::AppOptions options;
        options.programPath = root + "/bench";
        options.libraryName = FAKE_READER;
        options.showError = [](const std::string& message) {
            std::fprintf(stderr, "error: %s\n", message.c_str());
        };
        form = std::make_unique<app::MainWindow>(options);
        labels = std::make_unique<label::LabelForm>(std::make_unique<NoPrinter>());
        form->setLabelForm(labels.get());
        form->selectModel(0);
        form->ModelListChange();
        form->selectCurrent(0);
        form->CurrentComboBoxChange();
    }
};

void devices(const char* name, const std::string& production, SetFn queue) {
    Bench bench(production);
    app::ProductionStation& station = *bench.form->production();
    std::vector<double> micros;
    for (int i = 0; i < 1000; ++i) {
        // A new tag each time: its UID, the write's confirmation, the verify's block.
        char inventory[64];
        std::snprintf(inventory, sizeof inventory, "800D0000%08X000104E0000000", i);
        queue("SendReceive", 0, inventory);
        queue("SendReceive", 0, kWriteDone);
        queue("SendReceive", 0, kRead0A0B0C0D);
        const auto start = std::chrono::steady_clock::now();
        station.look();
        // The write runs on the station's worker: the device is done when its result is in.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (station.busy() && std::chrono::steady_clock::now() < limit) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf("%-46s median %8.1f us   worst %8.1f us   (passes: %d)\n", name,
                micros[micros.size() / 2], micros.back(), station.cycle().counters().passes());
}

void idle(int pollMs, SetFn set) {
    Bench bench("AutoStart=1\nVerify=1\nRecords=records.db\nDuplicateGuard=1\nPollInterval=" +
                std::to_string(pollMs) + "\n");
    set("SendReceive", 0, kNoTag);
    bench.form->DetectButtonClick();  // starts the looks
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    QEventLoop loop;  // waits without polling, as the program's own loop does
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("idle looks every %4d ms, no tag: %.3f %% of one core\n", pollMs,
                100.0 * (cpuSeconds() - cpu) / wall);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::DynamicLibrary fake(FAKE_READER);
    const auto set = reinterpret_cast<SetFn>(fake.symbol("fake_set"));
    const auto queue = reinterpret_cast<SetFn>(fake.symbol("fake_queue"));
    for (const char* entry : {"GetDLLrev", "getMCUrev", "Echo", "Select"}) {
        set(entry, 0, "0000");
    }
    devices("verify, records, duplicate guard",
            "Verify=1\nRecords=records.db\nDuplicateGuard=1\n"
            "AutoStart=1\n",
            queue);
    devices("verify, no records (counters in memory)", "Verify=1\nAutoStart=1\n", queue);
    idle(200, set);
    idle(50, set);
    return 0;
}
