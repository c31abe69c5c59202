#include "config/ini_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/files.h"

namespace config {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Letter case is folded for ASCII letters only, whatever the process's locale.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = lowerAscii(c);
    }
    return lower;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

// Calls `line(text)` for each line in [pos, end); CR LF, LF and a lone CR all end a line.
template <typename Fn>
void forEachLine(std::string_view text, std::size_t pos, std::size_t end, Fn&& line) {
    while (pos < end) {
        const char* data = text.data();
        const void* lf = std::memchr(data + pos, '\n', end - pos);
        std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : end;
        if (const void* cr = std::memchr(data + pos, '\r', stop - pos)) {
            stop = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
        }
        line(text.substr(pos, stop - pos));
        pos = stop;
        if (pos < end && text[pos] == '\r')
            ++pos;
        if (pos < end && text[pos] == '\n')
            ++pos;
    }
}

std::string unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return std::string(value.substr(1, value.size() - 2));
    }
    return std::string(value);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hex digits as a 32-bit pattern (so $FFFFFFFF is -1, as on the original platform);
// more than 32 bits do not convert.
bool parseHex(const std::string& digits, std::int32_t& value) {
    if (digits.empty()) {
        return false;
    }
    std::uint64_t result = 0;
    for (char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            return false;
        }
        result = result * 16 + static_cast<std::uint64_t>(digit);
        if (result > std::numeric_limits<std::uint32_t>::max()) {
            return false;
        }
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
    return true;
}

}  // namespace

bool parseInteger(const std::string& text, std::int32_t& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parseHex(text.substr(2), value);
    }
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i < text.size() && text[i] == '$') {
        std::int32_t hex = 0;
        if (!parseHex(text.substr(i + 1), hex)) {
            return false;
        }
        value = negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(hex)) : hex;
        return true;
    }
    if (i >= text.size()) {
        return false;
    }
    std::int64_t result = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        result = result * 10 + (text[i] - '0');
        if (result > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) {
            return false;
        }
    }
    if (negative) {
        result = -result;
    }
    if (result > std::numeric_limits<std::int32_t>::max() ||
        result < std::numeric_limits<std::int32_t>::min()) {
        return false;
    }
    value = static_cast<std::int32_t>(result);
    return true;
}

IniFile::IniFile(const std::string& path) {
    std::string content;
    if (platform::readWholeFile(path, content)) {
        parse(std::move(content));
    }
}

IniFile IniFile::fromText(const std::string& text) {
    IniFile file;
    file.parse(text);
    return file;
}

// Only the section lines are looked at here: the file is searched for "[" at
// the start of a line (after blanks), and each section keeps the span of its lines.
void IniFile::parse(std::string text) {
    text_ = std::move(text);
    // A UTF-8 byte-order mark written by an editor is not part of the first line.
    const std::size_t start = text_.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const std::size_t size = text_.size();
    const char* data = text_.data();
    Section* current = nullptr;
    std::size_t pos = start;
    while (pos < size) {
        const void* found = std::memchr(data + pos, '[', size - pos);
        if (found == nullptr) {
            break;
        }
        const auto bracket = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        pos = bracket + 1;
        std::size_t lineStart = bracket;
        while (lineStart > start && isBlank(data[lineStart - 1])) {
            --lineStart;
        }
        if (lineStart > start && data[lineStart - 1] != '\n' && data[lineStart - 1] != '\r') {
            continue;  // a "[" inside a key line
        }
        std::size_t lineEnd = bracket;
        while (lineEnd < size && data[lineEnd] != '\r' && data[lineEnd] != '\n') {
            ++lineEnd;
        }
        pos = lineEnd;
        if (current != nullptr) {
            current->end = lineStart;
        }
        const std::string_view line =
            trim(std::string_view(text_).substr(bracket, lineEnd - bracket));
        const std::size_t close = line.find(']');
        const std::string_view name = trim(
            line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        // A section written twice: like the profile functions, keep reading
        // only the first one and ignore the later copy's lines.
        if (name.empty() || !sectionIndex_.try_emplace(lowerCase(name), sections_.size()).second) {
            current = nullptr;
            continue;
        }
        sections_.push_back(Section{std::string(name), lineEnd, size, std::nullopt});
        current = &sections_.back();
    }
}

const std::vector<IniFile::Entry>& IniFile::entriesOf(const Section& section) const {
    if (section.entries) {
        return *section.entries;
    }
    std::vector<Entry> entries;
    std::unordered_set<std::string> seen;
    forEachLine(text_, section.begin, section.end, [&](std::string_view raw) {
        const std::string_view line = trim(raw);
        if (line.empty() || line[0] == ';') {
            return;  // blank line or comment
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return;  // not a key line
        }
        const std::string_view key = trim(line.substr(0, equals));
        if (key.empty() || !seen.insert(lowerCase(key)).second) {
            return;  // a repeated key keeps its first value
        }
        entries.push_back(Entry{std::string(key), std::string(trim(line.substr(equals + 1)))});
    });
    section.entries = std::move(entries);
    return *section.entries;
}

const IniFile::Section* IniFile::findSection(const std::string& name) const {
    if (name.empty()) {
        return nullptr;
    }
    const auto found = sectionIndex_.find(lowerCase(name));
    return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    const Section* found = findSection(section);
    if (found == nullptr || key.empty()) {
        return defaultValue;
    }
    for (const Entry& entry : entriesOf(*found)) {
        if (equalsIgnoreCase(entry.key, key)) {
            std::string value = unquote(entry.value);
            if (value.size() > kMaxValueLength) {
                value.resize(kMaxValueLength);
            }
            return value;
        }
    }
    return defaultValue;
}

std::vector<std::string> IniFile::readKeyNames(const std::string& section) const {
    std::vector<std::string> names;
    if (const Section* found = findSection(section)) {
        for (const Entry& entry : entriesOf(*found)) {
            names.push_back(entry.key);
        }
    }
    return names;
}

std::int32_t IniFile::readInteger(const std::string& section, const std::string& key,
                                  std::int32_t defaultValue) const {
    std::int32_t value = 0;
    return parseInteger(readString(section, key, ""), value) ? value : defaultValue;
}

}  // namespace config
