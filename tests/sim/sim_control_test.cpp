#include <stdio.h>
#include <sys/wait.h>

#include "sim_fixture.h"

namespace simtest {
namespace {

struct Run {
    int exitCode;
    std::string output;
};

// Runs cr95hf-sim; the child inherits CR95HF_SIM_DIR from the fixture.
Run control(const std::string& arguments) {
    const std::string command = std::string("'") + SIM_CONTROL + "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, {}};
    }
    std::string output;
    char chunk[256];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) {
        output.append(chunk, n);
    }
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

using ControlProgram = SimulatorTest;

TEST_F(ControlProgram, LaysLiftsAndWritesWhatTheLibraryThenReads) {
    connectAndSelect();
    ASSERT_EQ(control("lift").exitCode, 0);
    EXPECT_EQ(sendReceive("022000"), (Reply{0, kNoTag}));
    ASSERT_EQ(control("lay").exitCode, 0);
    ASSERT_EQ(control("write 0 0A0B0C0D").exitCode, 0);
    EXPECT_EQ(sendReceive("022000"), (Reply{0, kRead0A0B0C0D}));

    // And the other way round: what the tool writes, the program shows.
    ASSERT_EQ(sendReceive("02210011223344"), (Reply{0, kWriteDone}));
    EXPECT_EQ(control("read 0").output, "11223344\n");
}

TEST_F(ControlProgram, FaultsLocksAndBoardTakeEffectAtOnce) {
    connectAndSelect();
    ASSERT_EQ(control("lock 0").exitCode, 0);
    EXPECT_EQ(sendReceive("0221000A0B0C0D"), (Reply{0, kBlockLocked}));
    ASSERT_EQ(control("unlock 0").exitCode, 0);
    ASSERT_EQ(control("fault write-error 13").exitCode, 0);
    EXPECT_EQ(sendReceive("0221000A0B0C0D"), (Reply{0, "80050113853400"}));
    ASSERT_EQ(control("fault crc on").exitCode, 0);
    EXPECT_EQ(sendReceive("022000").text.substr(18), "02") << "status byte: CRC error";
    ASSERT_EQ(control("fault fail-entry CR95HFDll_Echo on").exitCode, 0);
    EXPECT_EQ(echo(), (Reply{1, ""}));

    ASSERT_EQ(control("unplug").exitCode, 0);
    EXPECT_NE(reader_.USBconnect(), 0);
    ASSERT_EQ(control("plug").exitCode, 0);
    EXPECT_EQ(reader_.USBconnect(), 0);

    ASSERT_EQ(control("reset").exitCode, 0);
    EXPECT_EQ(echo(), (Reply{0, "5500"}));
    ASSERT_EQ(select("010D").result, 0);
    EXPECT_EQ(sendReceive("022000"), (Reply{0, kReadZeros}));
}

TEST_F(ControlProgram, WriteLostIsConfirmedButChangesNothing) {
    connectAndSelect();
    ASSERT_EQ(control("write 0 0A0B0C0D").exitCode, 0);
    ASSERT_EQ(control("fault write-lost on").exitCode, 0);
    EXPECT_NE(control("status").output.find("write-lost"), std::string::npos);
    EXPECT_EQ(sendReceive("02210011223344"), (Reply{0, kWriteDone}));
    EXPECT_EQ(sendReceive("222178563412000104E00011223344"), (Reply{0, kWriteDone}));
    EXPECT_EQ(sendReceive("022000"), (Reply{0, kRead0A0B0C0D}));
    ASSERT_EQ(control("fault write-lost off").exitCode, 0);
    EXPECT_EQ(sendReceive("222178563412000104E00011223344"), (Reply{0, kWriteDone}));
    EXPECT_EQ(control("read 0").output, "11223344\n");
}

TEST_F(ControlProgram, NextLaysAFreshTagWithTheFollowingUid) {
    connectAndSelect();
    ASSERT_EQ(control("write 0 0A0B0C0D").exitCode, 0);
    ASSERT_EQ(control("lock 3").exitCode, 0);
    ASSERT_EQ(control("lift").exitCode, 0);
    const auto next = control("next");
    ASSERT_EQ(next.exitCode, 0);
    EXPECT_NE(next.output.find("E004010012345679"), std::string::npos) << next.output;
    EXPECT_EQ(sendReceive("260100"), (Reply{0, "800D000079563412000104E006C200"}));
    EXPECT_EQ(sendReceive("222079563412000104E000"), (Reply{0, kReadZeros}));
    EXPECT_EQ(sendReceive("222078563412000104E000"), (Reply{0, kNoTag})) << "the old UID is gone";
    EXPECT_EQ(control("status").output.find("locked"), std::string::npos);
    // The last byte carries into the ones before it.
    ASSERT_EQ(control("set uid E0040100123456FF").exitCode, 0);
    ASSERT_EQ(control("next").exitCode, 0);
    EXPECT_NE(control("status").output.find("E004010012345700"), std::string::npos);
}

TEST_F(ControlProgram, InventoryReportsACollision) {
    connectAndSelect();
    ASSERT_EQ(control("fault collision on").exitCode, 0);
    EXPECT_EQ(sendReceive("260100").text.substr(28), "01");
}

TEST_F(ControlProgram, RefusesBadArguments) {
    EXPECT_EQ(control("--help").exitCode, 0);
    EXPECT_NE(control("--help").output.find("fault fail-entry"), std::string::npos);
    EXPECT_EQ(control("").exitCode, 2);
    EXPECT_EQ(control("juggle").exitCode, 2);
    EXPECT_EQ(control("read 28").exitCode, 1);
    EXPECT_EQ(control("write 0 0A0B0C").exitCode, 1);
    EXPECT_EQ(control("write 0 0A0B0C0G").exitCode, 1);
    EXPECT_EQ(control("fault fail-entry CR95HFDLL_Echo on").exitCode, 1);
    EXPECT_EQ(control("delay 99999999").exitCode, 1);
    // Nothing of that reached the files.
    EXPECT_EQ(control("read 0").output, "00000000\n");
    EXPECT_NE(control("status").output.find("faults: none"), std::string::npos);
}

}  // namespace
}  // namespace simtest
