#include "pcsc_reader/settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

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

template <typename Choice, std::size_t N>
using Words = std::array<std::pair<std::string_view, Choice>, N>;

constexpr Words<Profile, 3> kProfiles{{{"auto", Profile::kAuto},
                                       {"storage", Profile::kStorage},
                                       {"transparent", Profile::kTransparent}}};
constexpr Words<Addressing, 3> kAddressings{{{"block", Addressing::kBlock},
                                             {"byte", Addressing::kByte},
                                             {"block-p1", Addressing::kBlockInP1}}};
constexpr Words<UidOrder, 3> kUidOrders{{{"auto", UidOrder::kAuto},
                                         {"lsb-first", UidOrder::kLsbFirst},
                                         {"msb-first", UidOrder::kMsbFirst}}};
constexpr Words<std::uint8_t, 2> kReadLes{{{"04", 0x04}, {"00", 0x00}}};
constexpr Words<bool, 2> kSwitch{{{"off", false}, {"on", true}}};

// One of a setting's words, either letter case; an empty value is the first word (the
// default). False for any other word.
template <typename Choice, std::size_t N>
bool choose(const std::string& value, const Words<Choice, N>& words, Choice& chosen) {
    const std::string word = lowered(value);
    if (word.empty()) {
        chosen = words.front().second;
        return true;
    }
    for (const auto& [name, choice] : words) {
        if (word == name) {
            chosen = choice;
            return true;
        }
    }
    return false;
}

template <typename Choice, std::size_t N>
const char* nameOf(Choice choice, const Words<Choice, N>& words) {
    for (const auto& [name, candidate] : words) {
        if (candidate == choice) {
            return name.data();
        }
    }
    return "";
}

bool isSection(const std::string& line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

bool isSectionNamed(const std::string& line, std::string_view name) {
    return isSection(line) && lowered(trimmed(line.substr(1, line.size() - 2))) == name;
}

bool isPcscSection(const std::string& line) {
    return isSectionNamed(line, "pcsc");
}

std::optional<std::string> fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

const char* profileName(Profile profile) {
    return nameOf(profile, kProfiles);
}
const char* addressingName(Addressing addressing) {
    return nameOf(addressing, kAddressings);
}
const char* uidOrderName(UidOrder order) {
    return nameOf(order, kUidOrders);
}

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
            inSection = isPcscSection(line);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) {
            continue;
        }
        const std::string key = lowered(trimmed(line.substr(0, equals)));
        const std::string value = trimmed(line.substr(equals + 1));
        bool known = true;
        if (key == "reader") {
            settings.reader = value;
        } else if (key == "profile") {
            known = choose(value, kProfiles, settings.profile);
        } else if (key == "addressing") {
            known = choose(value, kAddressings, settings.addressing);
            settings.addressingSet = !value.empty();
        } else if (key == "readle") {
            known = choose(value, kReadLes, settings.readLe);
        } else if (key == "uidorder") {
            known = choose(value, kUidOrders, settings.uidOrder);
        } else if (key == "trace") {
            known = choose(value, kSwitch, settings.trace);
        }
        if (!known) {
            return std::nullopt;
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
    const auto text = fileText(file);
    if (!text) {
        return std::nullopt;  // there but unreadable: the reader's needs are unknown
    }
    return parseSettings(*text);
}

Folders findFolders(const std::filesystem::path& libraryFolder) {
    Folders folders{libraryFolder, libraryFolder};
    const auto text = fileText(libraryFolder / kPathsFileName);
    if (!text) {
        return folders;
    }
    std::istringstream lines(*text);
    bool inSection = false;
    for (std::string line; std::getline(lines, line);) {
        line = trimmed(line);
        if (!line.empty() && line.front() == '[') {
            inSection = isSectionNamed(line, "paths");
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) {
            continue;
        }
        const std::string key = lowered(trimmed(line.substr(0, equals)));
        const std::string value = trimmed(line.substr(equals + 1));
        if (value.empty()) {
            continue;
        }
        if (key == "settings") {
            folders.settings = (libraryFolder / value).parent_path();
        } else if (key == "station") {
            folders.trace = libraryFolder / value;
        }
    }
    return folders;
}

std::string withSetting(const std::string& text, const std::string& key, const std::string& value) {
    const std::string line = key + "=" + value;
    std::istringstream lines(text);
    std::string out;
    std::string raw;
    bool inSection = false;
    bool sectionSeen = false;
    bool done = false;
    while (std::getline(lines, raw)) {
        const bool carriageReturn = !raw.empty() && raw.back() == '\r';
        const std::string eol = carriageReturn ? "\r\n" : "\n";
        const std::string current = trimmed(raw);
        if (!current.empty() && current.front() == '[') {
            if (inSection && !done) {
                out += line + eol;  // the end of [PCSC] without the key
                done = true;
            }
            inSection = isPcscSection(current);
            sectionSeen = sectionSeen || inSection;
        } else if (inSection && !done) {
            const std::size_t equals = current.find('=');
            if (equals != std::string::npos &&
                lowered(trimmed(current.substr(0, equals))) == lowered(key)) {
                out += line + eol;
                done = true;
                continue;
            }
        }
        out += raw + "\n";  // a CR LF line keeps its CR
    }
    if (!done) {
        if (!sectionSeen) {
            out += (out.empty() ? "" : "\n") + std::string("[PCSC]\n");
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace pcsc_reader
