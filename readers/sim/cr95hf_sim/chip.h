#pragma once

#include <string>
#include <string_view>

#include "cr95hf_sim/scenario.h"
#include "cr95hf_sim/tag_memory.h"

namespace sim {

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
