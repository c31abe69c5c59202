#include "config/ini_file.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "platform/files.h"

namespace config {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string trim(const std::string& text) {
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

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string unquote(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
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
        parse(content);
    }
}

IniFile IniFile::fromText(const std::string& text) {
    IniFile file;
    file.parse(text);
    return file;
}

void IniFile::parse(const std::string& input) {
    std::string text = input;
    // A UTF-8 byte-order mark written by an editor is not part of the first line.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.erase(0, 3);
    }
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = trim(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;

        if (line.empty() || line[0] == ';') {
            continue;  // blank line or comment
        }
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            const std::string name =
                trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // A section written twice: like the profile functions, keep reading
            // only the first one and ignore the later copy's lines.
            if (findSection(name) != nullptr) {
                current = nullptr;
                continue;
            }
            sections_.push_back(Section{name, {}});
            current = &sections_.back();
            continue;
        }
        const std::size_t equals = line.find('=');
        if (current == nullptr || equals == std::string::npos) {
            continue;  // outside a section, or not a key line
        }
        const std::string key = trim(line.substr(0, equals));
        if (key.empty()) {
            continue;
        }
        const bool known =
            std::any_of(current->entries.begin(), current->entries.end(),
                        [&](const Entry& e) { return equalsIgnoreCase(e.key, key); });
        if (!known) {  // a repeated key keeps its first value
            current->entries.push_back(Entry{key, trim(line.substr(equals + 1))});
        }
    }
}

const IniFile::Section* IniFile::findSection(const std::string& name) const {
    if (name.empty()) {
        return nullptr;
    }
    for (const Section& section : sections_) {
        if (equalsIgnoreCase(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    const Section* found = findSection(section);
    if (found == nullptr || key.empty()) {
        return defaultValue;
    }
    for (const Entry& entry : found->entries) {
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
        for (const Entry& entry : found->entries) {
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
