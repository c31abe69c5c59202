#pragma once

#include <optional>
#include <string>
#include <vector>

namespace production {

// One row of table `devices`: one write attempt at one station.
struct DeviceRecord {
    std::string time;  // UTC, YYYY-MM-DDTHH:MM:SS.mmmZ
    std::string station;
    std::string model;
    std::string current;
    std::string code;
    std::string uid;     // 16 hex digits, most significant byte first; empty when unknown
    std::string result;  // pass, fail or duplicate
    std::string detail;  // why it failed, or override
};

// Where the per-device records go. Every call returns false with `error` set to words for
// the operator when the records cannot be kept.
class RecordStore {
public:
    virtual ~RecordStore() = default;
    virtual bool open(std::string& error) = 0;
    virtual bool add(const DeviceRecord& record, std::string& error) = 0;
    // The latest `pass` row of the UID, if any.
    virtual bool findPassed(const std::string& uid, std::optional<DeviceRecord>& found,
                            std::string& error) = 0;
    // Rows with from <= time < to (the same text form as `time`), oldest first.
    virtual bool rows(const std::string& from, const std::string& to,
                      std::vector<DeviceRecord>& out, std::string& error) = 0;
};

}  // namespace production
