// The PC/SC reader library loaded as the tool loads it, against a real pcscd with
// vpcd's virtual reader and the virtual ISO 15693 card (fixtures "pcscd" and
// "pcscd_gone"; tests named NoDaemon.* run without any daemon).

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "canned_answers.h"
#include "reader/tag_answer.h"

namespace {

namespace fs = std::filesystem;

using TextCall = std::int32_t (*)(char*);
using RequestCall = std::int32_t (*)(char*, char*);
using PlainCall = std::int32_t (*)();

constexpr const char* kUid = "78563412000104E0";  // E004010012345678 as on the air

// ISO/IEC 13239 CRC of a tag frame, low byte first: the test's own oracle.
std::string withCrc(const std::string& tagHex) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < tagHex.size(); i += 2) {
        crc ^= static_cast<std::uint16_t>(std::stoi(tagHex.substr(i, 2), nullptr, 16));
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408)
                            : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    crc = static_cast<std::uint16_t>(~crc);
    char tail[7];
    std::snprintf(tail, sizeof tail, "%02X%02X00", crc & 0xFF, crc >> 8);
    char length[3];
    std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(tagHex.size() / 2 + 3));
    return "80" + std::string(length) + tagHex + tail;
}

std::string tagError(const char* code) {
    return withCrc(std::string("01") + code);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The fixture's pcscd listens on the socket that $CW_PCSC_DIR/pcscd.env names; the PC/SC
// client library reads PCSCLITE_CSOCK_NAME once, at its first call, so it is set before main.
[[maybe_unused]] const bool kSocketNamed = [] {
    std::ifstream env(environment("CW_PCSC_DIR") + "/pcscd.env");
    const std::string key = "PCSCLITE_CSOCK_NAME='";
    for (std::string line; std::getline(env, line);) {
        if (line.rfind(key, 0) == 0 && line.size() > key.size() && line.back() == '\'') {
            ::setenv("PCSCLITE_CSOCK_NAME",
                     line.substr(key.size(), line.size() - key.size() - 1).c_str(), 1);
        }
    }
    return true;
}();

// A program's standard output (and its exit status in `status`).
std::string run(const std::string& line, int& status) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(line.c_str(), "r"), ::pclose);
    std::string output;
    std::array<char, 256> chunk{};
    while (pipe && std::fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr) {
        output += chunk.data();
    }
    const int result = pipe ? ::pclose(pipe.release()) : -1;
    status = result >= 0 && WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}

// The virtual card's control program; returns its output, fails the test on refusal.
std::string card(const std::string& command) {
    int status = 0;
    const std::string output = run(std::string(PCSC_VIRTUAL_CARD) + " ctl '" +
                                       environment("CW_PCSC_DIR") + "/card' " + command + " 2>&1",
                                   status);
    EXPECT_EQ(status, 0) << "card " << command << ": " << output;
    return output;
}

// cr95hf-pcsc with `arguments`; its exit status in `status`.
std::string probeProgram(const std::string& arguments, int& status) {
    return run(std::string(PCSC_PROBE) + " " + arguments + " 2>/dev/null", status);
}

// One loaded copy of the library with its entry points.
class Library {
public:
    explicit Library(const std::string& path)
        : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            ADD_FAILURE() << "cannot load " << path << ": " << ::dlerror();
        }
    }
    ~Library() {
        if (handle_ != nullptr) {
            ::dlclose(handle_);
        }
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    template <typename Fn>
    Fn entry(const char* name) const {
        return handle_ != nullptr ? reinterpret_cast<Fn>(::dlsym(handle_, name)) : nullptr;
    }

    struct Answer {
        std::int32_t result;
        std::string text;
    };

    Answer text(const char* name) const {
        std::array<char, 512> response{};
        const auto fn = entry<TextCall>(name);
        if (fn == nullptr) {
            return {-1, "(missing)"};
        }
        const std::int32_t result = fn(response.data());
        return {result, response.data()};
    }
    Answer request(const char* name, const std::string& request) const {
        std::array<char, 50> buffer{};
        std::vector<char> large(request.begin(), request.end());
        large.push_back('\0');
        std::array<char, 512> response{};
        const auto fn = entry<RequestCall>(name);
        if (fn == nullptr) {
            return {-1, "(missing)"};
        }
        // Requests longer than the tool's 50-byte buffer come from a buffer of their own.
        char* text = large.data();
        if (large.size() <= buffer.size()) {
            std::copy(large.begin(), large.end(), buffer.begin());
            text = buffer.data();
        }
        const std::int32_t result = fn(text, response.data());
        EXPECT_EQ(response.back(), '\0');
        return {result, response.data()};
    }
    std::int32_t plain(const char* name) const {
        const auto fn = entry<PlainCall>(name);
        return fn != nullptr ? fn() : -1;
    }

    Answer exchange(const std::string& frame) const {
        return request("CR95HFDll_SendReceive", frame);
    }

    // Connect and select as "Detect Product" does.
    void detect() const {
        ASSERT_EQ(plain("CR95HFDLL_USBconnect"), 0);
        ASSERT_EQ(request("CR95HFDll_Select", "010D").result, 0);
    }

    // pcscd polls its readers: a card laid down is seen a few hundred ms later.
    bool answersWithin(const std::string& frame, const std::string& expected,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (exchange(frame).text == expected) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    void* handle_;
};

const Library& library() {
    static Library instance(PCSC_LIBRARY);
    return instance;
}

class PcscReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(environment("CW_PCSC_DIR").empty())
            << "CW_PCSC_DIR is not set: run this through ctest (fixture pcscd)";
        card("reset");
        card("write 0 0A0B0C0D");
        library().detect();
        ASSERT_TRUE(library().answersWithin("022000", kRead0A0B0C0D)) << "the card never came up";
    }
};

