#include "config/production_settings.h"

#include <algorithm>
#include <filesystem>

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
    production.station = settings.readString(kSection, "Station", "");
    if (production.station.empty()) {
        production.station = hostName;
    }
    return production;
}

std::string recordsPath(const std::string& programDirectory, const std::string& records) {
    if (records.empty()) {
        return {};
    }
    const std::filesystem::path file(records);
    return file.is_absolute() ? records : (std::filesystem::path(programDirectory) / file).string();
}

}  // namespace config
