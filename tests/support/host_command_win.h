// Wine starts a Linux program for a Windows one but cannot wait for it or read its exit status:
// the command writes its status to a file in the working folder, which is polled (at most
// 120 s, so a fixture that hangs ends the test with a failure).
#pragma once

// winsock2.h must come before windows.h, and the tests use both.
#include <winsock2.h>
// After it.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

inline int hostCommand(const std::string& command, std::string* output = nullptr) {
    static std::atomic<int> counter{0};
    const std::string stem =
        "host-command-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
    const std::string out = stem + ".out", status = stem + ".status";
    ::DeleteFileA(status.c_str());
    // The command line is split the Windows way: one argument in double quotes for sh -c.
    std::string line = "/bin/sh -c \"(" + command + ") >" + out + " 2>&1; echo $? >" + stem +
                       ".tmp; mv " + stem + ".tmp " + status + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return -1;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int result = -1;
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(status);
        if (in >> result) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (output != nullptr) {
        std::ifstream in(out);
        std::ostringstream text;
        text << in.rdbuf();
        *output = text.str();
    }
    ::DeleteFileA(out.c_str());
    ::DeleteFileA(status.c_str());
    return result;
}
