// The PC/SC library's pure parts, without a daemon: settings, the UID order, the status
// word table, the transparent exchange's data objects and the known readers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pcsc_reader/known_readers.h"
#include "pcsc_reader/settings.h"
#include "pcsc_reader/status_words.h"
#include "pcsc_reader/transparent.h"
#include "pcsc_reader/uid_order.h"
#include "readers_common/hex.h"

namespace {

using namespace pcsc_reader;
using readers_common::Bytes;
using readers_common::parseHex;
using readers_common::toHex;

Bytes hex(const char* text) {
    return parseHex(text).value();
}

TEST(PcscSettingsFile, ValuesDefaultsAndRefusals) {
    const auto defaults = parseSettings("");
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->profile, Profile::kAuto);
    EXPECT_EQ(defaults->uidOrder, UidOrder::kAuto);
    EXPECT_EQ(defaults->addressing, Addressing::kBlock);
    EXPECT_EQ(defaults->readLe, 0x04);
    EXPECT_FALSE(defaults->trace);

    const auto all = parseSettings(
        "[Other]\nProfile=bogus\n[pcsc]\nprofile = Transparent\nAddressing=block-p1\n"
        "ReadLe=00\nUidOrder=MSB-first\nTrace=on\n");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->profile, Profile::kTransparent);
    EXPECT_EQ(all->addressing, Addressing::kBlockInP1);
    EXPECT_TRUE(all->addressingSet);
    EXPECT_EQ(all->readLe, 0x00);
    EXPECT_EQ(all->uidOrder, UidOrder::kMsbFirst);
    EXPECT_TRUE(all->trace);

    for (const char* bad :
         {"[PCSC]\nProfile=vendor\n", "[PCSC]\nAddressing=p1\n", "[PCSC]\nReadLe=4\n",
          "[PCSC]\nUidOrder=big-endian\n", "[PCSC]\nTrace=yes\n"}) {
        EXPECT_FALSE(parseSettings(bad)) << bad;
    }
}

// The library reads its files as the tool reads its own, so that both agree on where the
// settings are and which reader is meant; what it cannot read or does not know fails.
TEST(PcscSettingsFile, ReadAsTheToolReadsItsFiles) {
    struct Case {
        const char* what;
        std::string text;
        const char* reader;  // nullptr: refused
    };
    const Case cases[] = {
        {"byte order mark", "\xEF\xBB\xBF[PCSC]\nReader=Desk 2\n", "Desk 2"},
        {"comment after the section", "[PCSC] ; the desk reader\nReader=Desk 2\n", "Desk 2"},
        {"lone CR line ends", "[PCSC]\rReader=Desk 2\rProfile=storage\r", "Desk 2"},
        {"quoted value", "[PCSC]\nReader=\"Desk 2\"\n", "Desk 2"},
        {"a key twice: the first", "[PCSC]\nReader=Desk 2\nReader=Desk 1\n", "Desk 2"},
        {"misspelt key", "[PCSC]\nReader=Desk 2\nAdressing=byte\n", nullptr},
        {"bad value after a CR", "[PCSC]\rProfile=vendor\r", nullptr},
    };
    for (const Case& c : cases) {
        const auto settings = parseSettings(c.text);
        ASSERT_EQ(settings.has_value(), c.reader != nullptr) << c.what;
        if (settings) {
            EXPECT_EQ(settings->reader, c.reader) << c.what;
        }
    }
}

TEST(PcscSettingsFile, FoldersFromThePathsFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("pcsc-folders-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto write = [&](const std::string& text) {
        fs::remove_all(dir / kPathsFileName);
        std::ofstream(dir / kPathsFileName, std::ios::binary) << text;
    };
    auto folders = findFolders(dir);  // no paths file: beside the library
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->settings, dir);
    EXPECT_EQ(folders->trace, dir);
    write(
        "\xEF\xBB\xBF[PATHS] ; installed\r\nSettings=\"/etc/cw/currentwriter.ini\"\r\n"
        "Station=../station\r\nSettings=/elsewhere/x.ini\r\n");
    folders = findFolders(dir);
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->settings, fs::path("/etc/cw"));
    EXPECT_EQ(folders->trace, dir / "../station");
    // There but unreadable: the folders are unknown, never the library's own by default.
    fs::remove_all(dir / kPathsFileName);
    fs::create_directories(dir / kPathsFileName);
    EXPECT_FALSE(findFolders(dir));
    fs::create_directories(dir / "etc" / kSettingsFileName);
    const LoadedSettings loaded = loadSettings(dir / "etc");
    EXPECT_FALSE(loaded.settings);
    EXPECT_TRUE(loaded.unreadable);
    fs::remove_all(dir);
}

