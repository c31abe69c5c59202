#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cr95hf_sim/scenario.h"
#include "cr95hf_sim/tag_memory.h"

namespace sim {

// The chip's own answers (result code and a zero length byte).
inline constexpr const char* kChipOk = "0000";
inline constexpr const char* kInvalidLength = "8200";
inline constexpr const char* kInvalidProtocol = "8300";
inline constexpr const char* kCommunicationError = "8600";
inline constexpr const char* kNoAnswer = "8700";
inline constexpr const char* kEchoAnswer = "5500";

// Longest request the chip takes: 253 bytes, two digits each.
inline constexpr std::size_t kMaxRequestChars = 506;
// The callers' response buffer, terminator included.
inline constexpr std::size_t kResponseBufferSize = 512;

// What the board remembers between calls of one process. A real board forgets it
// when unplugged, and so does the library.
struct Session {
    bool connected = false;
    bool iso15693 = false;
};

// Protocol selection ("010D"): updates `session` and returns the chip's answer.
std::string selectProtocol(std::string_view request, Session& session);

struct Exchange {
    std::string answer;
    bool memoryChanged = false;
};

// One request to the tag in ISO 15693 mode and the chip's answer: "80", length,
// tag bytes, CRC, status; or a chip error code. Malformed requests never reach
// the tag.
Exchange sendReceive(std::string_view request, const Session& session, const Scenario& scenario,
                     TagMemory& memory);

}  // namespace sim
