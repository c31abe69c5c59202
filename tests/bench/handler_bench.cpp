// The tool's own time in each handler of the main window: start-up (the whole
// constructor), model choice, current choice, read, write and window
// activation, for the demo settings and for a settings file of 1,000 models
// with 100 currents each. The reader library answers at once and the printer
// is a stand-in, so neither the radio nor the printer is measured; the
// selection memory is saved for real on every write. Prints the median and the
// worst wall time and the median and worst CPU time of each.
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "app/main_window.h"
#include "canned_answers.h"
#include "label/label_report.h"
#include "large_settings.h"
#include "platform/dynamic_library.h"

namespace {

struct NoPrinter : label::LabelPrinter {
    void print(const label::LabelLayout&, const std::string&) override {}
};

using SetFn = void (*)(const char*, int, const char*);
SetFn fakeSet = nullptr;

double cpuMicros() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct Times {
    std::vector<double> wall;
    std::vector<double> cpu;
};

// Runs `before` (not timed) and `handler` (timed) `count` times.
Times measure(int count, const std::function<void(int)>& before,
              const std::function<void(int)>& handler) {
    Times times;
    for (int i = 0; i < count; ++i) {
        before(i);
        const double cpu = cpuMicros();
        const auto start = std::chrono::steady_clock::now();
        handler(i);
        times.wall.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        times.cpu.push_back(cpuMicros() - cpu);
    }
    return times;
}

void report(const char* handler, Times times) {
    for (auto* v : {&times.wall, &times.cpu})
        std::sort(v->begin(), v->end());
    const auto ms = [](double us) { return us / 1000.0; };
    std::printf(
        "  %-22s wall median %7.2f ms  worst %7.2f ms   cpu median %7.2f ms  worst %7.2f ms\n",
        handler, ms(times.wall[times.wall.size() / 2]), ms(times.wall.back()),
        ms(times.cpu[times.cpu.size() / 2]), ms(times.cpu.back()));
}

void run(const char* name, const std::string& settings, int models, int currents, int count) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    std::ofstream(root + "/bench.ini", std::ios::binary) << settings;

    app::AppOptions options;
    options.programPath = root + "/bench";
    options.libraryName = FAKE_READER;
    options.showError = [](const std::string& message) {
        std::fprintf(stderr, "error: %s\n", message.c_str());
    };
    std::printf("%s (%zu bytes)\n", name, settings.size());

    std::unique_ptr<app::MainWindow> form;
    report("start-up", measure(
                           std::min(count, 50), [&](int) { form.reset(); },
                           [&](int) { form = std::make_unique<app::MainWindow>(options); }));
    label::LabelForm labels(std::make_unique<NoPrinter>());
    form->setLabelForm(&labels);

    report("model choice", measure(
                               count, [&](int i) { form->selectModel(i % models); },
                               [&](int) { form->ModelListChange(); }));
    report("current choice", measure(
                                 count, [&](int i) { form->selectCurrent(i % currents); },
                                 [&](int) { form->CurrentComboBoxChange(); }));
    report("read", measure(
                       count, [&](int) { fakeSet("SendReceive", 0, kRead0A0B0C0D); },
                       [&](int) { form->ReadButtonClick(); }));
    report("write", measure(
                        count,
                        [&](int i) {
                            fakeSet("SendReceive", 0, kWriteDone);
                            form->selectModel(i % models);
                            form->ModelListChange();
                        },
                        [&](int) { form->WriteButtonClick(); }));
    report("window activation", measure(
                                    count, [](int) {}, [&](int) { form->readLabelLayout(); }));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::DynamicLibrary fake(FAKE_READER);
    fakeSet = reinterpret_cast<SetFn>(fake.symbol("fake_set"));

    QTemporaryDir memoryDir;
    const std::string memory = memoryDir.path().toStdString() + "/memory.txt";
    // The demo settings, with the memory file in a folder of the bench's own.
    std::string demo = readFile(CW_DEMO_DIR "/currentwriter.ini");
    // An original station: the demo's production section (its last) is cut off.
    demo = demo.substr(0, demo.find("[PRODUCTION]"));
    const std::string key = "DefaultModuleFile=";
    if (const auto at = demo.find(key); at != std::string::npos) {
        demo.replace(at + key.size(), demo.find_first_of("\r\n", at) - at - key.size(), memory);
    }
    run("demo settings", demo, 2, 2, 200);
    run("1,000 models x 100 currents", largeSettings(memory + ".large"), 1000, 100, 200);
    return 0;
}
