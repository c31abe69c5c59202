#include <gtest/gtest.h>

#include "cr95hf_sim/scenario.h"
#include "cr95hf_sim/tag_memory.h"
#include "readers_common/crc.h"
#include "readers_common/hex.h"

namespace {

std::uint16_t crcOf(const char* hex) {
    return readers_common::crc13239(*readers_common::parseHex(hex));
}

// Sent low byte first: CRC bytes 3A 48 are the value 0x483A.
TEST(Crc13239, KnownVectors) {
    EXPECT_EQ(crcOf("000A0B0C0D"), 0x483A);
    EXPECT_EQ(crcOf("00"), 0xF078);
    EXPECT_EQ(crcOf("01020304"), 0x3991);
}

// The control program writes what the library reads back.
TEST(Scenario, FormatThenParseKeepsEverySetting) {
    sim::Scenario written;
    written.plugged = false;
    written.tagPresent = false;
    written.writeFault = sim::WriteFault::kErrorCode;
    written.writeErrorCode = 0x13;
    written.crcError = true;
    written.collision = true;
    written.failingEntryPoints = {"CR95HFDll_Echo", "CR95HFDLL_USBconnect"};
    written.delayMs = 25;
    written.blockSize = 8;
    written.blockCount = 64;
    written.uid = {0xE0, 0x07, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};

    const sim::Scenario read = sim::parseScenario(sim::formatScenario(written));
    EXPECT_EQ(sim::formatScenario(read), sim::formatScenario(written));
    EXPECT_EQ(read.failingEntryPoints, written.failingEntryPoints);
    EXPECT_EQ(read.uid, written.uid);
    EXPECT_EQ(read.writeErrorCode, 0x13);
}

TEST(Scenario, RefusesValuesOutOfRange) {
    sim::Scenario scenario;
    EXPECT_FALSE(sim::applySetting(scenario, "block_size", "6"));
    EXPECT_FALSE(sim::applySetting(scenario, "block_count", "0"));
    EXPECT_FALSE(sim::applySetting(scenario, "block_count", "257"));
    EXPECT_FALSE(sim::applySetting(scenario, "delay_ms", "-1"));
    EXPECT_FALSE(sim::applySetting(scenario, "uid", "E0040100123456"));
    EXPECT_FALSE(sim::applySetting(scenario, "fail", "CR95HFDLL_Echo"));
    EXPECT_FALSE(sim::applySetting(scenario, "colour", "red"));
    EXPECT_EQ(sim::formatScenario(scenario), sim::formatScenario(sim::Scenario{}));
}

TEST(TagMemory, FormatThenParseKeepsDataAndLocks) {
    sim::TagMemory memory;
    memory.setData(0, *readers_common::parseHex("0A0B0C0D"));
    memory.setLocked(7, true);
    const auto read = sim::TagMemory::parse(memory.format() + "garbage line\n99999999 00\n");
    EXPECT_EQ(readers_common::toHex(read.data(0, 4)), "0A0B0C0D");
    EXPECT_EQ(readers_common::toHex(read.data(0, 8)), "0A0B0C0D00000000");
    EXPECT_TRUE(read.locked(7));
    EXPECT_FALSE(read.locked(0));
    EXPECT_EQ(readers_common::toHex(read.data(7, 4)), "00000000");
}

}  // namespace
