// The operation log and the memory file on a Windows file system: wide paths, the rotation
// that never replaces an earlier rotated file, the background removal of an old day, and the
// memory file's whole-file replace.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "config/selection_memory.h"
#include "log/operation_log.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// A folder with a name outside any 8-bit code page, so narrow-character calls cannot open it.
class WideFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                (L"cw-win-\u0393\u00fc\u6f22-" + std::to_wstring(::GetCurrentProcessId()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        // The tool's paths are UTF-8 text.
        root = platform::pathString(root_) + "\\";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root_;
    std::string root;
};

oplog::Clock at(int year, int month, int day, int hour, int minute) {
    return [=] { return oplog::LocalDateTime{year, month, day, hour, minute, 5, 42}; };
}

using OperationLog = WideFolder;

TEST_F(OperationLog, WritesTheDayFileWithCrLfLines) {
    oplog::WriteLog("1", root, "currentwriter", "Start", 1, at(2026, 3, 9, 8, 7));
    oplog::WriteLog("1", root, "currentwriter", "Next", 1, at(2026, 3, 9, 8, 7));
    EXPECT_EQ(read(root_ / L"20260309" / L"currentwriter.txt"),
              "08:07:05:042 Start\r\n08:07:05:042 Next\r\n");
}

TEST_F(OperationLog, RotationNeverReplacesAnEarlierRotatedFile) {
    const fs::path day = root_ / L"20260309";
    fs::create_directories(day);
    const std::string big(10 * 1024 * 1024 + 1, 'x');
    std::ofstream(day / L"currentwriter.txt", std::ios::binary) << big;
    std::ofstream(day / L"currentwriter_0807.txt", std::ios::binary) << "earlier";

    oplog::WriteLog("1", root, "currentwriter", "line", 1, at(2026, 3, 9, 8, 7));
    EXPECT_EQ(read(day / L"currentwriter_0807.txt"), "earlier");
    EXPECT_EQ(fs::file_size(day / L"currentwriter.txt"), big.size() + 19)
        << "the oversized file stays and takes the line";

    oplog::WriteLog("1", root, "currentwriter", "later", 1, at(2026, 3, 9, 8, 8));
    EXPECT_EQ(fs::file_size(day / L"currentwriter_0808.txt"), big.size() + 19);
    EXPECT_EQ(read(day / L"currentwriter.txt"), "08:08:05:042 later\r\n");
}

TEST_F(OperationLog, NewDayRemovesTheDaySixtyDaysBackInTheBackground) {
    const fs::path old = root_ / L"20260108";
    fs::create_directories(old / L"sub");
    std::ofstream(old / L"sub" / L"currentwriter.txt") << "old";
    const fs::path kept = root_ / L"20260109";
    fs::create_directories(kept);

    oplog::WriteLog("1", root, "currentwriter", "Start", 1, at(2026, 3, 9, 8, 7));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::exists(old) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(kept));
}

using MemoryFile = WideFolder;

TEST_F(MemoryFile, SaveReplacesTheWholeFileOrLeavesItWhole) {
    const std::string path = root + "DefaultModuleFile.TXT";
    std::ofstream(root_ / L"DefaultModuleFile.TXT", std::ios::binary)
        << "ModelB=500mA\r\nModelA=350mA\r\nsome long line that the new content is shorter "
           "than\r\n";

    config::SelectionMemory memory;
    memory.Load(path);
    ASSERT_NO_THROW(memory.RememberSelection("ModelA", "700mA", path));
    EXPECT_EQ(read(root_ / L"DefaultModuleFile.TXT"),
              "ModelA=700mA\r\nModelB=500mA\r\nsome long line that the new content is shorter "
              "than\r\n");

    // Another program holds the file open without letting it be deleted, as some editors do:
    // Windows refuses the replace, the save says so, and the file stays as it was.
    const std::string before = read(root_ / L"DefaultModuleFile.TXT");
    HANDLE holder =
        ::CreateFileW((root_ / L"DefaultModuleFile.TXT").c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_THROW(memory.RememberSelection("ModelB", "1A", path), std::runtime_error);
    ::CloseHandle(holder);
    EXPECT_EQ(read(root_ / L"DefaultModuleFile.TXT"), before);

    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_)) {
        ++files;
    }
    EXPECT_EQ(files, 1) << "a temporary file was left behind";
}

TEST_F(MemoryFile, FirstSaveCreatesTheFile) {
    const std::string path = root + "memory.txt";
    config::SelectionMemory memory;
    memory.Load(path);
    memory.RememberSelection("ModelA", "350mA", path);
    EXPECT_EQ(read(root_ / L"memory.txt"), "ModelA=350mA\r\n");
}

TEST_F(MemoryFile, ProgramPathIsTheRunningProgram) {
    const std::string path = platform::programFilePath();
    EXPECT_TRUE(platform::isExistingFile(path)) << path;
    EXPECT_EQ(platform::baseNameOf(path), "windows_files_tests");
}

}  // namespace