TEST(PcscSettingsFile, TraceSwitchKeepsTheOtherLines) {
    EXPECT_EQ(withSetting("", "Trace", "on"), "[PCSC]\nTrace=on\n");
    EXPECT_EQ(withSetting("; mine\r\n[PCSC]\r\nReader=X\r\ntrace = on\r\n[Other]\r\nA=1\r\n",
                          "Trace", "off"),
              "; mine\r\n[PCSC]\r\nReader=X\r\nTrace=off\r\n[Other]\r\nA=1\r\n");
    EXPECT_EQ(withSetting("[PCSC]\nReader=X\n[Other]\nTrace=on\n", "Trace", "on"),
              "[PCSC]\nReader=X\nTrace=on\n[Other]\nTrace=on\n");
    EXPECT_EQ(withSetting("[Other]\nA=1\n", "Trace", "on"), "[Other]\nA=1\n\n[PCSC]\nTrace=on\n");
}

TEST(PcscUidOrder, FromWhereE0Stands) {
    struct Case {
        const char* fromReader;
        UidOrder setting;
        std::optional<UidOrder> learnt;
        const char* onAir;  // empty: refused
        const char* problemPart;
    };
    const Case cases[] = {
        {"78563412000104E0", UidOrder::kAuto, {}, "78563412000104E0", ""},
        {"E004010012345678", UidOrder::kAuto, {}, "78563412000104E0", ""},
        {"0104E00012345678", UidOrder::kAuto, {}, "", "0104E00012345678 has E0 at neither end"},
        {"E0040100123456E0", UidOrder::kAuto, {}, "", "both ends"},
        {"E0040100123456E0", UidOrder::kAuto, UidOrder::kMsbFirst, "E0563412000104E0", ""},
        {"78563412000104E0", UidOrder::kLsbFirst, {}, "78563412000104E0", ""},
        {"E004010012345678", UidOrder::kLsbFirst, {}, "", "contradicts UidOrder=lsb-first"},
        {"E004010012345678", UidOrder::kMsbFirst, {}, "78563412000104E0", ""},
        {"78563412000104E0", UidOrder::kMsbFirst, {}, "", "contradicts UidOrder=msb-first"},
        {"78563412000104", UidOrder::kAuto, {}, "", "not an 8-byte UID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fromReader);
        const UidReading reading = readUid(hex(c.fromReader), c.setting, c.learnt);
        if (*c.onAir == '\0') {
            EXPECT_FALSE(reading.onAir);
            EXPECT_NE(reading.problem.find(c.problemPart), std::string::npos) << reading.problem;
        } else {
            ASSERT_TRUE(reading.onAir) << reading.problem;
            EXPECT_EQ(toHex(*reading.onAir), c.onAir);
            EXPECT_NE(reading.order, UidOrder::kAuto);
        }
    }
}

TEST(PcscStatusWords, OneTableForBothRoutes) {
    using Kind = StatusVerdict::Kind;
    struct Case {
        std::uint16_t word;
        Route route;
        bool write;
        Kind kind;
        std::uint8_t code;
    };
    const Case cases[] = {
        {0x9000, Route::kStorage, true, Kind::kDone, 0},
        {0x6A82, Route::kStorage, false, Kind::kTagError, 0x10},
        {0x6282, Route::kTransparent, false, Kind::kTagError, 0x10},
        {0x6400, Route::kStorage, true, Kind::kTagError, 0x13},
        {0x6400, Route::kStorage, false, Kind::kTagError, 0x0F},
        {0x6300, Route::kTransparent, true, Kind::kTagError, 0x13},
        {0x6581, Route::kStorage, true, Kind::kTagError, 0x13},
        {0x6401, Route::kStorage, true, Kind::kTagError, 0x0F},
        {0x6401, Route::kTransparent, false, Kind::kTagSilent, 0},
        {0x6C00, Route::kStorage, false, Kind::kRetryWithLe, 0},
        {0x6C04, Route::kStorage, false, Kind::kRetryWithLe, 0},
        {0x6C04, Route::kTransparent, false, Kind::kTagError, 0x0F},
        {0x6A81, Route::kStorage, true, Kind::kTagError, 0x0F},
        {0x6B00, Route::kStorage, false, Kind::kTagError, 0x0F},
        {0x1234, Route::kTransparent, true, Kind::kTagError, 0x0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << " write " << c.write);
        const StatusVerdict verdict = judgeStatus(c.word, c.route, c.write);
        EXPECT_EQ(verdict.kind, c.kind);
        EXPECT_EQ(verdict.errorCode, c.code);
    }
    EXPECT_EQ(statusTable().back().mask, 0) << "the last row takes any other word";
}

TEST(PcscTransparent, CommandsAndAnswers) {
    EXPECT_EQ(toHex(transparent::startSession()),
              "FFC20000028100"
              "00");
    EXPECT_EQ(toHex(transparent::endSession()),
              "FFC20000028200"
              "00");
    EXPECT_EQ(toHex(transparent::switchToIso15693()), "FFC20002048F02020300");
    EXPECT_EQ(toHex(transparent::exchange(hex("022000"), std::nullopt)), "FFC2000105950302200000");
    EXPECT_EQ(toHex(transparent::exchange(hex("0221000A0B0C0D"), 50000)),
              "FFC20001105F460450C30000950702210"
              "00A0B0C0D00");
    const Bytes longFrame(200, 0xAB);
    const Bytes longApdu = transparent::exchange(longFrame, std::nullopt);
    EXPECT_EQ(toHex(Bytes(longApdu.begin() + 5, longApdu.begin() + 8)), "9581C8");

    EXPECT_TRUE(transparent::programsMemory(hex("0221000A0B0C0D")));
    EXPECT_TRUE(transparent::programsMemory(hex("222278563412000104E003")));
    EXPECT_FALSE(transparent::programsMemory(hex("022000")));
    EXPECT_FALSE(transparent::programsMemory(hex("260100")));

    const auto read =
        transparent::parseAnswer(hex("C0030090009201009602000097050000000000"), 0x9000);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, 0x9000);
    EXPECT_EQ(toHex(read->tagBytes.value()), "0000000000");
    const auto silent = transparent::parseAnswer(hex("C003006401"), 0x6401);
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->status, 0x6401);
    EXPECT_FALSE(silent->tagBytes);
    // The status object's failure counts even under 90 00, and the other way round.
    EXPECT_EQ(transparent::parseAnswer(hex("C003016A81"), 0x9000)->status, 0x6A81);
    EXPECT_EQ(transparent::parseAnswer(hex("C003009000"), 0x6300)->status, 0x6300);
    EXPECT_EQ(transparent::parseAnswer(hex("5F46020000"), 0x9000)->status, 0x9000);
    for (const char* broken : {"C0", "C00300", "9705AABB", "C0049000AA00", "5F"}) {
        EXPECT_FALSE(transparent::parseAnswer(hex(broken), 0x9000)) << broken;
    }
    // A session is open only when the status object says so: a reader that answers any FF
    // class APDU with a bare 90 00 would otherwise be driven through frames it never sends.
    EXPECT_TRUE(transparent::sessionOpened(transparent::parseAnswer(hex("C003009000"), 0x9000)));
    EXPECT_FALSE(transparent::sessionOpened(transparent::parseAnswer({}, 0x9000)));
    EXPECT_FALSE(transparent::sessionOpened(transparent::parseAnswer(hex("C003016A81"), 0x9000)));
}

