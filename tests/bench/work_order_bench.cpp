// A device's work in a large work order, the way the window does it: the order read for the
// hold-back and the order number, the device counted under the order's lock, the panel read
// again. Prints the median and the worst of the devices, the first read of the file (a
// program's start) and the process's peak memory.
// (POSIX: it reads the peak memory with getrusage.)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "production/work_order.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string uid(long n) {
    char text[32];
    std::snprintf(text, sizeof text, "E0040150%08lX", n);
    return text;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long counted = argc > 1 ? std::atol(argv[1]) : 500000;
    const int devices = argc > 2 ? std::atoi(argv[2]) : 50;
    const fs::path dir =
        fs::temp_directory_path() / ("work-order-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream out(dir / production::kWorkOrderFileName, std::ios::binary);
        out << "[ORDER]\nNumber=4711\nModel=ModelA\nCurrent=350mA\nQuantity=1000000\n"
               "Started=2027-01-04 11:52:00\n";
        for (long n = 0; n < counted; ++n) {
            out << "Passed=" << uid(n) << "\n";
        }
    }
    const production::WorkOrderFile file(dir.string());
    const Clock::time_point first = Clock::now();
    const int before = file.load()->done();
    const double firstMs = ms(Clock::now() - first);

    std::vector<double> times;
    for (int device = 0; device < devices; ++device) {
        const Clock::time_point start = Clock::now();
        const auto held = file.lock(production::kOrderWait);
        (void)file.load();  // the hold-back
        (void)file.load();  // the order's number for the record
        (void)file.countPassed(uid(counted + device));
        (void)file.load();  // the panel
        times.push_back(ms(Clock::now() - start));
    }
    const int after = file.load()->done();
    std::sort(times.begin(), times.end());
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "%ld counted, %d devices: first read %.2f ms, a device median %.3f ms, worst %.3f "
        "ms, peak memory %.1f MB, counted %d -> %d\n",
        counted, devices, firstMs, times[times.size() / 2], times.back(), usage.ru_maxrss / 1024.0,
        before, after);
    fs::remove_all(dir);
    return after == before + devices ? 0 : 1;
}
