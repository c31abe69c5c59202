#include "pcsc_reader/settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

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

// A section's name ends at ']': what follows (a comment) does not belong to it.
bool isSectionNamed(const std::string& line, std::string_view name) {
    const std::size_t close = line.find(']');
    return !line.empty() && line.front() == '[' && close != std::string::npos &&
           lowered(trimmed(line.substr(1, close - 1))) == name;
}

bool isPcscSection(const std::string& line) {
    return isSectionNamed(line, "pcsc");
}

// The whole file; nullopt with the reason when it is not a file that can be read (a folder
// opens like an empty file, and a guess from nothing is still a guess).
std::optional<std::string> fileText(const std::filesystem::path& file, std::string& problem) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        problem = "cannot read " + file.string() + ": not a file";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    if (in) {
        content << in.rdbuf();  // an empty file sets the failbit of `content`, no error
    }
    if (!in || in.bad()) {
        problem = "cannot read " + file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return content.str();
}

std::string unquoted(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Calls `setting(key, value)` for each key of `section` in `text`, read as the tool reads its
// own settings files, so that both agree on every file: a UTF-8 byte order mark is skipped;
// CR LF, LF and a lone CR end a line; ';' and '#' begin comments; a section's name ends at
// ']'; a value in matching quotes loses them; a key given twice counts the first time.
// The key comes lower-cased.
template <typename Fn>
void forEachSetting(std::string_view text, std::string_view section, Fn&& setting) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::vector<std::string> seen;
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string line = trimmed(std::string(text.substr(0, end)));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
        if (!text.empty() && text.front() == '\r') {
            text.remove_prefix(1);
        }
        if (!text.empty() && text.front() == '\n') {
            text.remove_prefix(1);
        }
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line.front() == '[') {
            inSection = isSectionNamed(line, section);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) {
            continue;
        }
        const std::string key = lowered(trimmed(line.substr(0, equals)));
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            continue;
        }
        seen.push_back(key);
        setting(key, unquoted(trimmed(line.substr(equals + 1))));
    }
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
    bool known = true;
    forEachSetting(text, "pcsc", [&](const std::string& key, const std::string& value) {
        if (key == "reader") {
            settings.reader = value;
        } else if (key == "profile") {
            known = choose(value, kProfiles, settings.profile) && known;
        } else if (key == "addressing") {
            known = choose(value, kAddressings, settings.addressing) && known;
            settings.addressingSet = !value.empty();
        } else if (key == "readle") {
            known = choose(value, kReadLes, settings.readLe) && known;
        } else if (key == "uidorder") {
            known = choose(value, kUidOrders, settings.uidOrder) && known;
        } else if (key == "trace") {
            known = choose(value, kSwitch, settings.trace) && known;
        } else {
            known = false;  // a misspelt key would leave its setting at a default unseen
        }
    });
    if (!known) {
        return std::nullopt;
    }
    return settings;
}

LoadedSettings loadSettings(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kSettingsFileName;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        return {Settings{}, {}};
    }
    std::string problem;
    const auto text = fileText(file, problem);
    if (!text) {
        return {std::nullopt, problem,
                true};  // there but unreadable: the reader's needs are unknown
    }
    auto settings = parseSettings(*text);
    if (!settings) {
        return {std::nullopt, file.string() +
                                  " holds a key or value this library does not know "
                                  "(see docs/pcsc.md)"};
    }
    return {settings, {}};
}

std::optional<Folders> findFolders(const std::filesystem::path& libraryFolder) {
    Folders folders{libraryFolder, libraryFolder};
    const std::filesystem::path file = libraryFolder / kPathsFileName;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        return folders;
    }
    std::string problem;
    const auto text = fileText(file, problem);
    if (!text) {
        return std::nullopt;  // an installed station whose folders cannot be known
    }
    forEachSetting(*text, "paths", [&](const std::string& key, const std::string& value) {
        if (value.empty()) {
            return;
        }
        if (key == "settings") {
            folders.settings = (libraryFolder / value).parent_path();
        } else if (key == "station") {
            folders.trace = libraryFolder / value;
        }
    });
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
