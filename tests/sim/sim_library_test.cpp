#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "sim_fixture.h"

namespace simtest {
namespace {

struct ExchangeCase {
    const char* name;
    const char* scenario;  // cr95hf-sim.ini
    const char* state;     // cr95hf-sim.state
    const char* request;
    const char* response;
    std::int32_t result;
};

std::ostream& operator<<(std::ostream& out, const ExchangeCase& c) {
    return out << c.name;
}

// UID E004010012345678 as the tag sends it (least significant byte first).
#define UID "78563412000104E0"

const ExchangeCase kExchanges[] = {
    // Reads.
    {"ReadBlock0", "", "0 0A0B0C0D", "022000", kRead0A0B0C0D, 0},
    {"LowerCaseRequest", "", "0 0A0B0C0D",
     "2220"
     "78563412000104e0"
     "00",
     kRead0A0B0C0D, 0},
    {"DefaultsWithoutFiles", nullptr, nullptr, "022000", kReadZeros, 0},
    {"BadScenarioValuesKeepDefaults", "block_size = 7\ntag = maybe\nnonsense\n", nullptr, "022000",
     kReadZeros, 0},
    {"OptionFlagReadsLockStatusFirst", "", "1 11223344 locked", "422001", "8009000111223344B80D00",
     0},
    {"OptionFlagUnlockedBlock", "", "0 0A0B0C0D", "422000", "800900000A0B0C0DC27000", 0},
    {"AddressedRightUid", "", "0 0A0B0C0D", "2220" UID "00", kRead0A0B0C0D, 0},
    {"AddressedWrongUid", "", "0 0A0B0C0D",
     "2220"
     "78563412000104E1"
     "00",
     "8700", 0},
    {"AddressedUidFromScenario", "uid = E0040100AABBCCDD", "0 0A0B0C0D",
     "2220"
     "DDCCBBAA000104E0"
     "00",
     kRead0A0B0C0D, 0},
    {"SelectedStateNeverReached", "", nullptr, "122000", "8700", 0},
    {"LastBlock", "", nullptr, "02201B", kReadZeros, 0},
    {"BlockOutOfRange", "", nullptr, "02201C", "800501101E0600", 0},
    {"BlockCountSetting", "block_count = 2", nullptr, "022002", "800501101E0600", 0},
    {"EightByteBlocks", "block_size = 8", nullptr, "022000", "800C000000000000000000E7B100", 0},
    {"ReadMultipleBlocks", "", "0 0A0B0C0D", "02230001", "800C000A0B0C0D0000000036AC00", 0},
    {"ReadMultipleTooLongForTheChip", "block_size = 8\nblock_count = 256", nullptr, "022300FF",
     "8600", 0},
    // Writes and locks.
    {"Write", "", nullptr, "0221000A0B0C0D", kWriteDone, 0},
    {"WriteLowerCaseData", "", nullptr, "0221000a0b0c0d", kWriteDone, 0},
    {"WriteLockedBlock", "", "0 00000000 locked", "0221000A0B0C0D", "800501120C2500", 0},
    {"WriteOutOfRange", "", nullptr, "02211C0A0B0C0D", "800501101E0600", 0},
    {"LockBlock", "", nullptr, "022205", kWriteDone, 0},
    {"LockLockedBlock", "", "5 00000000 locked", "022205", "80050111971700", 0},
    {"WriteErrorCode", "write_error = 13", nullptr, "0221000A0B0C0D", "80050113853400", 0},
    {"WriteErrorOn", "write_error = on", nullptr, "0221000A0B0C0D", "8005010F68EE00", 0},
    {"WriteErrorTimeout", "write_error = timeout", nullptr, "0221000A0B0C0D", "8700", 0},
    {"WriteErrorLeavesReads", "write_error = 13", nullptr, "022000", kReadZeros, 0},
    // Other commands.
    {"Inventory", "", nullptr, "260100", "800D000078563412000104E0B94300", 0},
    {"InventoryMaskMatches", "", nullptr, "26010878", "800D000078563412000104E0B94300", 0},
    {"InventoryMaskMisses", "", nullptr, "26010879", "8700", 0},
    {"GetSystemInformation", "", nullptr, "022B", "8012000F78563412000104E000001B0301DBFB00", 0},
    {"UnknownCommand", "", nullptr, "02AA", "80050101160700", 0},
    // The air and the board.
    {"CrcError", "crc_error = yes", "0 0A0B0C0D", "022000", "8008000A0B0C0DC5B702", 0},
    {"Collision", "collision = yes", "0 0A0B0C0D", "022000", "8008000A0B0C0D3A4801", 0},
    {"NoTag", "tag = no", "0 0A0B0C0D", "022000", "8700", 0},
    {"BoardUnplugged", "plugged = no", nullptr, "022000", "", 1},
    {"FailingEntryPoint", "fail = CR95HFDll_SendReceive", nullptr, "022000", "", 1},
    // Requests the chip refuses.
    {"NonHex", "", nullptr, "02200G", "8200", 0},
    {"OddLength", "", nullptr, "02200", "8200", 0},
    {"Empty", "", nullptr, "", "8200", 0},
    {"FlagsOnly", "", nullptr, "02", "8200", 0},
    {"ReadWithoutBlock", "", nullptr, "0220", "8200", 0},
    {"ReadWithExtraByte", "", nullptr, "02200000", "8200", 0},
    {"WriteWithoutData", "", nullptr, "022100", "8200", 0},
    {"WriteNotMatchedText", "", nullptr, "022100NOT MATCHED", "8200", 0},
    {"WriteShortData", "", nullptr, "022100AABB", "8200", 0},
    {"WriteLongData", "", nullptr, "0221000A0B0C0D0E", "8200", 0},
    {"WriteFourBytesToEightByteBlock", "block_size = 8", nullptr, "0221000A0B0C0D", "8200", 0},
    {"AddressedWithShortUid", "", nullptr, "2220785634", "8200", 0},
};

class ExchangeTable : public SimulatorTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeTable, AnswersAsTheChip) {
    const ExchangeCase& c = GetParam();
    connectAndSelect();
    if (c.scenario != nullptr) {
        scenario(c.scenario);
    }
    if (c.state != nullptr) {
        state(c.state);
    }
    EXPECT_EQ(sendReceive(c.request), (Reply{c.result, c.response}));
}

INSTANTIATE_TEST_SUITE_P(Sim, ExchangeTable, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, ExchangesNeedTheProtocolSelected) {
    state("0 0A0B0C0D");
    replug();
    ASSERT_EQ(reader_.USBconnect(), 0);
    EXPECT_EQ(sendReceive("022000"), (Reply{0, "8300"}));
    EXPECT_EQ(select("010D"), (Reply{0, "0000"}));
    EXPECT_EQ(sendReceive("022000"), (Reply{0, kRead0A0B0C0D}));
    // Protocol 00 switches the field off.
    EXPECT_EQ(select("0000"), (Reply{0, "0000"}));
    EXPECT_EQ(sendReceive("022000"), (Reply{0, "8300"}));
}

TEST_F(SimulatorTest, SelectRefusesOtherProtocolsAndLengths) {
    replug();
    EXPECT_EQ(select("0201"), (Reply{1, "8300"}));
    EXPECT_EQ(select("01"), (Reply{1, "8200"}));
    EXPECT_EQ(select("010D00"), (Reply{1, "8200"}));
    EXPECT_EQ(select("01XD"), (Reply{1, "8200"}));
    EXPECT_EQ(select(""), (Reply{1, "8200"}));
    // None of them selected ISO 15693.
    EXPECT_EQ(sendReceive("022000"), (Reply{0, "8300"}));
}

TEST_F(SimulatorTest, WriteIsReadBackAndKeptInTheStateFile) {
    connectAndSelect();
    ASSERT_EQ(sendReceive("0221000A0B0C0D"), (Reply{0, kWriteDone}));
    EXPECT_EQ(sendReceive("022000"), (Reply{0, kRead0A0B0C0D}));
    EXPECT_NE(readFile(dir_ / "cr95hf-sim.state").find("0A0B0C0D"), std::string::npos);

    // A locked block keeps its data.
    ASSERT_EQ(sendReceive("022200"), (Reply{0, kWriteDone}));
    EXPECT_EQ(sendReceive("02210011223344"), (Reply{0, "800501120C2500"}));
    EXPECT_EQ(sendReceive("422000"), (Reply{0, "800900010A0B0C0D867B00"}));
}

TEST_F(SimulatorTest, WrittenBlockSurvivesANewBinding) {
    connectAndSelect();
    ASSERT_EQ(sendReceive("0221000A0B0C0D"), (Reply{0, kWriteDone}));
    reader::ReaderBinding second(SIM_LIBRARY);
    reader::RequestBuffer selectRequest = request("010D");
    reader::ResponseBuffer response{};
    ASSERT_EQ(second.Select(selectRequest, response), 0);
    response = {};
    EXPECT_EQ(second.SendReceive(request("022000"), response), 0);
    EXPECT_EQ(reader::textOf(response), kRead0A0B0C0D);
}

TEST_F(SimulatorTest, BoardPluggedIn) {
    replug();
    EXPECT_EQ(dllRevision(), (Reply{0, "CR95HF simulator 1.0"}));
    EXPECT_NE(reader_.USBhandlecheck(), 0) << "no connection opened yet";
    EXPECT_EQ(reader_.USBconnect(), 0);
    EXPECT_EQ(reader_.USBhandlecheck(), 0);
    const Reply mcu = mcuRevision();
    EXPECT_EQ(mcu.result, 0);
    EXPECT_FALSE(mcu.text.empty());
    EXPECT_EQ(echo(), (Reply{0, "5500"}));
}

TEST_F(SimulatorTest, BoardUnplugged) {
    scenario("plugged = no");
    EXPECT_EQ(dllRevision(), (Reply{0, "CR95HF simulator 1.0"})) << "the library needs no board";
    EXPECT_NE(reader_.USBconnect(), 0);
    EXPECT_NE(reader_.USBhandlecheck(), 0);
    EXPECT_EQ(mcuRevision(), (Reply{1, ""}));
    EXPECT_EQ(echo(), (Reply{1, ""}));
    EXPECT_EQ(select("010D"), (Reply{1, ""}));
}

TEST_F(SimulatorTest, UnplugForgetsConnectionAndProtocol) {
    connectAndSelect();
    scenario("plugged = no");
    EXPECT_NE(reader_.USBhandlecheck(), 0);
    scenario("plugged = yes");
    EXPECT_NE(reader_.USBhandlecheck(), 0);
    EXPECT_EQ(sendReceive("022000"), (Reply{0, "8300"}));
}

// A slow exchange answers for the reader as it is when the exchange ends: the tag lifted or
// the board unplugged during the wait gives no answer, as a real slow reader would.
TEST_F(SimulatorTest, SlowExchangeMeetsTheReaderAsItIsWhenItEnds) {
    const std::pair<const char*, Reply> changes[] = {{"tag = no", {0, "8700"}},
                                                     {"plugged = no", {1, ""}}};
    for (const auto& [change, expected] : changes) {
        SCOPED_TRACE(change);
        scenario("");
        connectAndSelect();
        scenario("delay_ms = 1000\n");
        std::thread hand([&, change = change] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            scenario(std::string("delay_ms = 1000\n") + change + "\n");
        });
        const Reply answered = sendReceive("022000");
        hand.join();
        EXPECT_EQ(answered, expected);
    }
}

