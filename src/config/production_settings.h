#pragma once

#include <string>
#include <vector>

#include "config/ini_file.h"

namespace config {

// The [PRODUCTION] section. Production mode is on when the section has at least
// one key; without it the station behaves as it always has.
struct ProductionSettings {
    bool enabled = false;
    bool verify = false;          // Verify: read block 0 back after a confirmed write
    bool autoStart = false;       // AutoStart: continuous mode
    int pollIntervalMs = 200;     // PollInterval: between two looks for a tag
    std::string records;          // Records: record store file, relative to the program folder
    bool duplicateGuard = false;  // DuplicateGuard: refuse UIDs that already passed
    std::string station;          // Station: the station's name in the records
    bool label = true;            // Label: 0 for lines that label their devices elsewhere
    bool sound = false;           // Sound: a sound per result
    // Shifts: the local times the line's shifts start, as minutes after midnight in ascending
    // order (e.g. 06:00,14:00,22:00). Empty: the report has a page per local day.
    std::vector<int> shifts;
    std::string shiftsProblem;  // why a Shifts value was not taken; empty when it was

    static constexpr int kMinPollIntervalMs = 50;
    static constexpr int kMaxPollIntervalMs = 5000;
    static constexpr int kDefaultPollIntervalMs = 200;

    // Whether every write first learns the tag's UID (and then addresses it). A verify
    // needs it too: read back unaddressed, a tag swapped in after a lost write could pass.
    bool learnsUid() const { return !records.empty() || duplicateGuard || autoStart || verify; }
};

// Reads the section. A switch is on for a non-zero integer; a PollInterval that
// is not an integer keeps the default, one out of range is brought to the
// nearest bound. `hostName` is the Station when the key is missing or empty.
ProductionSettings readProductionSettings(const IniFile& settings, const std::string& hostName);

// A Shifts value: local times HH:MM on whole quarters of an hour, separated by commas, each
// once. Returns them as minutes after midnight, ascending; empty with `problem` set when the
// value cannot be taken (an empty value: no shifts, no problem).
std::vector<int> parseShifts(const std::string& value, std::string& problem);

// The record store's file: `records` inside `programDirectory`, unless absolute.
std::string recordsPath(const std::string& programDirectory, const std::string& records);

}  // namespace config
