#include "cr95hf_sim/scenario.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "cr95hf_sim/storage.h"
#include "readers_common/entry_points.h"
#include "readers_common/hex.h"

namespace sim {
namespace {

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return result;
}

bool parseBool(std::string_view text, bool& value) {
    const std::string word = lower(text);
    if (word == "yes" || word == "on" || word == "true" || word == "1") {
        value = true;
        return true;
    }
    if (word == "no" || word == "off" || word == "false" || word == "0") {
        value = false;
        return true;
    }
    return false;
}

bool parseUnsigned(std::string_view text, unsigned& value) {
    unsigned result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return false;
    }
    value = result;
    return true;
}

const char* yesNo(bool value) {
    return value ? "yes" : "no";
}

}  // namespace

bool applySetting(Scenario& scenario, std::string_view key, std::string_view value) {
    value = trim(value);
    Scenario next = scenario;
    bool ok = false;
    if (key == "plugged") {
        ok = parseBool(value, next.plugged);
    } else if (key == "tag") {
        ok = parseBool(value, next.tagPresent);
    } else if (key == "crc_error") {
        ok = parseBool(value, next.crcError);
    } else if (key == "write_lost") {
        ok = parseBool(value, next.writeLost);
    } else if (key == "collision") {
        ok = parseBool(value, next.collision);
    } else if (key == "write_error") {
        const std::string word = lower(value);
        bool flag = false;
        if (word == "timeout") {
            next.writeFault = WriteFault::kNoAnswer;
            ok = true;
        } else if (parseBool(word, flag)) {
            next.writeFault = flag ? WriteFault::kErrorCode : WriteFault::kNone;
            next.writeErrorCode = 0x0F;
            ok = true;
        } else if (const auto code = readers_common::parseHex(value); code && code->size() == 1) {
            next.writeFault = WriteFault::kErrorCode;
            next.writeErrorCode = code->front();
            ok = true;
        }
    } else if (key == "fail") {
        next.failingEntryPoints.clear();
        std::string names(value);
        std::replace(names.begin(), names.end(), ',', ' ');
        std::istringstream words(names);
        ok = true;
        for (std::string name; words >> name;) {
            ok = ok && readers_common::isEntryPointName(name);
            next.failingEntryPoints.insert(name);
        }
    } else if (key == "delay_ms") {
        ok = parseUnsigned(value, next.delayMs) && next.delayMs <= kMaxDelayMs;
    } else if (key == "block_size") {
        ok = parseUnsigned(value, next.blockSize) && (next.blockSize == 4 || next.blockSize == 8);
    } else if (key == "block_count") {
        ok = parseUnsigned(value, next.blockCount) && next.blockCount >= 1 &&
             next.blockCount <= kMaxBlockCount;
    } else if (key == "uid") {
        const auto bytes = readers_common::parseHex(value);
        ok = bytes && bytes->size() == next.uid.size();
        if (ok) {
            std::copy(bytes->begin(), bytes->end(), next.uid.begin());
        }
    }
    if (ok) {
        scenario = next;
    }
    return ok;
}

Scenario parseScenario(std::string_view text) {
    Scenario scenario;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        const std::string_view content = trim(line);
        if (content.empty() || content.front() == '#' || content.front() == ';') {
            continue;
        }
        const auto equals = content.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        applySetting(scenario, lower(trim(content.substr(0, equals))), content.substr(equals + 1));
    }
    return scenario;
}

std::string uidText(const Scenario& scenario) {
    return readers_common::toHex(scenario.uid);
}

void nextUid(Scenario& scenario) {
    for (auto byte = scenario.uid.rbegin(); byte != scenario.uid.rend(); ++byte) {
        if (++*byte != 0) {
            break;
        }
    }
}

std::string writeFaultText(const Scenario& scenario) {
    switch (scenario.writeFault) {
        case WriteFault::kNone:
            return "no";
        case WriteFault::kNoAnswer:
            return "timeout";
        case WriteFault::kErrorCode:
            break;
    }
    return readers_common::toHex(std::span(&scenario.writeErrorCode, 1));
}

std::string formatScenario(const Scenario& scenario) {
    std::string fail;
    for (const auto& name : scenario.failingEntryPoints) {
        fail += (fail.empty() ? "" : " ") + name;
    }
    std::ostringstream out;
    out << "# Simulated reader board (see sim/README.md); read on every library call.\n"
        << "plugged = " << yesNo(scenario.plugged) << '\n'
        << "tag = " << yesNo(scenario.tagPresent) << '\n'
        << "write_error = " << writeFaultText(scenario) << '\n'
        << "write_lost = " << yesNo(scenario.writeLost) << '\n'
        << "crc_error = " << yesNo(scenario.crcError) << '\n'
        << "collision = " << yesNo(scenario.collision) << '\n'
        << "fail = " << fail << '\n'
        << "delay_ms = " << scenario.delayMs << '\n'
        << "block_size = " << scenario.blockSize << '\n'
        << "block_count = " << scenario.blockCount << '\n'
        << "uid = " << uidText(scenario) << '\n';
    return out.str();
}

Scenario loadScenario(const std::filesystem::path& directory) {
    const auto text = readTextFile(directory / kScenarioFileName);
    return text ? parseScenario(*text) : Scenario{};
}

bool saveScenario(const std::filesystem::path& directory, const Scenario& scenario) {
    return replaceTextFile(directory / kScenarioFileName, formatScenario(scenario));
}

}  // namespace sim
