#include <gtest/gtest.h>

#include <string>

#include "config/reader_library.h"
#include "platform/files.h"

namespace {

struct Case {
    const char* name;
    const char* settings;
    std::string expected;  // "@DIR" stands for the program folder and its separator
};

std::string resolved(std::string expected) {
    const std::string marker = "@DIR";
    if (expected.rfind(marker, 0) == 0) {
        expected.replace(0, marker.size(), std::string("/opt/cw") + platform::kPathSeparator);
    }
    return expected;
}

TEST(ReaderLibraryPath, ChosenFromTheSettingAsBothProgramsLoadIt) {
    const Case cases[] = {
        {"no SYSTEM section", "[OTHER]\nReaderLibrary=x.so\n", "BARE.dll"},
        {"no key", "[SYSTEM]\nDebug=1\n", "BARE.dll"},
        {"empty value", "[SYSTEM]\nReaderLibrary=\n", "BARE.dll"},
        {"blank value", "[SYSTEM]\nReaderLibrary=   \n", "BARE.dll"},
        {"quoted empty value", "[SYSTEM]\nReaderLibrary=\"\"\n", "BARE.dll"},
        {"bare file name", "[SYSTEM]\nReaderLibrary=libsim.so\n", "@DIRlibsim.so"},
        {"relative path", "[SYSTEM]\nReaderLibrary=readers/libsim.so\n", "@DIRreaders/libsim.so"},
        {"parent folder", "[SYSTEM]\nReaderLibrary=../lib/libsim.so\n", "@DIR../lib/libsim.so"},
        {"absolute path", "[SYSTEM]\nReaderLibrary=/usr/lib/libsim.so\n", "/usr/lib/libsim.so"},
        {"names in any case, quotes dropped", "[system]\nreaderlibrary = 'readers/a b.so' \n",
         "@DIRreaders/a b.so"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            config::readerLibraryPath(config::IniFile::fromText(c.settings), "/opt/cw", "BARE.dll"),
            resolved(c.expected))
            << c.name;
    }
}

TEST(ReaderLibraryPath, WithoutASettingTheVendorNameIsLeftToTheBinding) {
    EXPECT_EQ(config::readerLibraryPath(config::IniFile::fromText(""), "/opt/cw"), "CR95HF.dll");
}

}  // namespace