TEST_F(SimulatorTest, FailingEntryPointFailsAloneAndRecovers) {
    replug();
    scenario("fail = CR95HFDll_Echo, CR95HFDLL_USBconnect");
    EXPECT_EQ(echo(), (Reply{1, ""}));
    EXPECT_EQ(reader_.USBconnect(), 1);
    EXPECT_EQ(mcuRevision().result, 0);
    scenario("fail =");
    EXPECT_EQ(echo(), (Reply{0, "5500"}));
}

// Calls into the library without the binding, for what the binding cannot send.
class DirectLibrary : public SimulatorTest {
protected:
    struct Closer {
        void operator()(void* handle) const { ::dlclose(handle); }
    };
    using SendFn = std::int32_t (*)(char*, char*);

    void SetUp() override {
        SimulatorTest::SetUp();
        handle_.reset(::dlopen(SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL));
        ASSERT_NE(handle_, nullptr) << ::dlerror();
    }

    std::unique_ptr<void, Closer> handle_;
};

TEST_F(DirectLibrary, ExportsTheSixteenNamesExactly) {
    for (const char* name : reader::ReaderBinding::kEntryPointNames) {
        EXPECT_NE(::dlsym(handle_.get(), name), nullptr) << name;
    }
    EXPECT_EQ(::dlsym(handle_.get(), "CR95HFDLL_Echo"), nullptr);
    EXPECT_EQ(::dlsym(handle_.get(), "CR95HFDll_getMCUrev"), nullptr);
}

