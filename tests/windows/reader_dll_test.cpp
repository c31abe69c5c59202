// The binding and the reader sequences on Windows against the simulated board built as
// CR95HF.dll: loaded in-process, and (in a 64-bit build) the 32-bit DLL through the bridge.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "config/ini_file.h"
#include "reader/detection.h"
#include "reader/reader_binding.h"
#include "reader/tag_read.h"
#include "reader/tag_write.h"
#include "recording_view.h"

namespace {

using reader::Field;
namespace fs = std::filesystem;

// How the binding reaches the simulator: the DLL in-process; through the bridge program built
// for this architecture (BRIDGE_HERE, its folder holding this architecture's CR95HF.dll, while
// the test's own folder holds one for the other architecture, so loading it fails the way a
// 32-bit DLL fails in a 64-bit tool); and through the real 32-bit bridge (BRIDGE32) with the
// 32-bit DLL, where this machine can run 32-bit programs.
enum class Route { InProcess, Bridge, Bridge32 };

struct Library {
    const char* name;
    Route route;
};

std::ostream& operator<<(std::ostream& out, const Library& library) {
    return out << library.name;
}

std::vector<Library> libraries() {
    std::vector<Library> all = {{"InProcess", Route::InProcess}};
#ifdef BRIDGE_HERE
    all.push_back({"ThroughBridge", Route::Bridge});
#endif
#ifdef BRIDGE32
    all.push_back({"ThroughBridge32", Route::Bridge32});
#endif
    return all;
}

reader::RequestBuffer request(const std::string& text) {
    reader::RequestBuffer buffer{};
    text.copy(buffer.data(), buffer.size() - 1);
    return buffer;
}

// A private simulator folder per test, named to the DLL (and the bridge, which inherits the
// environment) through CR95HF_SIM_DIR.
class SimFolder {
public:
    SimFolder() {
        dir_ =
            fs::temp_directory_path() / ("cw-win-test-" + std::to_string(::GetCurrentProcessId()) +
                                         "-" + std::to_string(counter_++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::_putenv_s("CR95HF_SIM_DIR", dir_.string().c_str());
    }
    ~SimFolder() {
        ::_putenv_s("CR95HF_SIM_DIR", "");
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    void scenario(const std::string& text) const { write("cr95hf-sim.ini", text); }
    void state(const std::string& text) const { write("cr95hf-sim.state", text); }
    std::string read(const char* name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    void write(const char* name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    static inline int counter_ = 0;
    fs::path dir_;
};

#ifdef BRIDGE32
// Some machines cannot run 32-bit programs at all (a Linux kernel without 32-bit support runs
// no 32-bit Wine): the bridge then has nothing to run on.
bool canRun32BitPrograms() {
    static const bool can = [] {
        std::wstring line = L"\"" + fs::path(BRIDGE32).wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                              nullptr, nullptr, &startup, &info)) {
            return false;
        }
        ::WaitForSingleObject(info.hProcess, 30000);
        DWORD code = 0;
        ::GetExitCodeProcess(info.hProcess, &code);
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
        return code == 2;  // the bridge's answer to a missing argument
    }();
    return can;
}
#endif

std::string libraryFor(Route route) {
    switch (route) {
        case Route::InProcess:
            return SIM_LIBRARY;
        case Route::Bridge:
            return "CR95HF.dll";
        case Route::Bridge32:
#ifdef SIM_DLL32
            return SIM_DLL32;
#endif
            break;
    }
    return {};
}

reader::BridgeSettings bridgeSettings([[maybe_unused]] Route route, int timeoutMs = 10000) {
    reader::BridgeSettings settings;
#ifdef BRIDGE_HERE
    if (route == Route::Bridge) {
        settings.program = BRIDGE_HERE;
    }
#endif
#ifdef BRIDGE32
    if (route == Route::Bridge32) {
        settings.program = BRIDGE32;
    }
#endif
    settings.callTimeoutMs = timeoutMs;
    return settings;
}

class Sequences : public ::testing::TestWithParam<Library> {
protected:
    void SetUp() override {
#ifdef BRIDGE32
        if (GetParam().route == Route::Bridge32 && !canRun32BitPrograms()) {
            GTEST_SKIP() << "this machine cannot run 32-bit programs";
        }
#endif
        // A fresh board: the library keeps the connection between calls, so pull it out once.
        sim.scenario("plugged = no\n");
        binding.USBhandlecheck();
        sim.scenario("");
        sim.state("0 0A0B0C0D\n");
        view.model = "ModelA";
        view.items = {"350mA", "700mA"};
    }

    void detect() {
        reader::DetectionHooks hooks;
        hooks.binding = [this] { return &binding; };
        hooks.processEvents = [] {};
        hooks.sleep = [](int) {};
        reader::runDetection(view, hooks);
    }

    SimFolder sim;
    reader::ReaderBinding binding{libraryFor(GetParam().route), bridgeSettings(GetParam().route)};
    RecordingView view;
};

TEST_P(Sequences, LibraryIsLoadedTheExpectedWay) {
    EXPECT_TRUE(binding.isLoaded());
    EXPECT_EQ(binding.bridge() != nullptr, GetParam().route != Route::InProcess);
    // The start-up log says once which way the calls go.
    const std::vector<std::string> report = binding.loadReport();
    ASSERT_EQ(report.size(), 1u) << "no entry point is missing";
    if (GetParam().route == Route::InProcess) {
        EXPECT_EQ(report[0].rfind("Reader library loaded: ", 0), 0u) << report[0];
        EXPECT_NE(report[0].find("CR95HF.dll"), std::string::npos) << report[0];
    } else {
        // The loader's message names the library as it was asked for: here by its full path.
        EXPECT_EQ(report[0].rfind("Reader library not loaded in-process (", 0), 0u) << report[0];
        EXPECT_NE(report[0].find("CR95HF.dll: "), std::string::npos) << report[0];
        EXPECT_NE(report[0].find("); its calls go through the 32-bit bridge " +
                                 binding.bridge()->program()),
                  std::string::npos)
            << report[0];
    }
}

TEST_P(Sequences, DetectionSelectsIso15693) {
    detect();
    EXPECT_EQ(view.text[Field::Detect], "Detect Successful");
    EXPECT_EQ(view.colourOf(Field::Detect), reader::kGreen);
    const std::vector<std::string> expected = {
        "Detect Button Click",
        "Get DLL version:CR95HF simulator 1.0",
        "DEMO-CR95HF-A is connected and ready to be used:CR95HF simulator 1.0",
        "DEMO-CR95HF-A is connected and USBhandle check OK.",
        "MCU version:CR95HF simulated board MCU 1.0",
        "Echo command answer:5500",
        "ISO15693 protocol selected (Request=010D):0000"};
    EXPECT_EQ(view.logLines, expected);
}

TEST_P(Sequences, DetectionStopsAtAnUnpluggedBoard) {
    sim.scenario("plugged = no\n");
    detect();
    EXPECT_EQ(view.text[Field::Detect], "Error : DEMO-CR95HF-A not ready to be used");
    EXPECT_EQ(view.colourOf(Field::Detect), reader::kRed);
}

TEST_P(Sequences, WriteThenReadBlock0) {
    detect();
    ASSERT_EQ(view.text[Field::Detect], "Detect Successful");

    view.current = "700mA";
    view.code = "0A0B0C1E";
    std::string printed = "(none)";
    reader::WriteHooks hooks;
    hooks.select = [](const std::string&, const std::string&) {};
    hooks.remember = [](const std::string&, const std::string&) {};
    hooks.printLabel = [&](const std::string& text) { printed = text; };
    reader::runTagWrite(binding, view, hooks);
    EXPECT_EQ(view.text[Field::WriteResult], "Write Successful");
    EXPECT_EQ(printed, "700mA");
    EXPECT_EQ(view.logLines.back(), "Write block 0 (Request=0221000A0B0C1E),Response:80040078F000");

    const config::IniFile settings =
        config::IniFile::fromText("[ModelA]\n350mA=0A0B0C0D\n700mA=0A0B0C1E\n");
    reader::runTagRead(binding, settings, view);
    EXPECT_EQ(view.text[Field::ReadResult], "Read Successful");
    EXPECT_EQ(view.text[Field::ReadCode], "0A0B0C1E");
    EXPECT_EQ(view.text[Field::ReadCurrent], "700mA");
}

TEST_P(Sequences, ReadWithoutTagFails) {
    detect();
    sim.scenario("tag = no\n");
    reader::runTagRead(binding, config::IniFile::fromText(""), view);
    EXPECT_EQ(view.text[Field::ReadResult], "Read Fail");
    EXPECT_EQ(view.logLines.back(), "Error : Read block 0 (Request=022000) Fail:8700");
}

TEST_P(Sequences, FailingEntryPointPassesItsResultThrough) {
    sim.scenario("fail = CR95HFDll_Echo\n");
    reader::ResponseBuffer response{};
    EXPECT_EQ(binding.Echo(response), 1);
}

// Every byte of the caller's buffer travels, line feeds, carriage returns and Ctrl-Z included:
// a text-mode pipe would turn 0A into 0D 0A or end at 1A.
TEST_P(Sequences, ResponseBufferBytesTravelUnchanged) {
    reader::ResponseBuffer response{};
    const std::string tail = "\r\n\x1a\n\n\r";
    for (std::size_t i = 100; i + 1 < response.size(); ++i) {
        response[i] = tail[i % tail.size()];
    }
    const reader::ResponseBuffer before = response;
    ASSERT_EQ(binding.Echo(response), 0);
    EXPECT_EQ(reader::textOf(response), "5500");
    EXPECT_TRUE(std::equal(response.begin() + 100, response.end() - 1, before.begin() + 100));
    // And the calls after it still line up.
    reader::ResponseBuffer version{};
    EXPECT_EQ(binding.GetDLLrev(version), 0);
    EXPECT_EQ(reader::textOf(version), "CR95HF simulator 1.0");
}

INSTANTIATE_TEST_SUITE_P(Library, Sequences, ::testing::ValuesIn(libraries()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Binding, WithoutTheLibraryEveryCallFailsAndLeavesTheBufferAlone) {
    reader::ReaderBinding binding("Z:\\nowhere\\CR95HF.dll", bridgeSettings(Route::Bridge));
    EXPECT_FALSE(binding.isLoaded());
    EXPECT_EQ(binding.bridge(), nullptr);
    reader::ResponseBuffer response{};
    EXPECT_EQ(binding.SendReceive(request("022000"), response), -1);
    EXPECT_EQ(binding.USBconnect(), -1);
    EXPECT_TRUE(std::all_of(response.begin(), response.end(), [](char c) { return c == 0; }));
}

#ifdef BRIDGE_HERE

std::vector<DWORD> bridgeProcesses() {
    std::vector<DWORD> found;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == ::GetCurrentProcessId() &&
            std::wstring(entry.szExeFile).find(L"currentwriter-bridge32") != std::wstring::npos) {
            found.push_back(entry.th32ProcessID);
        }
    }
    ::CloseHandle(snapshot);
    return found;
}

void kill(DWORD pid) {
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(process, nullptr);
    ::TerminateProcess(process, 9);
    ::WaitForSingleObject(process, 5000);
    ::CloseHandle(process);
}

TEST(Bridge, KilledMidCallGivesMinusOneAndStaysGone) {
    SimFolder sim;
    reader::ReaderBinding binding("CR95HF.dll", bridgeSettings(Route::Bridge, 60000));
    ASSERT_NE(binding.bridge(), nullptr);
    const std::vector<DWORD> bridges = bridgeProcesses();
    ASSERT_EQ(bridges.size(), 1u);

    sim.scenario("delay_ms = 20000\n");
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(bridges[0]);
    });
    reader::ResponseBuffer response{};
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t result = binding.SendReceive(request("022000"), response);
    const auto waited = std::chrono::steady_clock::now() - start;
    killer.join();
    EXPECT_EQ(result, -1);
    EXPECT_LT(waited, std::chrono::seconds(15)) << "the call waited for the delay, not the death";
    EXPECT_TRUE(std::all_of(response.begin(), response.end(), [](char c) { return c == 0; }));