TEST_F(PcscReader, DetectionStepsAnswerAsTheBoardDoes) {
    const Library& lib = library();
    const auto version = lib.text("CR95HFDll_GetDLLrev");
    EXPECT_EQ(version.result, 0);
    EXPECT_NE(version.text.find("PC/SC"), std::string::npos) << version.text;
    EXPECT_EQ(lib.plain("CR95HFDLL_USBconnect"), 0);
    EXPECT_EQ(lib.plain("CR95HFDLL_USBhandlecheck"), 0);
    EXPECT_EQ(lib.text("CR95HFDLL_getMCUrev").text, "Virtual PCD 00 00");
    EXPECT_EQ(lib.text("CR95HFDLL_getHardwareVersion").text, "Virtual PCD 00 00");
    const auto echo = lib.text("CR95HFDll_Echo");
    EXPECT_EQ(echo.result, 0);
    EXPECT_EQ(echo.text, "5500");
    EXPECT_EQ(lib.plain("CR95HFDll_Polling_Reading"), 0);

    struct Case {
        const char* request;
        std::int32_t result;
        const char* answer;
    };
    for (const Case& c : {Case{"010D", 0, "0000"}, Case{"0105", 0, "0000"}, Case{"0200", 1, "8300"},
                          Case{"0300", 1, "8300"}, Case{"01", 1, "8200"}, Case{"010D00", 1, "8200"},
                          Case{"01ZZ", 1, "8200"}, Case{"", 1, "8200"}}) {
        const auto selected = lib.request("CR95HFDll_Select", c.request);
        EXPECT_EQ(selected.result, c.result) << c.request;
        EXPECT_EQ(selected.text, c.answer) << c.request;
    }
    // Field off deselects: exchanges answer "no protocol" until the next selection.
    EXPECT_EQ(lib.text("CR95HFDll_FieldOff").text, "0000");
    EXPECT_EQ(lib.exchange("022000").text, "8300");
    EXPECT_EQ(lib.request("CR95HFDll_Select", "010D").text, "0000");
    EXPECT_EQ(lib.exchange("022000").text, kRead0A0B0C0D);
}

