// How long one label holds its caller (the window's thread prints it): the default printer's
// whole print call, from the PDF to the job that CUPS reports completed. Run against a CUPS
// daemon with CUPS_SERVERROOT set (tests/support/cups-start.sh DIR makes one):
//   CUPS_SERVERROOT=DIR/etc QT_QPA_PLATFORM=offscreen cw_label_print_bench [COUNT] [QUEUE...]
// Prints the median and the worst of COUNT labels (default 20) on each queue (default LABEL);
// a socket printer that takes the jobs is SOCKET, one that cannot be reached UNREACHABLE (queues
// this program adds and removes).
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "label/label_report.h"
#include "socket_printer.h"

namespace {

void run(const std::string& queue, int count) {
    std::unique_ptr<SocketPrinter> socket;
    if (queue == "SOCKET" || queue == "UNREACHABLE") {
        socket = std::make_unique<SocketPrinter>(queue, queue == "SOCKET"
                                                            ? SocketPrinter::Device::Takes
                                                            : SocketPrinter::Device::Refuses);
        if (!socket->ready()) {
            std::fprintf(stderr, "the queue %s could not be added\n", queue.c_str());
            return;
        }
    }
    ::setenv("LPDEST", queue.c_str(), 1);
    const auto printer = label::makeDefaultPrinter();
    std::vector<double> millis;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        try {
            printer->print(label::LabelLayout{}, "350mA");
        } catch (const label::PrintError& error) {
            ++failed;
            std::fprintf(stderr, "%s\n", error.what());
        }
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(millis.begin(), millis.end());
    std::printf("%-8s %d labels   median %8.1f ms   worst %8.1f ms   not printed %d\n",
                queue.c_str(), count, millis[millis.size() / 2], millis.back(), failed);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<std::string> queues(argv + std::min(argc, 2), argv + argc);
    if (queues.empty()) {
        queues.push_back("LABEL");
    }
    for (const std::string& queue : queues) {
        run(queue, count);
    }
    return 0;
}
