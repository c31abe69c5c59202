#include "config/production_settings.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace config {
namespace {

constexpr const char* kSection = "PRODUCTION";

bool readSwitch(const IniFile& settings, const char* key) {
    return settings.readInteger(kSection, key, 0) != 0;
}

}  // namespace

ProductionSettings readProductionSettings(const IniFile& settings, const std::string& hostName) {
    ProductionSettings production;
    production.enabled = !settings.readKeyNames(kSection).empty();
    if (!production.enabled) {
        production.station = hostName;
        return production;
    }
    production.verify = readSwitch(settings, "Verify");
    production.autoStart = readSwitch(settings, "AutoStart");
    production.duplicateGuard = readSwitch(settings, "DuplicateGuard");
    production.label = settings.readInteger(kSection, "Label", 1) != 0;
    production.sound = readSwitch(settings, "Sound");
    production.pollIntervalMs = std::clamp<std::int32_t>(
        settings.readInteger(kSection, "PollInterval", ProductionSettings::kDefaultPollIntervalMs),
        ProductionSettings::kMinPollIntervalMs, ProductionSettings::kMaxPollIntervalMs);
    production.records = settings.readString(kSection, "Records", "");
    production.shifts =
        parseShifts(settings.readString(kSection, "Shifts", ""), production.shiftsProblem);
    production.station = settings.readString(kSection, "Station", "");
    if (production.station.empty()) {
        production.station = hostName;
    }
    return production;
}

std::vector<int> parseShifts(const std::string& value, std::string& problem) {
    problem.clear();
    if (value.find_first_not_of(" \t") == std::string::npos) {
        return {};
    }
    std::vector<int> shifts;
    std::stringstream list(value);
    std::string item;
    while (std::getline(list, item, ',')) {
        const auto first = item.find_first_not_of(" \t");
        const auto last = item.find_last_not_of(" \t");
        item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
        const bool digits = item.size() == 5 && item[2] == ':' &&
                            std::all_of(item.begin(), item.end(),
                                        [](char c) { return c == ':' || (c >= '0' && c <= '9'); });
        const int hour = digits ? std::stoi(item.substr(0, 2)) : -1;
        const int minute = digits ? std::stoi(item.substr(3, 2)) : -1;
        // Whole quarters: the records are counted per UTC quarter of an hour, which lies in one
        // shift only when shifts start on quarters.
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || minute % 15 != 0) {
            problem = "Shifts=" + value + " in [PRODUCTION]: \"" + item +
                      "\" is not a local time HH:MM on a quarter of an hour (00, 15, 30, 45)";
            return {};
        }
        shifts.push_back(hour * 60 + minute);
    }
    std::sort(shifts.begin(), shifts.end());
    if (std::adjacent_find(shifts.begin(), shifts.end()) != shifts.end()) {
        problem = "Shifts=" + value + " in [PRODUCTION] names a time twice";
        return {};
    }
    return shifts;
}

std::string recordsPath(const std::string& programDirectory, const std::string& records) {
    if (records.empty()) {
        return {};
    }
    const std::filesystem::path file(records);
    return file.is_absolute() ? records : (std::filesystem::path(programDirectory) / file).string();
}

}  // namespace config
