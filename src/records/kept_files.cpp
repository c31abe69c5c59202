#include "records/kept_files.h"

#include "config/production_settings.h"
#include "records/postgres_address.h"

namespace records {

std::vector<platform::KeptFile> keptFiles(const StationFiles& station) {
    std::vector<std::pair<std::string, std::string>> databases = {
        {"the offline buffer",
         config::recordsPath(station.stationDirectory, "records-pending.db")}};
    if (!station.records.empty() && !isPostgresUri(station.records)) {
        databases.emplace_back("the record store",
                               config::recordsPath(station.stationDirectory, station.records));
    }
    std::vector<platform::KeptFile> kept;
    for (const auto& [what, path] : databases) {
        kept.push_back({what + " " + path, path});
        for (const char* companion : {"-wal", "-shm", "-journal"}) {
            kept.push_back({what + " " + path + " (its " + companion + " file)", path + companion});
        }
    }
    kept.push_back({"today's day log " + station.dayLog, station.dayLog});
    kept.push_back({"the settings file " + station.settingsFile, station.settingsFile});
    kept.push_back({"the memory file " + station.memoryFile, station.memoryFile});
    if (!station.workOrder.empty()) {
        kept.push_back({"the work order's file " + station.workOrder, station.workOrder});
        kept.push_back({"the work order's file " + station.workOrder + " (its lock)",
                        station.workOrder + ".lock"});
    }
    return kept;
}

}  // namespace records
