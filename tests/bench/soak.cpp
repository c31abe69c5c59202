// A long shift on one station: write-and-read cycles through the real window
// handlers against the simulated reader board, with logging on and the
// selection memory saved for real on every write. Labels go to a printer
// stand-in that takes them without drawing or spooling them.
//
// Reports resident memory and open file descriptors after start-up, after a
// warm-up and at the end, and fails (exit status 1) when a cycle did not write
// and read back the right code, when memory grew by 1 MB or more after the
// warm-up, or when the number of open descriptors changed.
//
// Usage: cw_soak [CYCLES]   (default 10000)
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/main_window.h"
#include "label/label_report.h"

#if defined(__SANITIZE_ADDRESS__)
#define CW_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CW_UNDER_ASAN 1
#endif
#endif

namespace {

struct NoPrinter : label::LabelPrinter {
    void print(const label::LabelLayout&, const std::string&) override {}
};

long residentKiB() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count - 1;  // the iterator's own
}

struct Code {
    int model;
    int current;
    const char* hex;
};
// Each cycle writes the next of these, so every write changes the tag.
constexpr Code kCodes[] = {{0, 0, "0A0B0C0D"}, {0, 1, "0A0B0C1E"}, {1, 0, "0B0C0D0E"}};

}  // namespace

int main(int argc, char** argv) {
    const long cycles = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ::setenv("CR95HF_SIM_DIR", root.c_str(), 1);  // the board's files, private to this run
    std::ofstream(root + "/currentwriter.ini")
        << "[SYSTEM]\nDefaultModuleFile=" << root << "/memory.txt\nCaption=Soak\nDebug=1\n"
        << "[SelectModule]\nModelA=1\nModelB=1\n"
        << "[ModelA]\n350mA=0A0B0C0D\n700mA=0A0B0C1E\n[ModelB]\n500mA=0B0C0D0E\n";

    app::AppOptions options;
    options.programPath = root + "/currentwriter";
    options.libraryName = SIM_LIBRARY;
    long errors = 0;
    options.showError = [&](const std::string& message) {
        if (++errors <= 5) {
            std::fprintf(stderr, "error: %s\n", message.c_str());
        }
    };
    options.sleep = [](int) {};
    app::MainWindow form(options);
    label::LabelForm labels(std::make_unique<NoPrinter>());
    form.setLabelForm(&labels);
    const auto text = [&](const char* name) {
        return form.findChild<QLineEdit*>(name)->text().toStdString();
    };
    form.DetectButtonClick();
    if (text("DetectEdit") != "Detect Successful") {
        std::fprintf(stderr, "the simulated board was not detected: %s\n",
                     text("DetectEdit").c_str());
        return 1;
    }

    const long startKiB = residentKiB();
    const int startFds = openDescriptors();
    const long warmUp = std::min(cycles / 10, 500L);
    long warmKiB = startKiB;
    long failures = 0;
    const auto began = std::chrono::steady_clock::now();
    for (long i = 0; i < cycles; ++i) {
        if (i == warmUp) {
            warmKiB = residentKiB();
        }
        const Code& code = kCodes[i % std::size(kCodes)];
        form.selectModel(code.model);
        form.ModelListChange();
        form.selectCurrent(code.current);
        form.CurrentComboBoxChange();
        form.WriteButtonClick();
        const bool written = text("WriteResultEdit") == "Write Successful";
        form.ReadButtonClick();
        if (!written || text("ReadResultEdit") != "Read Successful" ||
            text("ReadCodeEdit") != code.hex) {
            if (++failures <= 5) {
                std::fprintf(stderr, "cycle %ld: write \"%s\", read \"%s\" %s (expected %s)\n", i,
                             text("WriteResultEdit").c_str(), text("ReadResultEdit").c_str(),
                             text("ReadCodeEdit").c_str(), code.hex);
            }
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const long endKiB = residentKiB();
    const int endFds = openDescriptors();

    std::printf("cycles: %ld (%.1f s, %.2f ms a cycle), failed: %ld, errors shown: %ld\n", cycles,
                seconds, 1000 * seconds / static_cast<double>(std::max(cycles, 1L)), failures,
                errors);
    std::printf(
        "resident memory: %ld KiB at start, %ld KiB after %ld warm-up cycles, %ld KiB at "
        "the end (%+ld KiB after the warm-up)\n",
        startKiB, warmKiB, warmUp, endKiB, endKiB - warmKiB);
    std::printf("open file descriptors: %d at start, %d at the end\n", startFds, endFds);

    bool ok = failures == 0 && errors == 0 && endFds == startFds;
#ifndef CW_UNDER_ASAN
    ok = ok && endKiB - warmKiB < 1024;
#else
    std::printf("(AddressSanitizer keeps freed memory in quarantine: memory not judged)\n");
#endif
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
