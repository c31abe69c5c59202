#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

#include "platform/files.h"

#include "records/record_store.h"

namespace records {

// The records in one SQLite file through Qt SQL's SQLite driver: table
// `devices`, WAL journal, created on first use. Only bound parameters reach
// the SQL. A failed call closes the file, so the next call opens it afresh. Every call first
// makes sure the name still leads to the file first opened: one replaced or removed while
// open (whose rows would go nowhere) fails every call until that file is back.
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
    [[noreturn]] void fail(const QString& reason);
    void requireFileOpened();

    std::string path_;
    // The file first opened; none for a name that is no file of its own (":memory:").
    std::optional<platform::FileIdentity> opened_;
    bool identified_ = false;
    QString connection_;
    QSqlDatabase db_;
};

}  // namespace records