// The frames the tool sends, and those it may send, with the card's answers in the
// chip's form; `block0` is the card's block 0 afterwards.
TEST_F(PcscReader, ExchangeTable) {
    struct Case {
        const char* what;
        const char* cardSetUp;  // control command before the exchange, or empty
        std::string request;
        std::string answer;
        const char* block0;
    };
    const std::string uid = kUid;
    const std::string otherUid = "79563412000104E0";
    const std::vector<Case> cases = {
        {"write block 0", "", "0221000A0B0C1E", kWriteDone, "0A0B0C1E"},
        {"read block 0", "", "022000", withCrc("000A0B0C1E"), "0A0B0C1E"},
        {"write lower-case hex", "", "0221001a2b3c4d", kWriteDone, "1A2B3C4D"},
        {"write with the option flag", "", "4221000A0B0C0D", kWriteDone, "0A0B0C0D"},
        {"read, the sim's vector", "", "022000", kRead0A0B0C0D, "0A0B0C0D"},
        {"inventory, one slot", "", "260100", kInventoryFound, "0A0B0C0D"},
        {"inventory, mask matches", "", "26010878", withCrc("0000" + uid), "0A0B0C0D"},
        {"inventory, mask differs", "", "26010879", kNoTag, "0A0B0C0D"},
        {"addressed read", "", "2220" + uid + "00", kRead0A0B0C0D, "0A0B0C0D"},
        {"addressed write", "", "2221" + uid + "0001020304", kWriteDone, "01020304"},
        {"addressed read, another tag", "", "2220" + otherUid + "00", kNoTag, "01020304"},
        {"addressed write, another tag", "", "2221" + otherUid + "000A0B0C0D", kNoTag, "01020304"},
        {"read block 27, the last", "", "02201B", withCrc("0000000000"), "01020304"},
        {"read past the memory", "", "02201C", tagError("10"), "01020304"},
        {"write past the memory", "", "02211C0A0B0C0D", tagError("10"), "01020304"},
        {"refused write 63 00", "write-error 6300", "0221000A0B0C0D", tagError("13"), "01020304"},
        {"refused write 65 81", "write-error 6581", "0221000A0B0C0D", tagError("13"), "01020304"},
        {"write time-out 64 01", "write-error 6401", "0221000A0B0C0D", tagError("0F"), "01020304"},
        {"write not supported", "write-error 6A81", "0221000A0B0C0D", tagError("0F"), "01020304"},
        {"refused write 64 00", "write-error 6400", "0221000A0B0C0D", tagError("13"), "01020304"},
        {"write works again", "write-error off", "0221000A0B0C0D", kWriteDone, "0A0B0C0D"},
        {"read, end of memory 62 82", "read-error 6282", "022000", tagError("10"), "0A0B0C0D"},
        {"read time-out", "read-error 6401", "022000", tagError("0F"), "0A0B0C0D"},
        {"read works again", "read-error off", "022000", kRead0A0B0C0D, "0A0B0C0D"},
        {"read, the card wants Le 00: 6C 00, once more", "read-le 00", "022000", kRead0A0B0C0D,
         "0A0B0C0D"},
        {"read with Le 04 again", "read-le 04", "022000", kRead0A0B0C0D, "0A0B0C0D"},
        {"a tag of no blocks", "blocks 0", "022000", tagError("10"), "0A0B0C0D"},
        {"addressed read of no blocks", "", "2220" + uid + "00", tagError("10"), "0A0B0C0D"},
        // Commands and flags storage-card commands cannot carry: the chip's 8300.
        {"system information", "blocks 28", "022B", "8300", "0A0B0C0D"},
        {"lock block", "", "022200", "8300", "0A0B0C0D"},
        {"read multiple blocks", "", "02230001", "8300", "0A0B0C0D"},
        {"read with lock status", "", "422000", "8300", "0A0B0C0D"},
        {"selected tag", "", "122000", "8300", "0A0B0C0D"},
        {"protocol extension", "", "0A2000", "8300", "0A0B0C0D"},
        {"inventory in 16 slots", "", "060100", "8300", "0A0B0C0D"},
        {"inventory with an AFI", "", "36010700", "8300", "0A0B0C0D"},
        {"inventory command unflagged", "", "020100", "8300", "0A0B0C0D"},
        // Malformed requests: the chip's 8200, nothing sent to the card.
        {"empty", "", "", "8200", "0A0B0C0D"},
        {"one byte", "", "02", "8200", "0A0B0C0D"},
        {"odd length", "", "02200", "8200", "0A0B0C0D"},
        {"not hex", "", "02ZZ00", "8200", "0A0B0C0D"},
        {"read without a block", "", "0220", "8200", "0A0B0C0D"},
        {"read with extra bytes", "", "02200000", "8200", "0A0B0C0D"},
        {"write of 3 bytes", "", "022100010203", "8200", "0A0B0C0D"},
        {"write of 8 bytes", "", "022100010203040506070B", "8200", "0A0B0C0D"},
        {"write of the text NOT MATCHED", "", "022100NOT MATCHED", "8200", "0A0B0C0D"},
        {"addressed read, short UID", "", "2220785634120001", "8200", "0A0B0C0D"},
        {"inventory mask too short", "", "26011078", "8200", "0A0B0C0D"},
        {"longer than the chip takes", "", "0221" + std::string(506, '0'), "8200", "0A0B0C0D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.cardSetUp != '\0') {
            card(c.cardSetUp);
        }
        const auto answer = library().exchange(c.request);
        EXPECT_EQ(answer.result, 0);
        EXPECT_EQ(answer.text, c.answer);
        EXPECT_EQ(card("read 0"), c.block0);
        // The tool's own judge takes exactly the card's confirmations as success.
        const bool confirmed = answer.text == kWriteDone || answer.text.rfind("8008", 0) == 0 ||
                               answer.text.rfind("800D", 0) == 0;
        EXPECT_EQ(reader::isGoodTagAnswer(answer.text, 0), confirmed) << answer.text;
    }
}

TEST_F(PcscReader, LiftedCardAnswersNoTagAndTheNextCardWorksWithoutReconnecting) {
    const Library& lib = library();
    card("lift");
    EXPECT_EQ(lib.exchange("0221000A0B0C1E").text, kNoTag);
    EXPECT_EQ(lib.exchange("022000").text, kNoTag);
    EXPECT_EQ(card("read 0"), "0A0B0C0D");
    EXPECT_EQ(lib.plain("CR95HFDLL_USBhandlecheck"), 0) << "the reader is still there";

    // pcscd notices the empty reader within its polling interval.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (lib.plain("CR95HFDll_Polling_Reading") == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(lib.plain("CR95HFDll_Polling_Reading"), 1);

    // Another tag: no USBconnect or Select in between.
    card("uid E004010087654321");
    card("write 0 11223344");
    card("lay");
    EXPECT_TRUE(lib.answersWithin("022000", withCrc("0011223344")));
    EXPECT_EQ(lib.exchange("260100").text, withCrc("0000" + std::string("21436587000104E0")));
    // A write addressed to the first tag must not land on the new one.
    EXPECT_EQ(lib.exchange("2221" + std::string(kUid) + "000A0B0C1E").text, kNoTag);
    EXPECT_EQ(card("read 0"), "11223344");
    EXPECT_EQ(lib.exchange("222121436587000104E0000A0B0C1E").text, kWriteDone);
    EXPECT_EQ(card("read 0"), "0A0B0C1E");
}

