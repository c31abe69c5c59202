#include "production/record_store_factory.h"

#include "config/production_settings.h"
#include "production/postgres_address.h"
#include "production/postgres_store.h"
#include "production/sqlite_record_store.h"

namespace production {

std::unique_ptr<RecordStore> makeRecordStore(const std::string& records,
                                             const std::string& programDirectory,
                                             std::function<void(const std::string&)> log) {
    if (!isPostgresUri(records)) {
        return std::make_unique<SqliteRecordStore>(config::recordsPath(programDirectory, records));
    }
    std::string error;
    auto address = parsePostgresUri(records, error);
    if (!address) {
        throw RecordError(error);
    }
    return std::make_unique<PostgresRecordStore>(
        std::move(*address), config::recordsPath(programDirectory, "records-pending.db"),
        std::move(log));
}

std::string shownRecords(const std::string& records) {
    return isPostgresUri(records) ? withoutPassword(records) : records;
}

}  // namespace production