TEST(PcscKnownReaders, RowsByNamePart) {
    using Handling = KnownReader::Handling;
    struct Case {
        const char* name;
        std::optional<Handling> handling;
    };
    const Case cases[] = {
        {"ACS ACR122U PICC Interface 00 00", Handling::kCannotReadIso15693},
        {"ACS ACR1252 Dual Reader [ACR1252 Dual Reader PICC] 00 00", Handling::kCannotReadIso15693},
        {"ACS ACR1552U-M1 PICC 00 00", Handling::kTransparent},
        {"HID Global OMNIKEY 5022 Smart Card Reader 00 00", Handling::kStorage},
        {"HID Global OMNIKEY 5422CL Smartcard Reader 00 00", Handling::kStorage},
        {"SpringCard Prox'N'Roll PC/SC (00000000) 00 00", Handling::kStorage},
        {"Virtual PCD 00 00", std::nullopt},
        {"HID Global OMNIKEY 5427 CK 00 00", std::nullopt},
    };
    for (const Case& c : cases) {
        const KnownReader* row = findKnownReader(c.name);
        ASSERT_EQ(row != nullptr, c.handling.has_value()) << c.name;
        if (row != nullptr) {
            EXPECT_EQ(row->handling, *c.handling) << c.name;
        }
    }
    EXPECT_EQ(findKnownReader("ubisys 13.56MHz RFID (0001) 00 00")->addressing, Addressing::kByte);
    EXPECT_NE(std::string(findKnownReader("ACS ACR122U")->why).find("PN532"), std::string::npos);
}

}  // namespace
