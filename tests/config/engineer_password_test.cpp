#include <gtest/gtest.h>

#include "config/engineer_password.h"

namespace {

TEST(EngineerPassword, HashesWithASaltAndChecksIt) {
    const std::string stored = config::hashPassword("line engineer", 1000);
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$1000$", 0), 0u) << stored;
    EXPECT_EQ(stored.find("line engineer"), std::string::npos);
    EXPECT_NE(config::hashPassword("line engineer", 1000), stored);  // a new salt each time
    EXPECT_TRUE(config::passwordMatches("line engineer", stored));
    for (const char* wrong : {"", "line enginee", "line engineer ", "Line engineer"}) {
        EXPECT_FALSE(config::passwordMatches(wrong, stored)) << wrong;
    }
}

TEST(EngineerPassword, KnownVector) {
    // RFC 7914's PBKDF2-HMAC-SHA-256 vector: P="passwd", S="salt", c=1, dkLen=64 (the first 32
    // bytes, in base64).
    EXPECT_TRUE(config::passwordMatches(
        "passwd", "pbkdf2-sha256$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw="));
}

TEST(EngineerPassword, ASettingThatIsNoHashRefusesEverySignIn) {
    for (const char* bad : {"secret", "pbkdf2-sha256$1000$c2FsdA==",
                            "pbkdf2-sha1$1000$c2FsdA==$AAAAAAAAAAAAAAAAAAAAAA==",
                            "pbkdf2-sha256$0$c2FsdA==$AAAAAAAAAAAAAAAAAAAAAA==",
                            "pbkdf2-sha256$-5$c2FsdA==$AAAAAAAAAAAAAAAAAAAAAA==",
                            // a count that would hold the window for many seconds
                            "pbkdf2-sha256$100000000$c2FsdA==$AAAAAAAAAAAAAAAAAAAAAA==",
                            "pbkdf2-sha256$1000$c2F*dA==$AAAAAAAAAAAAAAAAAAAAAA==",
                            "pbkdf2-sha256$1000$c2FsdA==$AAAA"}) {
        EXPECT_THROW(config::passwordMatches("secret", bad), config::PasswordSettingError) << bad;
    }
}

TEST(EngineerPassword, SetsOnlyItsKey) {
    struct Case {
        const char* before;
        const char* after;
    };
    for (const Case& c : {
             Case{"[SYSTEM]\r\nDebug=1\r\n[A]\r\nx=1\r\n",
                  "[SYSTEM]\r\nEngineerPassword=H\r\nDebug=1\r\n[A]\r\nx=1\r\n"},
             Case{"[system]\nengineerpassword = old\nDebug=1\n",
                  "[system]\nEngineerPassword=H\nDebug=1\n"},
             Case{"[A]\nx=1", "[A]\nx=1\n[SYSTEM]\nEngineerPassword=H\n"},
             Case{"", "[SYSTEM]\r\nEngineerPassword=H\r\n"},
             Case{"[SYSTEM]", "[SYSTEM]\nEngineerPassword=H\n"},
             // A key of that name in another section is not the setting.
             Case{"[A]\nEngineerPassword=x\n[SYSTEM]\nDebug=1\n",
                  "[A]\nEngineerPassword=x\n[SYSTEM]\nEngineerPassword=H\nDebug=1\n"},
         }) {
        EXPECT_EQ(config::withEngineerPassword(c.before, "H"), c.after) << c.before;
        EXPECT_EQ(config::readEngineerSettings(
                      config::IniFile::fromText(config::withEngineerPassword(c.before, "H")))
                      .passwordHash,
                  "H")
            << c.before;
    }
}

TEST(EngineerPassword, TheSignInEndsWhenIdle) {
    auto now = std::chrono::steady_clock::time_point{};
    config::EngineerSettings settings;
    settings.passwordHash = config::hashPassword("line engineer", 1000);
    settings.idleMinutes = 5;
    config::EngineerSignIn signIn(settings, [&] { return now; });
    EXPECT_TRUE(signIn.required());
    EXPECT_FALSE(signIn.signIn("wrong"));
    EXPECT_TRUE(signIn.signIn("line engineer"));
    now += std::chrono::minutes(4);
    signIn.touch();  // a guarded action
    now += std::chrono::minutes(5);
    bool expired = true;
    EXPECT_TRUE(signIn.signedIn(&expired));
    EXPECT_FALSE(expired);
    now += std::chrono::seconds(1);
    EXPECT_FALSE(signIn.signedIn(&expired));
    EXPECT_TRUE(expired);
    EXPECT_FALSE(signIn.signedIn(&expired));
    EXPECT_FALSE(expired);  // told once

    EXPECT_FALSE(config::EngineerSignIn(config::EngineerSettings{}).required());
    EXPECT_EQ(
        config::readEngineerSettings(config::IniFile::fromText("[SYSTEM]\nEngineerIdleMinutes=0\n"))
            .idleMinutes,
        5);
}

}  // namespace
