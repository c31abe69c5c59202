#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace config {

// The settings file, read the way the tool has always read it:
// - section and key names match without regard to letter case;
// - blanks around names and values are dropped, and one pair of enclosing
//   double or single quotes is removed from a value;
// - a value is cut at 2047 characters;
// - an empty section or key name finds nothing.
// The file is read once when the object is made ("opened") and answered from
// memory afterwards; a missing file behaves as an empty one. Reading never throws.
// A section's lines are taken apart when it is first asked for, so that opening
// a large file costs one pass over its bytes.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const std::string& path);
    // For tests and tools: parse text as if it were the file's content.
    static IniFile fromText(const std::string& text);

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Every key name of the section, in file order, each once.
    std::vector<std::string> readKeyNames(const std::string& section) const;
    // Decimal with optional sign, "0x"/"0X" or "$" hexadecimal, within 32 bits;
    // anything else gives the default.
    std::int32_t readInteger(const std::string& section, const std::string& key,
                             std::int32_t defaultValue) const;

    static constexpr std::size_t kMaxValueLength = 2047;

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::size_t begin = 0;  // the lines after the section's name, in text_
        std::size_t end = 0;
        mutable std::optional<std::vector<Entry>> entries;  // taken apart at first use
    };
    const Section* findSection(const std::string& name) const;
    const std::vector<Entry>& entriesOf(const Section& section) const;
    void parse(std::string text);

    std::string text_;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_;  // lower-case name -> first one
};

// The integer conversion on its own, for values already read as text.
bool parseInteger(const std::string& text, std::int32_t& value);

}  // namespace config
