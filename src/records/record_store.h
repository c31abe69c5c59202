#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace records {

// One write attempt, as stored in table `devices`.
struct DeviceRecord {
    std::string time;  // UTC, YYYY-MM-DDTHH:MM:SS.mmmZ
    std::string station;
    std::string model;
    std::string current;
    std::string code;
    std::string uid;         // 16 hex digits, most significant byte first; empty when unknown
    std::string result;      // "pass", "fail" or "duplicate"
    std::string detail;      // why it failed, or "override"
    std::string order = {};  // the work order's number; empty without one
    bool operator==(const DeviceRecord&) const = default;
};

inline constexpr const char* kPass = "pass";
inline constexpr const char* kFail = "fail";
inline constexpr const char* kDuplicate = "duplicate";

// The rows of one result kind between two times.
struct Counts {
    int passes = 0;
    int failures = 0;
    int duplicates = 0;
};

// How a store stands between its calls: the line's server reached or not, rows waiting for it.
struct StoreStatus {
    bool offline = false;      // the line's server cannot be reached: rows go to the buffer
    std::int64_t waiting = 0;  // rows in the buffer, waiting for the server
    bool operator==(const StoreStatus&) const = default;
};

// A store that could not be opened, read or written; the message names the
// store and the reason.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the per-device records go. Every call opens the store first if it is
// not open yet, and throws RecordError when the store cannot do what is asked.
// Range bounds are compared as times, whatever their year (see textBound).
class RecordStore {
public:
    virtual ~RecordStore() = default;

    // Opens (and creates on first use) the store.
    virtual void open() = 0;
    // Throws unless a row could be stored now; stores nothing.
    virtual void checkWritable() = 0;
    virtual void add(const DeviceRecord& record) = 0;
    // The latest "pass" row of the UID.
    virtual std::optional<DeviceRecord> findPassed(const std::string& uid) = 0;
    // One station's rows with from <= time < to.
    virtual Counts counts(const std::string& station, const std::string& from,
                          const std::string& to) = 0;
    // Every row with from <= time < to, in the order they were stored.
    virtual std::vector<DeviceRecord> rowsBetween(const std::string& from,
                                                  const std::string& to) = 0;
    // Whether the rows outlive the program (counters then count today's rows).
    virtual bool persistent() const = 0;
    // How the store stands now; a store without a server is never offline.
    virtual StoreStatus status() { return {}; }
    // Called now and then between devices: a store waiting for its server asks it again.
    virtual void retry() {}
    // Records wait to go to the server in steps, each within a bound: retry() sends the next.
    virtual bool sending() const { return false; }
    // How often the store came back after its server was away: what it counts may have
    // changed meanwhile (rows sent from the buffer, rows other programs stored).
    virtual int comebacks() const { return 0; }
};

// Rows kept in memory for the life of the program: the duplicate guard and the
// counters without a Records file.
class MemoryRecordStore : public RecordStore {
public:
    void open() override {}
    void checkWritable() override {}
    void add(const DeviceRecord& record) override { rows_.push_back(record); }
    std::optional<DeviceRecord> findPassed(const std::string& uid) override;
    Counts counts(const std::string& station, const std::string& from,
                  const std::string& to) override;
    std::vector<DeviceRecord> rowsBetween(const std::string& from, const std::string& to) override;
    bool persistent() const override { return false; }

private:
    std::vector<DeviceRecord> rows_;
};

}  // namespace records
