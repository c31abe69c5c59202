#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/session.h"

namespace fs = std::filesystem;

namespace {

// Each case in a temporary folder of its own, as TMPDIR.
class RuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/cw-session-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        temporary = pattern;
        ::setenv("TMPDIR", temporary.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        expected = temporary + "/currentwriter-runtime-" + std::to_string(::getuid());
    }
    void TearDown() override {
        fs::remove_all(temporary);
        ::unsetenv("TMPDIR");
    }
    static std::string runtime() {
        const char* value = std::getenv("XDG_RUNTIME_DIR");
        return value != nullptr ? value : "";
    }

    std::string temporary;
    std::string expected;
};

}  // namespace

TEST_F(RuntimeFolder, PrivateFolderNamedWhenNoneIsSet) {
    platform::provideRuntimeFolder();
    EXPECT_EQ(runtime(), expected);
    struct stat made {};
    ASSERT_EQ(::lstat(expected.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    // Taken again by the next start.
    ::unsetenv("XDG_RUNTIME_DIR");
    platform::provideRuntimeFolder();
    EXPECT_EQ(runtime(), expected);
}

TEST_F(RuntimeFolder, FolderOthersMayEnterOrALinkIsNeverTaken) {
    fs::create_directory(expected);
    fs::permissions(expected, fs::perms::all);
    platform::provideRuntimeFolder();
    EXPECT_EQ(runtime(), "");
    fs::remove(expected);
    fs::create_directory(temporary + "/elsewhere");
    fs::permissions(temporary + "/elsewhere", fs::perms::owner_all);
    fs::create_directory_symlink(temporary + "/elsewhere", expected);
    platform::provideRuntimeFolder();
    EXPECT_EQ(runtime(), "");
}

TEST_F(RuntimeFolder, ASetFolderIsKept) {
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    platform::provideRuntimeFolder();
    EXPECT_EQ(runtime(), "/run/user/1000");
    EXPECT_FALSE(fs::exists(expected));
}
