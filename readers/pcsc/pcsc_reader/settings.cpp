#include "pcsc_reader/settings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>

namespace pcsc_reader {
namespace {

std::string trimmed(const std::string& text) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One of a setting's two words, either letter case; an empty value is the first.
// False for any other word.
template <typename Choice>
bool chooseBetween(const std::string& value, std::string_view first, Choice firstChoice,
                   std::string_view second, Choice secondChoice, Choice& chosen) {
    const std::string word = lowered(value);
    if (word == first || word.empty()) {
        chosen = firstChoice;
        return true;
    }
    if (word == second) {
        chosen = secondChoice;
        return true;
    }
    return false;
}

}  // namespace

std::optional<Settings> parseSettings(const std::string& text) {
    Settings settings;
    std::istringstream lines(text);
    std::string line;
    bool inSection = false;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line.front() == '[') {
            inSection =
                line.back() == ']' && lowered(trimmed(line.substr(1, line.size() - 2))) == "pcsc";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) {
            continue;
        }
        const std::string key = lowered(trimmed(line.substr(0, equals)));
        const std::string value = trimmed(line.substr(equals + 1));
        if (key == "reader") {
            settings.reader = value;
        } else if (key == "addressing") {
            if (!chooseBetween(value, "block", Addressing::kBlock, "byte", Addressing::kByte,
                               settings.addressing)) {
                return std::nullopt;
            }
        } else if (key == "uidorder") {
            if (!chooseBetween(value, "lsb-first", UidOrder::kLsbFirst, "msb-first",
                               UidOrder::kMsbFirst, settings.uidOrder)) {
                return std::nullopt;
            }
        }
    }
    return settings;
}

std::optional<Settings> loadSettings(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path file = folder / kSettingsFileName;
    if (!std::filesystem::exists(file, error)) {
        return Settings{};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;  // there but unreadable: the reader's needs are unknown
    }
    std::ostringstream content;
    content << in.rdbuf();
    return parseSettings(content.str());
}

}  // namespace pcsc_reader