TEST_F(PcscReader, BadInputNeverCrashesAndStaysInTheBuffer) {
    const Library& lib = library();
    const auto sendReceive = lib.entry<RequestCall>("CR95HFDll_SendReceive");
    const auto select = lib.entry<RequestCall>("CR95HFDll_Select");
    ASSERT_NE(sendReceive, nullptr);
    std::array<char, 512> response{};
    EXPECT_EQ(sendReceive(nullptr, response.data()), 0);
    EXPECT_STREQ(response.data(), "8200");
    char request[] = "022000";
    EXPECT_EQ(sendReceive(request, nullptr), 0);  // answered into nowhere
    EXPECT_EQ(select(nullptr, nullptr), 1);
    // A request with no terminator within the chip's length is refused, read no further
    //.
    std::vector<char> unterminated(507, '0');
    std::array<char, 512> guarded{};
    EXPECT_EQ(sendReceive(unterminated.data(), guarded.data()), 0);
    EXPECT_STREQ(guarded.data(), "8200");
    // Raw chip commands: select, send/receive, a bad length, an unknown command.
    EXPECT_EQ(lib.request("CR95HFDll_STCmd", "0403022000").text, kRead0A0B0C0D);
    EXPECT_EQ(lib.request("CR95HFDll_STCmd", "0402").text, "8200");
    EXPECT_EQ(lib.request("CR95HFDll_STCmd", "990100").text, "8300");
    for (const char* name :
         {"CR95HFDll_Echo", "CR95HFDll_GetDLLrev", "CR95HFDLL_getMCUrev",
          "CR95HFDLL_getHardwareVersion", "CR95HFDll_Idn", "CR95HFDll_FieldOff"}) {
        lib.entry<TextCall>(name)(nullptr);
    }
    EXPECT_EQ(lib.request("CR95HFDll_STCmd", "0202010D").text, "0000");
    EXPECT_EQ(lib.exchange("022000").text, kRead0A0B0C0D);
}

// pcsc-reader.ini beside the library: each copy of the library reads its own.
class PcscSettings : public PcscReader {
protected:
    std::unique_ptr<Library> copyWith(const std::string& name, const std::string& ini) {
        const fs::path dir = fs::path(environment("CW_PCSC_DIR")) / "copies" / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(PCSC_LIBRARY, dir / "libCR95HF.so", fs::copy_options::overwrite_existing);
        std::ofstream(dir / "pcsc-reader.ini") << ini;
        return std::make_unique<Library>((dir / "libCR95HF.so").string());
    }
};

TEST_F(PcscSettings, ByteAddressingAndMostSignificantByteFirstUid) {
    card("addressing byte");
    card("uid-order msb-first");
    const auto lib = copyWith("byte",
                              "; a byte-addressing reader\n[PCSC]\nReader = Virtual PCD 00 00\n"
                              "Addressing = byte\nUidOrder = msb-first\n");
    lib->detect();
    EXPECT_EQ(lib->exchange("02210155667788").text, kWriteDone);
    EXPECT_EQ(card("read 1"), "55667788");
    EXPECT_EQ(lib->exchange("022001").text, withCrc("0055667788"));
    EXPECT_EQ(lib->exchange("260100").text, withCrc("0000" + std::string(kUid)));
    EXPECT_EQ(lib->exchange("2220" + std::string(kUid) + "01").text, withCrc("0055667788"));
    // The default (block numbers) against this reader: block 1 is byte 1, refused.
    EXPECT_EQ(library().exchange("022001").text, tagError("10"));
}

TEST_F(PcscSettings, ReaderChoiceAndBadSettings) {
    // The second slot of the virtual reader holds no card.
    const auto second = copyWith("second", "[pcsc]\nreader=PCD 00 01\n");
    second->detect();
    EXPECT_EQ(second->text("CR95HFDLL_getMCUrev").text, "Virtual PCD 00 01");
    EXPECT_EQ(second->exchange("022000").text, kNoTag);
    EXPECT_EQ(second->plain("CR95HFDll_Polling_Reading"), 1);

    for (const char* ini : {"[PCSC]\nReader=No such reader\n", "[PCSC]\nAddressing=bytes\n",
                            "[PCSC]\nUidOrder=big-endian\n"}) {
        const auto lib = copyWith("bad", ini);
        EXPECT_NE(lib->plain("CR95HFDLL_USBconnect"), 0) << ini;
        EXPECT_NE(lib->plain("CR95HFDLL_USBhandlecheck"), 0) << ini;
        EXPECT_EQ(lib->exchange("022000").text, "8300") << ini;
    }
}

