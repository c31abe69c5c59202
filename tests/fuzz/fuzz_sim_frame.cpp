// The simulated board's request handling. The input holds up to three parts
// separated by NUL bytes: the scenario file, the tag's state file, and request
// lines; a line starting with "P" is a protocol selection, any other an
// exchange with the tag. Answers must fit the caller's buffer and be hex text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cr95hf_sim/chip.h"
#include "cr95hf_sim/scenario.h"
#include "cr95hf_sim/tag_memory.h"
#include "readers_common/chip.h"

namespace {

std::string_view nextPart(std::string_view& rest, char separator) {
    const std::size_t end = rest.find(separator);
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return part;
}

void checkAnswer(const std::string& answer) {
    if (answer.size() < 4 || answer.size() % 2 != 0 ||
        answer.size() >= readers_common::kResponseBufferSize ||
        answer.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const sim::Scenario scenario = sim::parseScenario(nextPart(rest, '\0'));
    sim::TagMemory memory = sim::TagMemory::parse(nextPart(rest, '\0'));
    if (sim::parseScenario(sim::formatScenario(scenario)).blockSize != scenario.blockSize) {
        std::abort();  // the control program's saved scenario reads back the same
    }
    sim::Session session{true, true};
    while (!rest.empty()) {
        const std::string_view line = nextPart(rest, '\n');
        if (!line.empty() && line.front() == 'P') {
            checkAnswer(sim::selectProtocol(line.substr(1), session));
        } else {
            checkAnswer(sim::sendReceive(line, session, scenario, memory).answer);
        }
    }
    memory = sim::TagMemory::parse(memory.format());
    return 0;
}
