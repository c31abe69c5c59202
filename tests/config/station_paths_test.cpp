#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/station_paths.h"

namespace {

namespace fs = std::filesystem;

// A program folder, with or without the package's paths file.
class StationPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) /
                  ("station_paths_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    void writePathsFile(const std::string& text) const {
        std::ofstream(folder_ / config::kPathsFileName, std::ios::binary) << text;
    }
    config::StationPaths read() const {
        return config::readStationPaths(program(), program() + "/currentwriter.ini");
    }
    std::string program() const { return folder_.string(); }

    fs::path folder_;
};

TEST_F(StationPathsTest, WithoutAPathsFileEverythingStaysInTheProgramFolder) {
    const config::StationPaths paths = read();
    EXPECT_EQ(paths.settingsFile, program() + "/currentwriter.ini");
    EXPECT_EQ(paths.stationDirectory, program());
    EXPECT_EQ(paths.logoDirectory, program());
    // The memory file keeps its working-directory meaning.
    EXPECT_EQ(paths.memoryFile("DefaultModuleFile.TXT"), "DefaultModuleFile.TXT");
    EXPECT_EQ(paths.memoryFile("sub/memory.txt"), "sub/memory.txt");
}

TEST_F(StationPathsTest, ThePackagesPathsFileMovesSettingsAndStationData) {
    writePathsFile(
        "; installed by the package\r\n[PATHS]\r\nSettings=/etc/cw/currentwriter.ini\r\n"
        "Station=/var/lib/cw\r\n");
    const config::StationPaths paths = read();
    EXPECT_EQ(paths.settingsFile, "/etc/cw/currentwriter.ini");
    EXPECT_EQ(paths.stationDirectory, "/var/lib/cw");
    EXPECT_EQ(paths.logoDirectory, "/etc/cw");
    EXPECT_EQ(paths.memoryFile("DefaultModuleFile.TXT"), "/var/lib/cw/DefaultModuleFile.TXT");
    EXPECT_EQ(paths.memoryFile("/home/op/memory.txt"), "/home/op/memory.txt");
    EXPECT_EQ(paths.memoryFile(""), "");
}

TEST_F(StationPathsTest, PartialOrOddPathsFilesFallBackKeyByKey) {
    struct Case {
        const char* name;
        const char* text;
        std::string settings;  // "@" stands for the program folder
        std::string station;
        std::string memory;  // where DefaultModuleFile.TXT is opened
    };
    const Case cases[] = {
        {"empty file", "", "@/currentwriter.ini", "@", "DefaultModuleFile.TXT"},
        {"other section", "[OTHER]\nStation=/var/x\n", "@/currentwriter.ini", "@",
         "DefaultModuleFile.TXT"},
        {"settings only", "[PATHS]\nSettings=/etc/x.ini\n", "/etc/x.ini", "@",
         "DefaultModuleFile.TXT"},
        {"station only", "[PATHS]\nStation=/var/x\n", "@/currentwriter.ini", "/var/x",
         "/var/x/DefaultModuleFile.TXT"},
        {"empty values", "[PATHS]\nSettings=\nStation=\n", "@/currentwriter.ini", "@",
         "DefaultModuleFile.TXT"},
        {"relative values, any case", "[paths]\nsettings = etc/a.ini\nSTATION='data'\n",
         "@/etc/a.ini", "@/data", "@/data/DefaultModuleFile.TXT"},
    };
    const auto resolved = [this](std::string path) {
        if (!path.empty() && path[0] == '@') {
            path.replace(0, 1, program());
        }
        return path;
    };
    for (const Case& c : cases) {
        writePathsFile(c.text);
        const config::StationPaths paths = read();
        EXPECT_EQ(paths.settingsFile, resolved(c.settings)) << c.name;
        EXPECT_EQ(paths.stationDirectory, resolved(c.station)) << c.name;
        EXPECT_EQ(paths.memoryFile("DefaultModuleFile.TXT"), resolved(c.memory)) << c.name;
    }
}

}  // namespace
