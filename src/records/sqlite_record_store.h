#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"

#include "records/record_store.h"

struct sqlite3;

namespace records {

// The records in one SQLite file: table `devices`, WAL journal, created on first use.
// SQLite's own library is called directly rather than through Qt SQL, and loaded on first
// use: the device's path then never loads Qt's driver plugin. Only bound parameters reach the SQL.
// A failed call closes the file, so the next call opens it afresh. Every call first makes sure the
// name still leads to the file first opened: one replaced or removed while open (whose rows would
// go nowhere) fails every call until that file is back.
class SqliteRecordStore : public RecordStore {
public:
    explicit SqliteRecordStore(std::string path);
    ~SqliteRecordStore() override;
    SqliteRecordStore(const SqliteRecordStore&) = delete;
    SqliteRecordStore& operator=(const SqliteRecordStore&) = delete;

    void open() override;
    void checkWritable() override;
    void add(const DeviceRecord& record) override;
    std::optional<DeviceRecord> findPassed(const std::string& uid) override;
    Counts counts(const std::string& station, const std::string& from,
                  const std::string& to) override;
    std::vector<DeviceRecord> rowsBetween(const std::string& from, const std::string& to) override;
    bool persistent() const override { return true; }

    const std::string& path() const { return path_; }

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    class Statement;

    [[noreturn]] void fail(const std::string& reason);
    // SQLite's message for the last call, then what was being done, as Qt SQL words it.
    [[noreturn]] void failCall(const char* what);
    void execute(const char* sql);
    int schemaVersion();
    // The table, the work-order column and the indexes, where the file lacks any of them.
    void makeSchema();
    void requireFileOpened();

    std::string path_;
    // The file first opened; none for a name that is no file of its own (":memory:").
    std::optional<platform::FileIdentity> opened_;
    bool identified_ = false;
    std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace records
