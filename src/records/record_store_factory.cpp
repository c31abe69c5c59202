#include "records/record_store_factory.h"

#include "config/production_settings.h"
#include "records/postgres_address.h"
#include "records/postgres_store.h"
#include "records/sqlite_record_store.h"

namespace records {

namespace {

// The setting names a store that cannot be used: every call says why.
class RefusedRecordStore : public RecordStore {
public:
    explicit RefusedRecordStore(std::string reason) : reason_(std::move(reason)) {}
    void open() override { refuse(); }
    void checkWritable() override { refuse(); }
    void add(const DeviceRecord&) override { refuse(); }
    std::optional<DeviceRecord> findPassed(const std::string&) override { refuse(); }
    Counts counts(const std::string&, const std::string&, const std::string&) override { refuse(); }
    std::vector<DeviceRecord> rowsBetween(const std::string&, const std::string&) override {
        refuse();
    }
    bool persistent() const override { return true; }

private:
    [[noreturn]] void refuse() const { throw RecordError(reason_); }
    std::string reason_;
};

}  // namespace

std::unique_ptr<RecordStore> makeRecordStore(const std::string& records,
                                             const std::string& programDirectory,
                                             std::function<void(const std::string&)> log) {
    if (records.empty()) {
        return std::make_unique<MemoryRecordStore>();
    }
    if (!isPostgresUri(records)) {
        return std::make_unique<SqliteRecordStore>(config::recordsPath(programDirectory, records));
    }
    std::string error;
    auto address = parsePostgresUri(records, error);
    if (!address) {
        return std::make_unique<RefusedRecordStore>(error);
    }
    return std::make_unique<PostgresRecordStore>(
        std::move(*address), config::recordsPath(programDirectory, "records-pending.db"),
        std::move(log));
}

std::string shownRecords(const std::string& records) {
    return isPostgresUri(records) ? withoutPassword(records) : records;
}

}  // namespace records
