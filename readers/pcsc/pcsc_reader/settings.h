#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "pcsc_reader/frames.h"

namespace pcsc_reader {

inline constexpr const char* kSettingsFileName = "pcsc-reader.ini";

// Section [PCSC] of pcsc-reader.ini beside the library.
struct Settings {
    std::string reader;  // part of the PC/SC reader name; empty: the first reader
    Addressing addressing = Addressing::kBlock;
    UidOrder uidOrder = UidOrder::kLsbFirst;
};

// The settings in `text`; nullopt when Addressing or UidOrder holds a value that
// is neither of its two, since a guess could put a code into the wrong block.
std::optional<Settings> parseSettings(const std::string& text);
// The settings file in `folder`; a missing file gives the defaults.
std::optional<Settings> loadSettings(const std::filesystem::path& folder);

}  // namespace pcsc_reader
