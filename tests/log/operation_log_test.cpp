#include "log/operation_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "faulty_file_system.h"
#include "unprivileged.h"

namespace fs = std::filesystem;
using oplog::LocalDateTime;
using oplog::WriteLog;

namespace {

constexpr std::uintmax_t kLimit = 10'485'760;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Removal runs in the background: wait for it, but not forever.
bool waitUntilGone(const fs::path& p) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fs::exists(p)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A directory holding files and a subdirectory, as a real old day directory would.
void makeOldDay(const fs::path& dir) {
    fs::create_directories(dir / "sub");
    writeFile(dir / "tool.txt", "old\r\n");
    writeFile(dir / "tool_1200.txt", "older\r\n");
    writeFile(dir / "sub" / "x", "x");
}

class OperationLog : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "oplog-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        tmp = tmpl;
        setRoot(tmp / "LOG");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    void setRoot(const fs::path& r) {
        root = r;
        rootArg = r.string() + '/';
    }
    void set(int y, int mo, int d, int h = 9, int mi = 5, int s = 3, int ms = 7) {
        now = LocalDateTime{y, mo, d, h, mi, s, ms};
    }
    void log(const std::string& message, int level = 1, const std::string& debug = "1") {
        WriteLog(debug, rootArg, "tool", message, level, [this] { return now; });
    }
    fs::path day(const std::string& yyyymmdd) const { return root / yyyymmdd; }

    fs::path tmp;
    fs::path root;
    std::string rootArg;
    LocalDateTime now{2024, 6, 9, 9, 5, 3, 7};
};

TEST_F(OperationLog, DebugSettingOtherThanExactlyOneLeavesDiskUntouched) {
    for (const char* setting : {"", "0", "01", "yes", "true", " 1", "1 ", "11"}) {
        SCOPED_TRACE(std::string("Debug=\"") + setting + "\"");
        log("hello", 1, setting);
        EXPECT_FALSE(fs::exists(root));
    }
}