TEST_F(DirectLibrary, OversizedRequestIsRefusedWithinTheBuffer) {
    connectAndSelect();
    auto sendReceiveFn = reinterpret_cast<SendFn>(::dlsym(handle_.get(), "CR95HFDll_SendReceive"));
    ASSERT_NE(sendReceiveFn, nullptr);
    for (const std::size_t size : {508, 4000}) {
        std::string text = "022100" + std::string(size - 6, 'A');
        std::vector<char> response(1024, 'X');
        response[0] = '\0';
        EXPECT_EQ(sendReceiveFn(text.data(), response.data()), 0);
        EXPECT_STREQ(response.data(), "8200");
        EXPECT_EQ(std::string(response.begin() + 512, response.end()), std::string(512, 'X'));
    }
}

TEST_F(SimulatorTest, FilesBesideTheLibraryWithoutTheVariable) {
    const auto copy = dir_ / "libCR95HF.so";
    std::filesystem::copy_file(SIM_LIBRARY, copy);
    state("0 0A0B0C0D");
    ::unsetenv("CR95HF_SIM_DIR");
    reader::ReaderBinding beside(copy.string());
    reader::ResponseBuffer response{};
    ASSERT_EQ(beside.Select(request("010D"), response), 0);
    response = {};
    EXPECT_EQ(beside.SendReceive(request("022000"), response), 0);
    EXPECT_EQ(reader::textOf(response), kRead0A0B0C0D);
}

}  // namespace
}  // namespace simtest