    sim.scenario("");
    EXPECT_EQ(binding.Echo(response), -1);
    EXPECT_EQ(binding.USBconnect(), -1);
}

TEST(Bridge, ThatStopsAnsweringIsEndedAfterTheTimeout) {
    SimFolder sim;
    reader::ReaderBinding binding("CR95HF.dll", bridgeSettings(Route::Bridge, 1000));
    ASSERT_NE(binding.bridge(), nullptr);
    sim.scenario("delay_ms = 30000\n");
    reader::ResponseBuffer response{};
    EXPECT_EQ(binding.SendReceive(request("022000"), response), -1);
    EXPECT_TRUE(bridgeProcesses().empty()) << "the silent bridge was left running";
    sim.scenario("");
    EXPECT_EQ(binding.GetDLLrev(response), -1) << "a late answer must not be taken for this one";
}

TEST(Bridge, MissingBridgeProgramLeavesTheLibraryAbsent) {
    reader::BridgeSettings settings = bridgeSettings(Route::Bridge);
    settings.program = "Z:\\nowhere\\currentwriter-bridge32.exe";
    reader::ReaderBinding binding("CR95HF.dll", settings);
    EXPECT_FALSE(binding.isLoaded());
    reader::ResponseBuffer response{};
    EXPECT_EQ(binding.GetDLLrev(response), -1);
}

TEST(Bridge, EndsWithTheBinding) {
    SimFolder sim;
    {
        reader::ReaderBinding binding("CR95HF.dll", bridgeSettings(Route::Bridge));
        ASSERT_EQ(bridgeProcesses().size(), 1u);
    }
    EXPECT_TRUE(bridgeProcesses().empty());
}

#endif

}  // namespace
