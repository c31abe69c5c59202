// Start-up of the tool against a bare Qt window with the same controls,
// measured from outside: each program is started in turn, alternately, and
// timed from the start of the process until its window is mapped on the X
// display (DISPLAY, for example a private Xvfb); then it is ended and its peak
// resident memory read. The tool runs from a program folder of its own with the
// demo settings (without and with production mode) or with 1,000 models of 100
// currents each.
//
//   cw_startup_compare [runs]
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "large_settings.h"

namespace fs = std::filesystem;

namespace {

struct Run {
    double ms = 0;
    double cpuMs = 0;  // user and system time until it was ended
    long maxRssKb = 0;
};

// Starts `program` (with `argument`, if any), waits until one of its windows is mapped, ends it.
Run startOnce(Display* display, const std::string& program, const char* argument = nullptr) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);  // drop events of earlier runs
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Run run;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect) {
            run.ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            break;
        }
    }
    ::kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.maxRssKb = usage.ru_maxrss;
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display (set DISPLAY, for example to a private Xvfb)\n");
        return 1;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("cw-startup-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path tool = folder / "currentwriter";
    fs::copy_file(TOOL_PROGRAM, tool, fs::copy_options::overwrite_existing);

    struct Case {
        const char* name;
        std::string settings;
        const char* bare = nullptr;  // the bare window's controls: production mode's too
    };
    std::ifstream demoFile(CW_DEMO_DIR "/currentwriter.ini", std::ios::binary);
    const std::string demo((std::istreambuf_iterator<char>(demoFile)), {});
    // An original station: the demo's production section (its last) is cut off. With it, the
    // window opens its records (SQLite, records.db in the folder) and production mode's panel.
    const std::vector<Case> cases = {
        {"demo settings", demo.substr(0, demo.find("[PRODUCTION]"))},
        {"demo settings, production mode", demo, "production"},
        {"1,000 models x 100 currents", largeSettings((folder / "memory.txt").string())}};

    for (const Case& c : cases) {
        std::ofstream(folder / "currentwriter.ini", std::ios::binary) << c.settings;
        std::vector<double> toolMs, bareMs, toolCpu, bareCpu, toolKb, bareKb;
        startOnce(display, tool.string());  // warm the caches
        startOnce(display, BARE_WINDOW, c.bare);
        for (int i = 0; i < runs; ++i) {
            const Run t = startOnce(display, tool.string());
            const Run b = startOnce(display, BARE_WINDOW, c.bare);
            toolMs.push_back(t.ms);
            bareMs.push_back(b.ms);
            toolCpu.push_back(t.cpuMs);
            bareCpu.push_back(b.cpuMs);
            toolKb.push_back(static_cast<double>(t.maxRssKb));
            bareKb.push_back(static_cast<double>(b.maxRssKb));
        }
        std::printf("%s, %d runs each (median): until shown, CPU time, peak resident\n", c.name,
                    runs);
        std::printf("  tool         %7.1f ms  %7.1f ms  %7.0f KiB\n", median(toolMs),
                    median(toolCpu), median(toolKb));
        std::printf("  bare window  %7.1f ms  %7.1f ms  %7.0f KiB\n", median(bareMs),
                    median(bareCpu), median(bareKb));
        std::printf("  ratio        %7.2f     %7.2f     %7.2f\n", median(toolMs) / median(bareMs),
                    median(toolCpu) / median(bareCpu), median(toolKb) / median(bareKb));
    }
    fs::remove_all(folder);
    XCloseDisplay(display);
    return 0;
}
