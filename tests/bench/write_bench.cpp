// The tool's own cost of one "Write Data": the whole handler through the real
// main window, with a reader library that answers at once and a printer
// stand-in, so neither the radio nor the printer is measured. The selection
// memory is saved for real (temporary file, sync, rename) on every write.
// Prints the median and the worst of 1,000 writes for a small settings file and
// for one of 1,000 models with 100 currents each.
#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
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

void run(const char* name, const std::string& settings, int models) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    std::ofstream(root + "/bench.ini") << settings;

    app::AppOptions options;
    options.programPath = root + "/bench";
    options.libraryName = FAKE_READER;
    options.showError = [](const std::string& message) {
        std::fprintf(stderr, "error: %s\n", message.c_str());
    };
    app::MainWindow form(options);
    label::LabelForm labels(std::make_unique<NoPrinter>());
    form.setLabelForm(&labels);

    std::vector<double> micros;
    for (int i = 0; i < 1000; ++i) {
        // Each write for another model, so the memory holds up to `models` lines.
        form.selectModel(i % models);
        form.ModelListChange();
        const auto start = std::chrono::steady_clock::now();
        form.WriteButtonClick();
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf("%-40s median %8.1f us   worst %8.1f us   (memory lines: %zu)\n", name,
                micros[micros.size() / 2], micros.back(), form.selectionMemory().entries().size());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The fake reader answers every write with a good tag answer.
    platform::DynamicLibrary fake(FAKE_READER);
    using SetFn = void (*)(const char*, int, const char*);
    reinterpret_cast<SetFn>(fake.symbol("fake_set"))("SendReceive", 0, kWriteDone);

    QTemporaryDir memoryDir;
    const std::string memory = memoryDir.path().toStdString() + "/memory.txt";
    run("small settings (3 models)",
        "[SYSTEM]\nDefaultModuleFile=" + memory +
            "\n[SelectModule]\nA=1\nB=1\nC=1\n[A]\n350mA=0A0B0C0D\n[B]\n500mA=0B0C0D0E\n[C]\n"
            "250mA=0C0D0E0F\n",
        3);
    run("1,000 models x 100 currents", largeSettings(memory + ".big"), 1000);
    return 0;
}
