// What one call of the command line costs a test station: the time from start to
// exit of `currentwriter-cli --no-label write ModelA 700mA` against the simulated
// board (a tag that answers at once), from a copy of the program folder with the
// demo settings (log on, memory saved for real): once without their production
// section, once with it (inventory, write, verify, record, duplicate guard; a new
// tag is laid before each run, outside the timing). Beside it, for scale: a bare
// `true`, a Qt program that only starts and exits, and `currentwriter-cli
// --version`. The five run in turn, 100 times each; prints the median and the
// worst wall time, the median CPU time (user and system), which other programs
// running beside it disturb less, and the median peak resident memory.
// `cw_cli_bench [FOLDER...]`: each FOLDER holding another build's currentwriter-cli,
// libCR95HF.so and cr95hf-sim (an older commit's build/program, say) adds its two writes to
// the turns, for a comparison measured under the same load.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Timing {
    double wall;  // start to exit, ms
    double cpu;   // user and system time of the run, ms
    double kb;    // peak resident memory, KiB
};

// One run, its output to /dev/null.
Timing timeRun(const std::vector<std::string>& command, const fs::path& directory) {
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            ms(usage.ru_utime) + ms(usage.ru_stime), static_cast<double>(usage.ru_maxrss)};
}

}  // namespace

int main(int argc, char** argv) {
    std::string pattern = (fs::temp_directory_path() / "cw-cli-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return 1;
    }
    const fs::path dir = pattern;
    for (const char* file : {CW_CLI_PROGRAM, SIM_LIBRARY, SIM_CONTROL}) {
        fs::copy_file(file, dir / fs::path(file).filename());
    }
    // Each settings file in a folder of its own beside the copied programs.
    std::ifstream demoFile(CW_DEMO_SETTINGS);
    const std::string demo((std::istreambuf_iterator<char>(demoFile)), {});
    const std::size_t production = demo.find("[PRODUCTION]");
    if (production == std::string::npos) {
        std::fprintf(stderr, "the demo settings have no [PRODUCTION] section\n");
        return 1;
    }
    const auto station = [&](const std::string& name, const std::string& settings,
                             const fs::path& programs) {
        const fs::path folder = dir / name;
        fs::create_directory(folder);
        for (const char* file : {"currentwriter-cli", "libCR95HF.so", "cr95hf-sim"}) {
            fs::copy_file(programs / file, folder / file);
        }
        std::ofstream(folder / "currentwriter.ini") << settings;
        return folder;
    };
    ::unsetenv("CR95HF_SIM_DIR");

    const fs::path original = station("original", demo.substr(0, production), dir);
    const fs::path productionMode = station("production", demo, dir);

    struct Case {
        std::string name;
        fs::path folder;
        std::vector<std::string> command;
        bool nextTag = false;  // lay a new tag first, untimed
        std::vector<double> wall = {}, cpu = {}, kb = {};
    };
    const auto cli = [](const fs::path& folder) { return (folder / "currentwriter-cli").string(); };
    const std::vector<std::string> write = {"--no-label", "write", "ModelA", "700mA"};
    const auto with = [](std::string program, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), std::move(program));
        return arguments;
    };
    std::vector<Case> cases = {
        {"true", original, {"/bin/true"}},
        {"Qt program, start and exit", original, {CW_QT_START}},
        {"currentwriter-cli --version", original, {cli(original), "--version"}},
        {"write, original settings", original, with(cli(original), write)},
        {"write, production mode", productionMode, with(cli(productionMode), write), true},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string tag = " (" + std::to_string(i) + ")";
        const fs::path other = station("original" + tag, demo.substr(0, production), argv[i]);
        const fs::path otherProduction = station("production" + tag, demo, argv[i]);
        cases.push_back({"write, original settings" + tag, other, with(cli(other), write)});
        cases.push_back({"write, production mode" + tag, otherProduction,
                         with(cli(otherProduction), write), true});
        std::printf("(%d) %s\n", i, argv[i]);
    }
    constexpr int kRuns = 100;
    for (int i = 0; i < kRuns; ++i) {
        for (Case& c : cases) {
            if (c.nextTag) {
                timeRun({(c.folder / "cr95hf-sim").string(), "next"}, c.folder);
            }
            const Timing t = timeRun(c.command, c.folder);
            c.wall.push_back(t.wall);
            c.cpu.push_back(t.cpu);
            c.kb.push_back(t.kb);
        }
    }
    const auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    // Against the Qt program's start: the goal is a write within twice its time.
    const double qtWall = median(cases[1].wall), qtCpu = median(cases[1].cpu);
    std::printf("%-38s %12s %12s %12s %14s %12s\n", "100 runs each", "wall median", "wall worst",
                "CPU median", "peak memory", "/ Qt program");
    for (Case& c : cases) {
        const double wall = median(c.wall), cpu = median(c.cpu);
        std::printf("%-38s %9.1f ms %9.1f ms %9.1f ms %10.0f KiB %5.2f / %4.2f\n", c.name.c_str(),
                    wall, c.wall.back(), cpu, median(c.kb), wall / qtWall, cpu / qtCpu);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