// Each way a reader carries ISO 15693: the probe names its profile, addressing and UID order,
// and the library with those settings (Profile=auto, Addressing where the probe says so)
// detects, writes, reads, finds the UID with E0 as its most significant byte, and writes
// addressed to a block whose address differs between the conventions.
TEST_F(PcscSettings, EveryProfileThroughTheProbeAndTheEntryPoints) {
    struct Case {
        const char* mode;
        const char* uidOrder;
        const char* ini;  // what the station's file needs beside Profile=auto
        const char* probedProfile;
        const char* probedAddressing;
    };
    const Case cases[] = {
        {"storage-block", "lsb-first", "", "storage", "block"},
        {"storage-block", "msb-first", "", "storage", "block"},
        {"storage-byte", "lsb-first", "Addressing=byte\n", "storage", "byte"},
        {"storage-block-p1", "msb-first", "Addressing=block-p1\n", "storage", "block-p1"},
        // Readers that take a part of the block number: the other addressings read copies
        // of block 0 or of the first blocks, never meeting the tag's end.
        {"storage-p2-only", "lsb-first", "", "storage", "block"},
        {"storage-p1-only", "msb-first", "Addressing=block-p1\n", "storage", "block-p1"},
        {"transparent", "msb-first", "", "transparent", ""},
    };
    const std::string uid = kUid;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ", UID " + c.uidOrder);
        card(std::string("mode ") + c.mode);
        card(std::string("uid-order ") + c.uidOrder);
        card("write 0 0A0B0C0D");
        card("write 3 00000000");

        int status = -1;
        const std::string probed = probeProgram("--json probe 'Virtual PCD 00 00'", status);
        EXPECT_EQ(status, 0) << probed;
        EXPECT_NE(probed.find(std::string("\"profile\":\"") + c.probedProfile + "\""),
                  std::string::npos)
            << probed;
        EXPECT_NE(probed.find(std::string("\"addressing\":\"") + c.probedAddressing + "\""),
                  std::string::npos)
            << probed;
        // The recommendation itself, not one of the tries listed before it.
        EXPECT_NE(probed.find(std::string("\"profile\":\"") + c.probedProfile +
                              "\",\"addressing\":\"" + c.probedAddressing + "\""),
                  std::string::npos)
            << probed;
        EXPECT_NE(probed.find("\"uid\":\"E004010012345678\""), std::string::npos) << probed;
        EXPECT_NE(probed.find(std::string("\"uid_order\":\"") + c.uidOrder + "\""),
                  std::string::npos)
            << probed;

        const auto lib = copyWith(c.mode, std::string("[PCSC]\nProfile=auto\n") + c.ini);
        lib->detect();
        EXPECT_TRUE(lib->answersWithin("022000", kRead0A0B0C0D));
        EXPECT_EQ(lib->exchange("0221000A0B0C1E").text, kWriteDone);
        EXPECT_EQ(card("read 0"), "0A0B0C1E");
        EXPECT_EQ(lib->exchange("022000").text, withCrc("000A0B0C1E"));
        EXPECT_EQ(lib->exchange("260100").text, withCrc("0000" + uid));
        EXPECT_EQ(lib->exchange("2221" + uid + "0311223344").text, kWriteDone);
        EXPECT_EQ(card("read 3"), "11223344");
        EXPECT_EQ(lib->exchange("2220" + uid + "03").text, withCrc("0011223344"));
        EXPECT_EQ(lib->exchange("2221" + std::string("79563412000104E0") + "0355667788").text,
                  "8700");
        EXPECT_EQ(card("read 3"), "11223344");
    }
    card("mode storage-block");
}

// A tag of 28 different blocks: an addressing that reads copies, however far, loses to the one
// that shows the tag's blocks; where no addressing shows two different blocks (a reader that
// ignores the block number, a blank tag) the probe recommends nothing.
TEST_F(PcscSettings, ProbeGoesByTheDifferentBlocksEachAddressingShows) {
    for (unsigned block = 0; block < 28; ++block) {
        char data[9];
        std::snprintf(data, sizeof data, "B10C%02X%02X", block, 27 - block);
        card("write " + std::to_string(block) + " " + data);
    }
    struct Case {
        const char* mode;
        int status;
        const char* recommended;  // the top-level profile and addressing
        const char* detail;
    };
    const Case cases[] = {
        {"storage-p2-only", 0, R"("profile":"storage","addressing":"block")", ""},
        {"storage-p1-only", 0, R"("profile":"storage","addressing":"block-p1")", ""},
        {"storage-no-address", 1, R"("profile":"","addressing":"")",
         "no storage read shows two different blocks"},
        {"blank tag", 1, R"("profile":"","addressing":"")", "write distinct blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (std::string(c.mode) == "blank tag") {
            card("reset");  // zero blocks, on a reader that takes the whole block number
        } else {
            card(std::string("mode ") + c.mode);
        }
        int status = -1;
        const std::string probed = probeProgram("--json probe 'Virtual PCD 00 00'", status);
        EXPECT_EQ(status, c.status) << probed;
        EXPECT_NE(probed.find(c.recommended), std::string::npos) << probed;
        EXPECT_NE(probed.find(c.detail), std::string::npos) << probed;
        if (c.status == 0) {
            EXPECT_EQ(card("read 27"), "B10C1B00") << "the probe only reads";
        }
    }
    card("mode storage-block");
}

