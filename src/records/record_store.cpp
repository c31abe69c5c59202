#include "records/record_store.h"

#include "records/record_time.h"

namespace records {

std::optional<DeviceRecord> MemoryRecordStore::findPassed(const std::string& uid) {
    for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
        if (row->uid == uid && row->result == kPass) {
            return *row;
        }
    }
    return std::nullopt;
}

Counts MemoryRecordStore::counts(const std::string& station, const std::string& fromTime,
                                 const std::string& toTime) {
    const std::string from = textBound(fromTime);
    const std::string to = textBound(toTime);
    Counts counts;
    for (const DeviceRecord& row : rows_) {
        if (row.station != station || row.time < from || row.time >= to) {
            continue;
        }
        if (row.result == kPass) {
            ++counts.passes;
        } else if (row.result == kFail) {
            ++counts.failures;
        } else {
            ++counts.duplicates;
        }
    }
    return counts;
}

std::vector<DeviceRecord> MemoryRecordStore::rowsBetween(const std::string& fromTime,
                                                         const std::string& toTime) {
    const std::string from = textBound(fromTime);
    const std::string to = textBound(toTime);
    std::vector<DeviceRecord> rows;
    for (const DeviceRecord& row : rows_) {
        if (row.time >= from && row.time < to) {
            rows.push_back(row);
        }
    }
    return rows;
}

}  // namespace records
