#include "log/operation_log.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kLimit = 10'485'760;
// A line is 60 bytes; truncating every 100 lines keeps a file started 10 KB below the
// limit from ever crossing it, so no rotation happens during a run.
const std::string kMessage = "Write current 0.350 A, model 12, answer 8000";
constexpr std::int64_t kLinesBetweenTruncations = 100;

// A fresh log root under the temporary directory, removed at the end of the run.
class TempRoot {
public:
    TempRoot() {
        std::string tmpl = (fs::temp_directory_path() / "oplog-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) {
            std::abort();
        }
        dir_ = tmpl;
    }
    ~TempRoot() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    std::string logRoot() const { return (dir_ / "LOG").string() + '/'; }
    fs::path path() const { return dir_ / "LOG"; }

private:
    fs::path dir_;
};

// The product's path: real clock, logging on, one file opened and closed per line.
void BM_WriteLog(benchmark::State& state) {
    TempRoot root;
    const std::string logRoot = root.logRoot();
    for (auto _ : state) {
        oplog::WriteLog("1", logRoot, "tool", kMessage, 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteLog);

// Logging off: what every call costs an operator who never switched the log on.
void BM_WriteLogOff(benchmark::State& state) {
    TempRoot root;
    const std::string logRoot = root.logRoot();
    for (auto _ : state) {
        oplog::WriteLog("0", logRoot, "tool", kMessage, 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteLogOff);

// One line appended to a day file of the given size (real bytes, not a sparse file).
void BM_WriteLogBesideDayFile(benchmark::State& state) {
    TempRoot root;
    const std::string logRoot = root.logRoot();
    const oplog::LocalDateTime fixed{2024, 6, 9, 14, 32, 10, 500};
    const oplog::Clock clock = [fixed] { return fixed; };
    const fs::path dayFile = root.path() / "20240609" / "tool.txt";
    const auto startSize = static_cast<std::uintmax_t>(state.range(0));
    fs::create_directories(dayFile.parent_path());
    {
        std::ofstream out(dayFile, std::ios::binary);
        const std::string chunk(1 << 20, 'x');
        for (std::uintmax_t left = startSize; left > 0;) {
            const std::size_t n = left < chunk.size() ? left : chunk.size();
            out.write(chunk.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
    }
    std::int64_t sinceTruncation = 0;
    for (auto _ : state) {
        if (sinceTruncation == kLinesBetweenTruncations) {
            state.PauseTiming();
            fs::resize_file(dayFile, startSize);
            sinceTruncation = 0;
            state.ResumeTiming();
        }
        oplog::WriteLog("1", logRoot, "tool", kMessage, 1, clock);
        ++sinceTruncation;
    }
    state.SetItemsProcessed(state.iterations());
    if (fs::file_size(dayFile) > kLimit || fs::exists(dayFile.parent_path() / "tool_1432.txt")) {
        state.SkipWithError("the day file was rotated during the run");
    }
}
BENCHMARK(BM_WriteLogBesideDayFile)->Arg(0)->Arg(1 << 20)->Arg(10'475'000);

}  // namespace
