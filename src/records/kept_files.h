#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace records {

// Where a station's own files are, as the window and the command line know them.
struct StationFiles {
    std::string records;           // the Records setting; empty: none
    std::string stationDirectory;  // a relative Records, records-pending.db
    std::string settingsFile;
    std::string memoryFile;
    std::string dayLog;     // today's day log
    std::string workOrder;  // the work order's file; empty: none known
};

// The files an export, a report or a saved report must never replace: the record store (an
// SQLite file), the offline buffer, each with the files SQLite keeps beside it, today's day
// log, the settings file, the memory file and the work order's file with its lock.
std::vector<platform::KeptFile> keptFiles(const StationFiles& station);

}  // namespace records
