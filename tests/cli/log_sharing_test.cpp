// The window and the command line write the same day log at the same time, across the day
// file's move aside at 10 MiB: every line whole, none lost.
#include <QApplication>
#include <atomic>
#include <ctime>
#include <thread>

#include "app/main_window.h"
#include "cli_fixture.h"
#include "log/operation_log.h"
#include "platform/file_system.h"

namespace clitest {
namespace {

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// "hh:nn:ss:zzz message" and the CR of its CR LF, nothing torn off or run into it.
bool whole(const std::string& line) {
    if (line.size() < 14 || line.back() != '\r' || line[12] != ' ' ||
        line.find('\r') != line.size() - 1) {
        return false;
    }
    for (std::size_t i = 0; i < 12; ++i) {
        const bool colon = i == 2 || i == 5 || i == 8;
        if (colon ? line[i] != ':' : (line[i] < '0' || line[i] > '9')) {
            return false;
        }
    }
    return true;
}

TEST_F(CommandLineFolder, WindowAndCommandLineShareOneDayLog) {
    settings(
        "[SYSTEM]\nCaption=Current Writer\nDebug=1\n[SelectModule]\nModelA=1\n"
        "[ModelA]\n700mA=0A0B0C1E\n");
    setBlock0("0A0B0C1E");  // a blank tag fails the read
    // A day file just under 10 MiB, so that it is moved aside while both write.
    const fs::path day = dir_ / "LOG" / today();
    fs::create_directories(day);
    const std::string filler = "00:00:00:000 filler line\r\n";
    constexpr std::size_t kLimit = 10'485'760;
    const std::size_t fillerLines = (kLimit - 4000) / filler.size();
    {
        std::string content;
        content.reserve(fillerLines * filler.size());
        for (std::size_t i = 0; i < fillerLines; ++i) {
            content += filler;
        }
        writeFile(day / "currentwriter.txt", content);
    }

    app::AppOptions options;
    options.programPath = (dir_ / "currentwriter").string();
    options.libraryName = (dir_ / "libCR95HF.so").string();
    options.showError = [](const std::string& message) { ADD_FAILURE() << message; };
    options.sleep = [](int) {};
    options.processEvents = [] {};
    app::MainWindow window(options);
    window.DetectButtonClick();

    constexpr int kCommandLineRuns = 60;  // five lines each
    std::atomic<bool> done{false};
    std::atomic<int> failedRuns{0};
    std::thread commandLine([&] {
        for (int i = 0; i < kCommandLineRuns; ++i) {
            if (cli({"read", "ModelA"}).status != 0) {
                ++failedRuns;
            }
        }
        done = true;
    });
    int clicks = 0;  // three lines each
    while (!done || clicks < 100) {
        window.ReadButtonClick();
        ++clicks;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    commandLine.join();
    EXPECT_EQ(failedRuns, 0);
    std::cout << clicks << " clicks beside " << kCommandLineRuns << " command lines\n";

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(day)) {
        files.push_back(entry.path());
    }
    EXPECT_EQ(files.size(), 2u) << "the day file and the one moved aside";
    std::map<std::string, int> counts;
    for (const fs::path& file : files) {
        std::istringstream in(readFile(file));
        for (std::string line; std::getline(in, line);) {
            ASSERT_TRUE(whole(line)) << file << ": " << line;
            ++counts[line.substr(13, line.size() - 14)];
        }
    }
    EXPECT_EQ(counts["filler line"], static_cast<int>(fillerLines));
    EXPECT_EQ(counts["Command line: read ModelA"], kCommandLineRuns);
    EXPECT_EQ(counts["ISO15693 protocol selected (Request=010D):0000"], kCommandLineRuns + 1);
    EXPECT_EQ(counts["Read Button Click"], clicks);
    EXPECT_EQ(counts["Read iRet=0"], clicks + kCommandLineRuns);
    EXPECT_EQ(counts["Read block 0 (Request=022000),Response:8008000A0B0C1E206A00"],
              clicks + kCommandLineRuns);
}

// The other program moves the day file aside just after this one looked at it: the line
// starts the new day file instead of being lost.
class MovedAsideAfterTheLook : public platform::FileSystem {
public:
    MovedAsideAfterTheLook(std::string dayFile, std::string aside)
        : dayFile_(std::move(dayFile)), aside_(std::move(aside)) {}

    platform::FileKind kindOf(const std::string& path) override {
        const platform::FileKind kind = real_.kindOf(path);
        if (path == dayFile_ && kind == platform::FileKind::File) {
            EXPECT_FALSE(real_.renameNoReplace(dayFile_, aside_));
        }
        return kind;
    }
    std::unique_ptr<platform::WritableFile> open(const std::string& path, platform::OpenMode mode,
                                                 std::error_code& error) override {
        return real_.open(path, mode, error);
    }
    std::unique_ptr<platform::WritableFile> createTemporaryBeside(const std::string& path,
                                                                  std::string& tempPath,
                                                                  std::error_code& error) override {
        return real_.createTemporaryBeside(path, tempPath, error);
    }
    std::error_code replace(const std::string& from, const std::string& to) override {
        return real_.replace(from, to);
    }
    std::error_code renameNoReplace(const std::string& from, const std::string& to) override {
        return real_.renameNoReplace(from, to);
    }
    std::error_code remove(const std::string& path) override { return real_.remove(path); }
    std::error_code createDirectories(const std::string& path) override {
        return real_.createDirectories(path);
    }
    bool isWritable(const std::string& path) override { return real_.isWritable(path); }
    void removeTreeInBackground(const std::string& path) override {
        real_.removeTreeInBackground(path);
    }

private:
    std::string dayFile_, aside_;
    platform::FileSystem& real_ = platform::systemFileSystem();
};

TEST_F(CommandLineFolder, ADayFileMovedAsideBetweenTheLookAndTheOpenLosesNoLine) {
    const fs::path day = dir_ / "LOG" / "20261216";
    fs::create_directories(day);
    writeFile(day / "currentwriter.txt", "10:00:00:000 before\r\n");
    MovedAsideAfterTheLook files((day / "currentwriter.txt").string(),
                                 (day / "currentwriter_1000.txt").string());
    oplog::WriteLog(
        "1", (dir_ / "LOG").string() + "/", "currentwriter", "after", 1,
        [] { return oplog::LocalDateTime{2026, 12, 16, 10, 0, 1, 0}; }, files);
    EXPECT_EQ(readFile(day / "currentwriter_1000.txt"), "10:00:00:000 before\r\n");
    EXPECT_EQ(readFile(day / "currentwriter.txt"), "10:00:01:000 after\r\n");
}

}  // namespace
}  // namespace clitest

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
