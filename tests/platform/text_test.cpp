#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

using platform::shownText;

namespace {

struct Shown {
    const char* name;
    std::string bytes;
    std::string shown;  // UTF-8
};

class ShownText : public ::testing::TestWithParam<Shown> {};

}  // namespace

TEST_P(ShownText, ValidUtf8StaysOtherwiseWindows1252) {
    EXPECT_EQ(shownText(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShownText,
    ::testing::Values(
        Shown{"ascii", "350mA", "350mA"}, Shown{"empty", "", ""},
        Shown{"utf8", "Gr\xC3\xB6\xC3\x9F\x65", "Gr\xC3\xB6\xC3\x9F\x65"},
        Shown{"utf8FourBytes", "\xF0\x9F\x94\x8B", "\xF0\x9F\x94\x8B"},
        Shown{"cp1252Umlauts", "\x47\x72\xF6\xDF\x65", "Gr\xC3\xB6\xC3\x9F\x65"},
        Shown{"cp1252Micro", "350\xB5\x41", "350\xC2\xB5\x41"},
        // 0x80-0x9F differ from Latin-1; the five unassigned bytes stay C1 controls.
        Shown{"cp1252High", "\x80\x8A\x99\x9F", "\xE2\x82\xAC\xC5\xA0\xE2\x84\xA2\xC5\xB8"},
        Shown{"cp1252Unassigned", "\x81\x8D\x8F\x90\x9D",
              "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        // Bytes that are not UTF-8 as a whole: every byte is decoded on its own.
        Shown{"mixedUtf8AndCp1252", "\xC3\xB6\xF6", "\xC3\x83\xC2\xB6\xC3\xB6"},
        Shown{"overlong", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        Shown{"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        Shown{"beyondU10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
        Shown{"truncatedSequence", "A\xE2\x82", "A\xC3\xA2\xE2\x80\x9A"},
        Shown{"ff", "\xFF", "\xC3\xBF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShownText, EveryByteGivesOneCharacterAndValidUtf8) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string shown = shownText(all);
    EXPECT_TRUE(platform::isValidUtf8(shown));
    std::size_t characters = 0;
    for (const char c : shown)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(characters, all.size());
}
