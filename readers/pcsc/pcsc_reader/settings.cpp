#include "pcsc_reader/settings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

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
            const std::string choice = lowered(value);
            if (choice == "block" || choice.empty()) {
                settings.addressing = Addressing::kBlock;
            } else if (choice == "byte") {
                settings.addressing = Addressing::kByte;
            } else {
                return std::nullopt;
            }
        } else if (key == "uidorder") {
            const std::string choice = lowered(value);
            if (choice == "lsb-first" || choice.empty()) {
                settings.uidOrder = UidOrder::kLsbFirst;
            } else if (choice == "msb-first") {
                settings.uidOrder = UidOrder::kMsbFirst;
            } else {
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
