#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace sim {

// How the tag treats Write Single Block requests.
enum class WriteFault {
    kNone,       // writes work
    kErrorCode,  // the tag answers with its error flag and `writeErrorCode`
    kNoAnswer,   // the tag stays silent: the chip reports "8700"
};

// What the board, the air and the tag do; read from cr95hf-sim.ini on every call
// so that it can be changed while a program uses the library.
struct Scenario {
    bool plugged = true;
    bool tagPresent = true;
    WriteFault writeFault = WriteFault::kNone;
    std::uint8_t writeErrorCode = 0x0F;
    // Writes the tag confirms without changing the block (a torn write).
    bool writeLost = false;
    bool crcError = false;
    bool collision = false;
    // Entry point names that fail (result 1, nothing written).
    std::set<std::string> failingEntryPoints;
    unsigned delayMs = 0;
    unsigned blockSize = 4;
    unsigned blockCount = 28;
    // As printed, most significant byte first; the tag sends it the other way round.
    std::array<std::uint8_t, 8> uid = {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78};
};

inline constexpr unsigned kMaxDelayMs = 60000;
inline constexpr unsigned kMaxBlockCount = 256;

// Sets one key from its text; false (and `scenario` unchanged) for an unknown
// key or a value out of range.
bool applySetting(Scenario& scenario, std::string_view key, std::string_view value);

// "key = value" lines, '#' comments; unknown keys and bad values keep the default.
Scenario parseScenario(std::string_view text);
std::string formatScenario(const Scenario& scenario);

// Defaults when the file is missing.
Scenario loadScenario(const std::filesystem::path& directory);
bool saveScenario(const std::filesystem::path& directory, const Scenario& scenario);

std::string uidText(const Scenario& scenario);
// The UID read as one 64-bit number, plus one (wrapping around).
void nextUid(Scenario& scenario);
std::string writeFaultText(const Scenario& scenario);

}  // namespace sim