TEST_F(OperationLog, LevelGate) {
    const struct {
        int level;
        bool written;
    } cases[] = {{5, true}, {6, false}, {0, true}, {-1, true}, {INT_MIN, true}, {INT_MAX, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        std::error_code ec;
        fs::remove_all(root, ec);
        log("m", c.level);
        EXPECT_EQ(fs::exists(day("20240609") / "tool.txt"), c.written);
        if (!c.written) {
            EXPECT_FALSE(fs::exists(root));
        }
    }
}

TEST_F(OperationLog, FirstCallCreatesRootAndDayDirectoryWithOneLine) {
    setRoot(tmp / "deep" / "er" / "LOG");
    set(2024, 2, 3, 4, 5, 6, 7);
    log("started");
    EXPECT_EQ(readFile(day("20240203") / "tool.txt"), "04:05:06:007 started\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);

    set(2024, 2, 3, 23, 59, 59, 999);
    log("second");
    EXPECT_EQ(readFile(day("20240203") / "tool.txt"),
              "04:05:06:007 started\r\n23:59:59:999 second\r\n");
}

TEST_F(OperationLog, MessageBytesAreWrittenUnchangedButOnOneLine) {
    const struct {
        std::string message;
        std::string expected;
    } cases[] = {
        {"", "09:05:03:007 \r\n"},  // 15 bytes
        // A server's or a loader's message: each run of breaks and tabs is one space.
        {"first\r\nsecond", "09:05:03:007 first second\r\n"},
        {"ERROR:  x\nDETAIL:\tkey (uid)\n\tHINT:  y\n",
         "09:05:03:007 ERROR:  x DETAIL: key (uid) HINT:  y \r\n"},
        {"\n\r\t\v\f", "09:05:03:007  \r\n"},
        {"  padded  ", "09:05:03:007   padded  \r\n"},
        {std::string("a\0b\xff\xe9", 5), std::string("09:05:03:007 a\0b\xff\xe9\r\n", 20)},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove_all(root, ec);
        log(c.message);
        EXPECT_EQ(readFile(day("20240609") / "tool.txt"), c.expected);
    }
}

TEST_F(OperationLog, DayFileAtLimitIsAppendedAboveLimitMovedAside) {
    const fs::path file = day("20240609") / "tool.txt";
    fs::create_directories(file.parent_path());
    set(2024, 6, 9, 14, 32, 10, 500);
    const std::string line = "14:32:10:500 x\r\n";

    writeFile(file, "");
    fs::resize_file(file, kLimit);
    log("x");
    EXPECT_EQ(fs::file_size(file), kLimit + line.size());
    EXPECT_FALSE(fs::exists(day("20240609") / "tool_1432.txt"));

    fs::resize_file(file, kLimit + 1);
    log("x");
    EXPECT_EQ(fs::file_size(day("20240609") / "tool_1432.txt"), kLimit + 1);
    EXPECT_EQ(readFile(file), line);
}

TEST_F(OperationLog, SecondRotationInSameMinuteAppendsThenLaterMinuteRotates) {
    const fs::path dir = day("20240609");
    const fs::path file = dir / "tool.txt";
    fs::create_directories(dir);
    writeFile(file, "");
    fs::resize_file(file, kLimit + 1);
    set(2024, 6, 9, 14, 32, 0, 0);
    log("a");  // first rotation takes tool_1432.txt

    fs::resize_file(file, kLimit + 1);
    set(2024, 6, 9, 14, 32, 30, 0);
    log("b");  // name taken: the line goes to the oversized file
    EXPECT_EQ(fs::file_size(dir / "tool_1432.txt"), kLimit + 1);
    EXPECT_EQ(fs::file_size(file), kLimit + 1 + 16);
    EXPECT_EQ(readFile(file).substr(kLimit + 1), "14:32:30:000 b\r\n");

    set(2024, 6, 9, 14, 33, 1, 0);
    log("c");
    EXPECT_EQ(fs::file_size(dir / "tool_1432.txt"), kLimit + 1);
    EXPECT_EQ(fs::file_size(dir / "tool_1433.txt"), kLimit + 1 + 16);
    EXPECT_EQ(readFile(file), "14:33:01:000 c\r\n");
}

TEST_F(OperationLog, CreatingDayFileRemovesOnlyTheDayDirectorySixtyDaysBack) {
    const struct {
        LocalDateTime today;
        const char* todayDir;
        const char* removed;  // 60 days back
        const char* kept;     // 61 days back
    } cases[] = {
        {{2024, 3, 1, 8, 0, 0, 0}, "20240301", "20240101", "20231231"},  // leap year
        {{2023, 3, 1, 8, 0, 0, 0}, "20230301", "20221231", "20221230"},
        {{2025, 1, 15, 8, 0, 0, 0}, "20250115", "20241116", "20241115"},  // year boundary
        {{2024, 12, 31, 8, 0, 0, 0}, "20241231", "20241101", "20241031"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.todayDir);
        std::error_code ec;
        fs::remove_all(root, ec);
        makeOldDay(day(c.removed));
        makeOldDay(day(c.kept));
        makeOldDay(day("20000101"));
        now = c.today;
        log("first of the day");
        EXPECT_TRUE(waitUntilGone(day(c.removed)));
        EXPECT_TRUE(fs::exists(day(c.kept) / "tool.txt"));
        EXPECT_TRUE(fs::exists(day("20000101") / "tool.txt"));
        EXPECT_EQ(readFile(day(c.todayDir) / "tool.txt"), "08:00:00:000 first of the day\r\n");
    }
}

TEST_F(OperationLog, ExistingDayFileStartsNoRemovalEvenWhenRotated) {
    set(2024, 3, 1, 10, 0, 0, 0);
    const fs::path file = day("20240301") / "tool.txt";
    fs::create_directories(file.parent_path());
    for (std::uintmax_t size : {std::uintmax_t{0}, kLimit + 1}) {
        SCOPED_TRACE("day file size " + std::to_string(size));
        makeOldDay(day("20240101"));
        writeFile(file, "");
        fs::resize_file(file, size);
        log("x");
        set(2024, 3, 1, 10, now.minute + 1, 0, 0);
        // A started removal of a small directory ends within microseconds; give it ample time.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(fs::exists(day("20240101") / "sub" / "x"));
    }
    EXPECT_EQ(fs::file_size(day("20240301") / "tool_1001.txt"), kLimit + 1);
}

TEST_F(OperationLog, DayFileDeletedByHandIsRecreatedAndRemovalRepeated) {
    set(2024, 3, 1, 10, 0, 0, 0);
    makeOldDay(day("20240101"));
    log("one");
    ASSERT_TRUE(waitUntilGone(day("20240101")));

    makeOldDay(day("20240101"));  // e.g. restored from a backup
    fs::remove(day("20240301") / "tool.txt");
    set(2024, 3, 1, 11, 0, 0, 0);
    log("two");
    EXPECT_EQ(readFile(day("20240301") / "tool.txt"), "11:00:00:000 two\r\n");
    EXPECT_TRUE(waitUntilGone(day("20240101")));
}

TEST_F(OperationLog, RootWithSpacesRemovesThatDirectoryAndNothingElse) {
    // Split at its spaces the path would name "my", "logs" and "LOG/20240101" pieces.
    setRoot(tmp / "my logs" / "LOG");
    const std::vector<fs::path> bystanders = {
        tmp / "my",           tmp / "logs",     tmp / "my logs 2" / "LOG" / "20240101",
        day("20240101 copy"), day("20240101x"), day("2024010"),
    };
    for (const auto& p : bystanders) {
        makeOldDay(p);
    }
    makeOldDay(day("20240101"));
    set(2024, 3, 1);
    log("x");
    EXPECT_TRUE(waitUntilGone(day("20240101")));
    for (const auto& p : bystanders) {
        EXPECT_TRUE(fs::exists(p / "sub" / "x")) << p;
    }
    EXPECT_TRUE(fs::exists(day("20240301") / "tool.txt"));
}

TEST_F(OperationLog, UnwritableLocationLosesOnlyThatLine) {
    // Tests run as root, which ignores permission bits: block the paths with the wrong file types.
    const fs::path dayDir = day("20240609");

    writeFile(tmp / "LOG", "a file where the root should be");
    log("lost");
    EXPECT_EQ(readFile(tmp / "LOG"), "a file where the root should be");
    fs::remove(tmp / "LOG");

    fs::create_directories(root);
    writeFile(dayDir, "a file where the day directory should be");
    log("lost");
    EXPECT_EQ(readFile(dayDir), "a file where the day directory should be");
    fs::remove(dayDir);

    fs::create_directories(dayDir / "tool.txt");
    log("lost");
    EXPECT_TRUE(fs::is_directory(dayDir / "tool.txt"));
    fs::remove(dayDir / "tool.txt");

    log("kept");
    EXPECT_EQ(readFile(dayDir / "tool.txt"), "09:05:03:007 kept\r\n");
}

TEST_F(OperationLog, FullDiskLosesOnlyTheLinesThatDidNotFit) {
    FaultyFileSystem files;
    files.add({FaultyFileSystem::Step::Write, std::errc::no_space_on_device, 1, 2});
    for (const char* message : {"first", "lost", "lost too", "after"}) {
        WriteLog(
            "1", rootArg, "tool", message, 1, [this] { return now; }, files);
    }
    EXPECT_EQ(readFile(day("20240609") / "tool.txt"),
              "09:05:03:007 first\r\n09:05:03:007 after\r\n");
}

TEST_F(OperationLog, ReadOnlyPlacesLoseTheLineAndTheToolGoesOn) {
    // Root ignores permission bits: the refused writes run as "nobody".
    fs::permissions(tmp, fs::perms::all);
    const fs::path dayFile = day("20240609") / "tool.txt";
    struct Case {
        const char* name;
        fs::path readOnly;  // made 0555 (a folder) or 0444 (the day file)
    };
    for (const Case& c :
         {Case{"root", root}, Case{"day folder", day("20240609")}, Case{"day file", dayFile}}) {
        fs::remove_all(root);
        fs::create_directories(c.readOnly == dayFile ? dayFile.parent_path() : c.readOnly);
        if (c.readOnly == dayFile) {
            writeFile(dayFile, "");
            fs::permissions(day("20240609"), fs::perms::all);
        }
        ::chmod(c.readOnly.c_str(), c.readOnly == dayFile ? 0444 : 0555);
        const int outcome = runUnprivileged([&] {
            log("lost");
            log("lost too");
            return 0;  // still here: the tool goes on
        });
        EXPECT_EQ(outcome, 0) << c.name;
        EXPECT_TRUE(!fs::exists(dayFile) || readFile(dayFile).empty()) << c.name;
        ::chmod(c.readOnly.c_str(), c.readOnly == dayFile ? 0644 : 0755);
        log("kept");
        EXPECT_EQ(readFile(dayFile), "09:05:03:007 kept\r\n") << c.name;
    }
}

TEST_F(OperationLog, RemovalStillRunningWhenProgramEndsDoesNoHarm) {
    const fs::path old = day("20240101");
    for (int i = 0; i < 200; ++i) {
        makeOldDay(old / std::to_string(i));
    }
    set(2024, 3, 1);
    EXPECT_EXIT(
        {
            log("x");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(OperationLog, DefaultClockNamesTodaysDirectory) {
    const LocalDateTime before = oplog::systemClock();
    WriteLog("1", rootArg, "tool", "x", 1);
    const LocalDateTime after = oplog::systemClock();
    const auto name = [](const LocalDateTime& t) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
        return std::string(buf);
    };
    EXPECT_TRUE(fs::exists(day(name(before)) / "tool.txt") ||
                fs::exists(day(name(after)) / "tool.txt"));
}

TEST(SystemClock, GivesLocalDateAndTimeInRange) {
    const LocalDateTime t = oplog::systemClock();
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
    EXPECT_GE(t.hour, 0);
    EXPECT_LE(t.hour, 23);
    EXPECT_GE(t.minute, 0);
    EXPECT_LE(t.minute, 59);
    EXPECT_GE(t.second, 0);
    EXPECT_LE(t.second, 60);
    EXPECT_GE(t.millisecond, 0);
    EXPECT_LE(t.millisecond, 999);
}

}  // namespace