// A reader with no tag on it (the virtual reader's second slot): the error alone, no report.
TEST_F(PcscReader, ProbeWithoutATagPrintsOnlyTheError) {
    int status = -1;
    const std::string words = run(std::string(PCSC_PROBE) + " probe 'PCD 00 01' 2>&1", status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(words,
              "cr95hf-pcsc: no tag on the reader \"Virtual PCD 00 01\": lay one on and probe "
              "again");
    const std::string json = probeProgram("--json probe 'PCD 00 01'", status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(std::regex_match(json, std::regex(R"(\{"command":"probe","ok":false,)"
                                                  R"("detail":"no tag on the reader \\"Virtual )"
                                                  R"(PCD 00 01\\": lay one on and probe again",)"
                                                  R"("ms":[0-9]+\})")))
        << json;
}

// Through the transparent exchange the tag itself answers what storage commands cannot carry.
TEST_F(PcscSettings, TransparentExchangeCarriesTheTagsOwnCommands) {
    card("mode transparent");
    card("write 3 01020304");
    const auto lib = copyWith("transparent", "[PCSC]\nProfile=transparent\n");
    lib->detect();
    const std::string uid = kUid;
    struct Case {
        const char* what;
        std::string request;
        std::string answer;
    };
    const Case cases[] = {
        {"read with the lock status", "422003", withCrc("000001020304")},
        {"lock block 3", "022203", withCrc("00")},
        {"lock status after the lock", "422003", withCrc("000101020304")},
        {"write to the locked block: the tag's own error", "02210355667788", tagError("12")},
        {"system information", "022B", withCrc("000F" + uid + "00001B0301")},
        {"read past the memory: the tag's own error", "02201C", tagError("10")},
        {"a command the tag does not know", "02A0", tagError("01")},
        {"inventory, mask differs: the tag stays silent", "26010879", "8700"},
        {"inventory in 16 slots: this tag answers in slot 8", "060100", "8700"},
        {"inventory in 16 slots, a mask after which its slot is 0", "06012078563412",
         withCrc("0000" + uid)},
        {"read, addressed to another tag", "222079563412000104E000", "8700"},
        {"write with the option flag", "4221000A0B0C0D", kWriteDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lib->exchange(c.request).text, c.answer);
    }
    card("write-error 6400");
    EXPECT_EQ(lib->exchange("0221000A0B0C1E").text, tagError("13"));
    card("write-error off");
    card("mode no-iso15693");
    EXPECT_EQ(lib->exchange("022000").text, tagError("0F"));
    card("mode storage-block");
}

// A reader that cannot do ISO 15693 at all answers 6A 81: the probe says so and fails.
TEST_F(PcscSettings, ReaderWithoutIso15693) {
    card("mode no-iso15693");
    int status = -1;
    const std::string probed = probeProgram("--json probe", status);
    EXPECT_EQ(status, 1) << probed;
    EXPECT_NE(probed.find("\"profile\":\"\""), std::string::npos) << probed;
    EXPECT_NE(probed.find("does not carry ISO 15693"), std::string::npos) << probed;
    const auto lib = copyWith("none", "");
    lib->detect();
    EXPECT_EQ(lib->exchange("0221000A0B0C1E").text, tagError("0F"));
    EXPECT_EQ(card("read 0"), "0A0B0C0D");
    card("mode storage-block");
}

// UIDs whose E0 stands where the setting does not put it are refused, never reversed.
TEST_F(PcscSettings, UidOrderFoundOrRefused) {
    const std::string uid = kUid;
    card("uid-order msb-first");
    const auto contradicted = copyWith("lsb", "[PCSC]\nUidOrder=lsb-first\n");
    contradicted->detect();
    EXPECT_EQ(contradicted->exchange("260100").text, tagError("0F"));
    EXPECT_EQ(contradicted->exchange("2221" + uid + "000A0B0C1E").text, tagError("0F"));
    EXPECT_EQ(card("read 0"), "0A0B0C0D");
    const auto automatic = copyWith("auto", "");
    automatic->detect();
    EXPECT_EQ(automatic->exchange("260100").text, withCrc("0000" + uid));
    card("uid 0104E00012345678");  // E0 at neither end in either order
    automatic->detect();           // the UID known for the card connected before is gone
    EXPECT_TRUE(automatic->answersWithin("260100", tagError("0F")))
        << automatic->exchange("260100").text;
}

// Loaded for a whole shift, as the window loads it: every inventory asks the card on the
// reader now, so a lifted tag answers "no tag" and the next tag its own UID, in every profile.
TEST_F(PcscSettings, EveryInventoryFollowsTheTagOnTheReader) {
    struct Case {
        const char* mode;
        const char* ini;
    };
    const Case cases[] = {
        {"storage-block", "[PCSC]\nProfile=auto\n"},
        {"storage-block", "[PCSC]\nProfile=storage\n"},
        {"storage-byte", "[PCSC]\nProfile=storage\nAddressing=byte\n"},
        {"storage-block-p1", "[PCSC]\nProfile=storage\nAddressing=block-p1\n"},
        {"transparent", "[PCSC]\nProfile=transparent\n"},
    };
    const std::string first = withCrc("0000" + std::string(kUid));
    const std::string second = withCrc("000021436587000104E0");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ": " + c.ini);
        card(std::string("mode ") + c.mode);
        card("uid E004010012345678");
        const auto lib = copyWith("follow", c.ini);
        lib->detect();
        ASSERT_TRUE(lib->answersWithin("260100", first));
        card("lift");
        EXPECT_TRUE(lib->answersWithin("260100", kNoTag)) << lib->exchange("260100").text;
        EXPECT_EQ(lib->exchange("260100").text, kNoTag) << "a lifted tag stays away";
        card("uid E004010087654321");
        card("lay");
        EXPECT_TRUE(lib->answersWithin("260100", second)) << lib->exchange("260100").text;
        // Writes reach the new tag, and one addressed to the first tag does not.
        EXPECT_EQ(lib->exchange("2221" + std::string(kUid) + "0001020304").text, kNoTag);
        EXPECT_EQ(lib->exchange("0221000A0B0C1E").text, kWriteDone);
        EXPECT_EQ(card("read 0"), "0A0B0C1E");
    }
    card("uid E004010012345678");
    card("mode storage-block");
}

