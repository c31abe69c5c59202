// Files written on request: what a name reaches is written, and the name's kind is kept.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class NamedFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cw-named-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// A link (relative, through another link, or to a file not there yet) leads to the file that
// is written; every link stays a link.
TEST_F(NamedFile, ALinkIsFollowedToItsTarget) {
    fs::create_directory(dir_ / "exports");
    std::ofstream(dir_ / "exports/day.csv") << "earlier";
    fs::create_symlink("exports/day.csv", dir_ / "latest.csv");
    fs::create_symlink("latest.csv", dir_ / "newest.csv");
    fs::create_symlink(dir_ / "exports/new.csv", dir_ / "dangling.csv");
    platform::writeNamedFile(at("newest.csv"), "rows");
    platform::writeNamedFile(at("dangling.csv"), "more");
    EXPECT_EQ(readFile(dir_ / "exports/day.csv"), "rows");
    EXPECT_EQ(readFile(dir_ / "exports/new.csv"), "more");
    for (const char* link : {"latest.csv", "newest.csv", "dangling.csv"}) {
        EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
    }
    // Only the target's folder holds the temporary file, and none is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "exports"), {}), 2);

    fs::create_symlink("loop-b", dir_ / "loop-a");
    fs::create_symlink("loop-a", dir_ / "loop-b");
    EXPECT_THROW(platform::writeNamedFile(at("loop-a"), "x"), std::runtime_error);
    fs::create_directory(dir_ / "folder");
    EXPECT_THROW(platform::writeNamedFile(at("folder"), "x"), std::runtime_error);
}

// A pipe is written as it is, not replaced by a regular file.
TEST_F(NamedFile, APipeIsWrittenDirectly) {
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    std::future<std::string> read =
        std::async(std::launch::async, [this] { return readFile(dir_ / "pipe"); });
    platform::writeNamedFile(at("pipe"), "through the pipe");
    EXPECT_EQ(read.get(), "through the pipe");
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));

    // A link only the system can follow: /dev/stdout is /proc/self/fd/1, "pipe:[N]" for a pipe.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    platform::writeNamedFile("/proc/self/fd/" + std::to_string(ends[1]), "to standard output");
    ::close(ends[1]);
    char got[64] = {};
    EXPECT_EQ(::read(ends[0], got, sizeof got), 18);
    EXPECT_EQ(std::string(got), "to standard output");
    ::close(ends[0]);
}

// A kept file is found under any name that reaches it, a dangling link to one not there yet too.
TEST_F(NamedFile, AKeptFileIsFoundUnderEveryName) {
    std::ofstream(dir_ / "records.db") << "rows";
    fs::create_hard_link(dir_ / "records.db", dir_ / "hard.pdf");
    fs::create_symlink(dir_ / "records-pending.db", dir_ / "later.pdf");
    const std::vector<platform::KeptFile> kept = {{"the store", at("records.db")},
                                                  {"the buffer", at("records-pending.db")}};
    const platform::KeptFile* hard = platform::keptFileNamed(at("hard.pdf"), kept);
    const platform::KeptFile* later = platform::keptFileNamed(at("later.pdf"), kept);
    ASSERT_TRUE(hard && later);
    EXPECT_EQ(hard->what, "the store");
    EXPECT_EQ(later->what, "the buffer");
    EXPECT_EQ(platform::keptFileNamed(at("records.db.pdf"), kept), nullptr);
}

// Another file renamed over a name, or the name removed, is another identity, or none.
TEST_F(NamedFile, AReplacedOrRemovedFileHasAnotherIdentity) {
    std::ofstream(dir_ / "records.db") << "rows";
    const auto opened = platform::fileIdentity(at("records.db"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(platform::fileIdentity(at("./records.db")), opened);
    std::ofstream(dir_ / "other") << "pdf";
    fs::rename(dir_ / "other", dir_ / "records.db");
    EXPECT_NE(platform::fileIdentity(at("records.db")), opened);
    fs::remove(dir_ / "records.db");
    EXPECT_FALSE(platform::fileIdentity(at("records.db")));
}

}  // namespace
