#include <gtest/gtest.h>

#include <fstream>

#include "config/ini_file.h"

using config::IniFile;

namespace {

struct TextCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    std::string expected;
};

class IniText : public ::testing::TestWithParam<TextCase> {};

}  // namespace

TEST_P(IniText, ReadsValues) {
    const TextCase& c = GetParam();
    EXPECT_EQ(IniFile::fromText(c.content).readString(c.section, c.key, "DEF"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, IniText,
    ::testing::Values(
        TextCase{"namesIgnoreCase", "[system]\ncaption=Tool\n", "SYSTEM", "Caption", "Tool"},
        TextCase{"blanksAroundNamesAndValues", "[ SYSTEM ]\n  Caption \t=  Two words \t\n",
                 "SYSTEM", "Caption", "Two words"},
        TextCase{"doubleQuotes", "[S]\nK=\" padded \"\n", "S", "K", " padded "},
        TextCase{"singleQuotes", "[S]\nK='x'\n", "S", "K", "x"},
        TextCase{"unpairedQuotesStay", "[S]\nK=\"x'\n", "S", "K", "\"x'"},
        TextCase{"valueAfterFirstEquals", "[S]\nK=a=b\n", "S", "K", "a=b"},
        TextCase{"emptyValue", "[S]\nK=\n", "S", "K", ""},
        TextCase{"longValueCut", "[S]\nK=" + std::string(3000, 'v') + "\n", "S", "K",
                 std::string(2047, 'v')},
        TextCase{"missingKey", "[S]\nK=1\n", "S", "Other", "DEF"},
        TextCase{"missingSection", "[S]\nK=1\n", "T", "K", "DEF"},
        TextCase{"emptySectionName", "[]\nK=1\n", "", "K", "DEF"},
        TextCase{"emptyKeyName", "[S]\n=1\n", "S", "", "DEF"},
        TextCase{"crlfLineEnds", "[S]\r\nK=v\r\n", "S", "K", "v"},
        TextCase{"byteOrderMarkSkipped", "\xEF\xBB\xBF[S]\nK=v\n", "S", "K", "v"},
        TextCase{"semicolonLineIsComment", "[S]\n;K=c\nK=v\n", "S", "K", "v"},
        TextCase{"hashLineIsAKeyLine", "[S]\n#K=v\n", "S", "#K", "v"},
        TextCase{"lineWithoutEqualsIgnored", "[S]\nK\nK=v\n", "S", "K", "v"},
        TextCase{"repeatedKeyFirstWins", "[S]\nK=first\nK=second\n", "S", "K", "first"},
        TextCase{"repeatedSectionFirstWins", "[S]\nK=first\n[S]\nK=second\nL=later\n", "S", "L",
                 "DEF"},
        TextCase{"keysBeforeAnySectionIgnored", "K=v\n[S]\n", "S", "K", "DEF"},
        TextCase{"bracketInAValueStartsNoSection", "[S]\nK=[T]\nL=v\n[T]\nL=t\n", "S", "L", "v"},
        TextCase{"indentedSectionLine", "[S]\nK=s\n \t[T]\nK=t\n", "T", "K", "t"},
        TextCase{"loneCrLineEnds", "[S]\rK=s\r[T]\rK=t\r", "T", "K", "t"},
        TextCase{"lastSectionRunsToTheEnd", "[S]\nK=s\n[T]\nK=t", "T", "K", "t"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniKeys, ListsEveryNameInFileOrderOnce) {
    const IniFile file = IniFile::fromText("[Model]\nb=1\na=2\n;c=3\nB=4\nc = 5\n[Other]\nz=1\n");
    EXPECT_EQ(file.readKeyNames("model"), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(file.readKeyNames("Missing").empty());
    EXPECT_TRUE(file.readKeyNames("").empty());
}

TEST(IniKeys, ManyLongNamesAreAllListedWhole) {
    // More than the 16384 bytes the original key buffer held.
    std::string text = "[SelectModule]\n";
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) {
        names.push_back("Model_" + std::to_string(i) + std::string(40, 'x'));
        text += names.back() + "=1\n";
    }
    EXPECT_EQ(IniFile::fromText(text).readKeyNames("SelectModule"), names);
}

namespace {

struct IntCase {
    const char* value;  // nullptr: no key at all
    std::int32_t expected;
};

class IniInteger : public ::testing::TestWithParam<IntCase> {};

}  // namespace

TEST_P(IniInteger, ConvertsOrGivesTheDefault) {
    const IntCase& c = GetParam();
    const std::string text =
        c.value ? std::string("[PRINT]\nPage_Width=") + c.value + "\n" : "[PRINT]\n";
    EXPECT_EQ(IniFile::fromText(text).readInteger("PRINT", "Page_Width", 70), c.expected)
        << (c.value ? c.value : "(missing)");
}

INSTANTIATE_TEST_SUITE_P(
    Conversion, IniInteger,
    ::testing::Values(IntCase{"80", 80}, IntCase{"0x46", 70}, IntCase{"0X50", 80},
                      IntCase{"$46", 70}, IntCase{"-$10", -16}, IntCase{"-3", -3}, IntCase{"+7", 7},
                      IntCase{" 12", 12}, IntCase{"70mm", 70}, IntCase{"1.5", 70}, IntCase{"", 70},
                      IntCase{nullptr, 70}, IntCase{"abc", 70}, IntCase{"0x", 70},
                      IntCase{"0xZZ", 70}, IntCase{"$", 70}, IntCase{"-", 70},
                      IntCase{"2147483647", 2147483647}, IntCase{"-2147483648", -2147483647 - 1},
                      IntCase{"2147483648", 70}, IntCase{"4294967296", 70},
                      IntCase{"0xFFFFFFFF", -1}, IntCase{"0x100000000", 70},
                      IntCase{"\"0x46\"", 70}));

TEST(IniFileOnDisk, IsReadWhenOpenedAndAMissingFileGivesDefaults) {
    const std::string path = ::testing::TempDir() + "ini_file_test.ini";
    std::ofstream(path) << "[SYSTEM]\nCaption=Before\n";
    const IniFile opened(path);
    std::ofstream(path) << "[SYSTEM]\nCaption=After\n";
    EXPECT_EQ(opened.readString("SYSTEM", "Caption", ""), "Before");
    EXPECT_EQ(IniFile(path).readString("SYSTEM", "Caption", ""), "After");
    EXPECT_EQ(IniFile(path + ".missing").readString("SYSTEM", "Caption", "Caption not found"),
              "Caption not found");
}