// Trace=on: every APDU and answer beside the library; cr95hf-pcsc switches it.
TEST_F(PcscSettings, TraceBesideTheLibrary) {
    const fs::path dir = fs::path(environment("CW_PCSC_DIR")) / "copies" / "trace";
    fs::remove_all(dir);
    const auto lib = copyWith("trace", "[PCSC]\nReader=Virtual PCD 00 00\n");
    fs::copy_file(PCSC_PROBE, dir / "cr95hf-pcsc");
    int status = -1;
    run("'" + (dir / "cr95hf-pcsc").string() + "' trace on", status);
    EXPECT_EQ(status, 0);
    lib->detect();
    EXPECT_EQ(lib->exchange("022000").text, kRead0A0B0C0D);
    run("'" + (dir / "cr95hf-pcsc").string() + "' trace off", status);
    lib->detect();
    EXPECT_EQ(lib->exchange("022000").text, kRead0A0B0C0D);
    std::ifstream in(dir / "pcsc-trace.txt");
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(trace.find(" > FFB0000004\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" < 0A0B0C0D9000\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("> FFB0000004"), trace.rfind("> FFB0000004")) << "traced after off";
    std::ifstream ini(dir / "pcsc-reader.ini");
    const std::string settings((std::istreambuf_iterator<char>(ini)),
                               std::istreambuf_iterator<char>());
    EXPECT_EQ(settings, "[PCSC]\nReader=Virtual PCD 00 00\nTrace=off\n");
}

// An installed package: the tool's paths file beside the library sends the settings to the
// folder of the tool's settings and the trace to the station folder; the library's folder,
// read-only on a station, gets nothing.
TEST_F(PcscSettings, PackagedStationReadsSettingsBesideTheToolsAndTracesIntoTheStationFolder) {
    const fs::path root = fs::path(environment("CW_PCSC_DIR")) / "copies" / "packaged";
    const auto lib = copyWith("packaged/lib", "[PCSC]\nReader=No such reader\n");
    fs::create_directories(root / "etc");
    fs::create_directories(root / "station");
    std::ofstream(root / "lib" / "currentwriter.paths")
        << "[PATHS]\nSettings=../etc/currentwriter.ini\nStation=" << (root / "station").string()
        << "\n";
    std::ofstream(root / "etc" / "pcsc-reader.ini") << "[PCSC]\nReader=PCD 00 00\n";
    fs::copy_file(PCSC_PROBE, root / "lib" / "cr95hf-pcsc");
    int status = -1;
    run("'" + (root / "lib" / "cr95hf-pcsc").string() + "' trace on", status);
    EXPECT_EQ(status, 0);

    lib->detect();
    EXPECT_EQ(lib->exchange("022000").text, kRead0A0B0C0D);
    EXPECT_TRUE(fs::exists(root / "station" / "pcsc-trace.txt"));
    EXPECT_FALSE(fs::exists(root / "lib" / "pcsc-trace.txt"));
    std::ifstream ini(root / "etc" / "pcsc-reader.ini");
    const std::string settings((std::istreambuf_iterator<char>(ini)),
                               std::istreambuf_iterator<char>());
    EXPECT_EQ(settings, "[PCSC]\nReader=PCD 00 00\nTrace=on\n");
    // The probe takes its reader from the same file.
    const std::string probed =
        run("'" + (root / "lib" / "cr95hf-pcsc").string() + "' --json probe 2>&1", status);
    EXPECT_EQ(status, 0) << probed;
    EXPECT_NE(probed.find("\"reader\":\"Virtual PCD 00 00\""), std::string::npos) << probed;
}

// Fixture pcscd_refused: the virtual reader named as an ACR122U.
TEST(RefusedReader, NamedWithItsReasonAtDetectProduct) {
    const Library& lib = library();
    ASSERT_EQ(lib.plain("CR95HFDLL_USBconnect"), 0);
    const auto mcu = lib.text("CR95HFDLL_getMCUrev");
    EXPECT_EQ(mcu.text,
              "ACS ACR122U PICC Interface 00 00 - refused: its PN532 chip cannot read ISO 15693 "
              "tags");
    const auto select = lib.request("CR95HFDll_Select", "010D");
    EXPECT_EQ(select.result, 1);
    EXPECT_EQ(select.text, "8300");
    EXPECT_EQ(lib.exchange("022000").text, "8300");
    int status = -1;
    const std::string listed = probeProgram("list", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listed.find("Profile=auto: refused - known reader (\"ACR122\"): its PN532 chip"),
              std::string::npos)
        << listed;
}

// Fixture pcscd_gone: this test stops the daemon under the library and starts it again.
TEST(ReaderGone, ReportsLikeAnUnpluggedBoardAndRecoversAtTheNextDetection) {
    const Library& lib = library();
    const std::string dir = environment("CW_PCSC_DIR");
    ASSERT_FALSE(dir.empty());
    lib.detect();
    ASSERT_TRUE(lib.answersWithin("022000", withCrc("0000000000")));

    ASSERT_EQ(std::system(("bash '" + environment("CW_PCSC_STOP") + "' '" + dir + "'").c_str()), 0);
    EXPECT_NE(lib.plain("CR95HFDLL_USBhandlecheck"), 0);
    EXPECT_NE(lib.text("CR95HFDll_Echo").result, 0);
    const auto write = lib.exchange("0221000A0B0C1E");
    EXPECT_NE(write.result, 0);
    EXPECT_EQ(write.text, "");
    EXPECT_NE(lib.plain("CR95HFDll_Polling_Reading"), 0);
    EXPECT_NE(lib.plain("CR95HFDLL_USBconnect"), 0);

    ASSERT_EQ(std::system(("bash '" + environment("CW_PCSC_START") + "' '" + dir + "' '" +
                           PCSC_VIRTUAL_CARD + "' >/dev/null")
                              .c_str()),
              0);
    lib.detect();
    EXPECT_TRUE(lib.answersWithin("0221000A0B0C1E", kWriteDone));
    EXPECT_EQ(card("read 0"), "0A0B0C1E");
}

TEST(NoDaemon, ConnectFailsAndNothingAnswers) {
    const Library& lib = library();
    EXPECT_EQ(lib.text("CR95HFDll_GetDLLrev").result, 0);
    EXPECT_NE(lib.plain("CR95HFDLL_USBconnect"), 0);
    EXPECT_NE(lib.plain("CR95HFDLL_USBhandlecheck"), 0);
    for (const char* name : {"CR95HFDll_Echo", "CR95HFDLL_getMCUrev"}) {
        const auto answer = lib.text(name);
        EXPECT_NE(answer.result, 0) << name;
        EXPECT_EQ(answer.text, "") << name;
    }
    const auto select = lib.request("CR95HFDll_Select", "010D");
    EXPECT_NE(select.result, 0);
    EXPECT_EQ(select.text, "");
    // A read before any detection: no protocol selected, as the board's chip answers.
    EXPECT_EQ(lib.exchange("022000").text, "8300");
    EXPECT_NE(lib.plain("CR95HFDll_Polling_Reading"), 0);
}

// The line engineer's first run on a station without pcscd: one line saying how to get it.
TEST(NoDaemon, ProbeToolSaysHowToStartPcscd) {
    int status = -1;
    const std::string words = run(std::string(PCSC_PROBE) + " list 2>&1", status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(words.find('\n'), std::string::npos) << words;
    EXPECT_EQ(words.rfind("cr95hf-pcsc: pcscd does not answer: ", 0), 0u) << words;
    EXPECT_NE(words.find("(is pcscd installed and running? apt-get install pcscd, then start it: "
                         "systemctl start pcscd.socket, or pcscd as root)"),
              std::string::npos)
        << words;
    const std::string json = probeProgram("--json probe", status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(std::regex_match(json, std::regex(R"(\{"command":"probe","ok":false,)"
                                                  R"("detail":"pcscd does not answer: [^"]*)"
                                                  R"(systemctl start pcscd.socket[^"]*",)"
                                                  R"("ms":[0-9]+\})")))
        << json;
}

TEST(NoDaemon, ProbeToolVersionAndHelpNeedNoDaemon) {
    int status = -1;
    const std::string version = probeProgram("--version", status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(cr95hf-pcsc [0-9]+(\.[0-9]+)+)")))
        << version;
    const std::string help = probeProgram("--help", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(help.find("--version"), std::string::npos) << help;
}

}  // namespace
