#include <gtest/gtest.h>

#include "config/production_settings.h"

using config::IniFile;
using config::readProductionSettings;

TEST(ProductionSettings, NoSectionMeansTheOriginalStation) {
    const auto p =
        readProductionSettings(IniFile::fromText("[SYSTEM]\nDebug=1\n[PRODUCTION]\n"), "host1");
    EXPECT_FALSE(p.enabled);
    EXPECT_FALSE(p.learnsUid());
    EXPECT_EQ(p.station, "host1");
}

TEST(ProductionSettings, DefaultsForEveryMissingKey) {
    const auto p = readProductionSettings(IniFile::fromText("[PRODUCTION]\nVerify=1\n"), "host1");
    EXPECT_TRUE(p.enabled);
    EXPECT_TRUE(p.verify);
    EXPECT_FALSE(p.autoStart);
    EXPECT_FALSE(p.duplicateGuard);
    EXPECT_EQ(p.pollIntervalMs, 200);
    EXPECT_EQ(p.records, "");
    EXPECT_EQ(p.station, "host1");
    EXPECT_TRUE(p.learnsUid()) << "the verify reads back the tag that was written";
}

TEST(ProductionSettings, ReadsEveryKey) {
    const auto p = readProductionSettings(
        IniFile::fromText("[production]\nverify=0\nAutoStart=1\nPollInterval=75\n"
                          "Records=rec/devices.db\nDuplicateGuard=1\nStation=Line 3\n"),
        "host1");
    EXPECT_FALSE(p.verify);
    EXPECT_TRUE(p.autoStart);
    EXPECT_TRUE(p.duplicateGuard);
    EXPECT_EQ(p.pollIntervalMs, 75);
    EXPECT_EQ(p.records, "rec/devices.db");
    EXPECT_EQ(p.station, "Line 3");
    EXPECT_EQ(config::recordsPath("/opt/cw", p.records), "/opt/cw/rec/devices.db");
    EXPECT_EQ(config::recordsPath("/opt/cw", "/var/db/r.db"), "/var/db/r.db");
    EXPECT_EQ(config::recordsPath("/opt/cw", ""), "");
}

TEST(ProductionSettings, PollIntervalStaysWithinItsBounds) {
    const std::pair<const char*, int> cases[] = {{"49", 50},     {"50", 50}, {"5000", 5000},
                                                 {"5001", 5000}, {"-3", 50}, {"0x100", 256},
                                                 {"fast", 200},  {"", 200},  {"99999999999", 200}};
    for (const auto& [text, expected] : cases) {
        const auto p = readProductionSettings(
            IniFile::fromText(std::string("[PRODUCTION]\nPollInterval=") + text + "\n"), "h");
        EXPECT_EQ(p.pollIntervalMs, expected) << text;
    }
}
