// The line's PostgreSQL server in a build without libpq (the Windows build: Debian's MinGW
// toolchain has no libpq and Qt's PostgreSQL driver is not built). A `Records` setting naming a
// server parses to an error that the record store factory turns into a store refusing every
// call, so the log and the operator read why no record is kept.
#include <utility>

#include "records/postgres_address.h"
#include "records/postgres_store.h"
#include "records/server_call_bound.h"

namespace records {

namespace {

std::string notAvailable(const std::string& shown) {
    return "Records: the PostgreSQL server " + shown +
           " is not available in this build (it keeps records in a SQLite file only); set "
           "Records to a file name such as records.db";
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool isPostgresUri(std::string_view text) {
    return startsWith(text, "postgresql://") || startsWith(text, "postgres://");
}

// Only scheme, host, port and database are shown: no user part and no options, so no
// password can come through whatever the spelling.
std::string withoutPassword(std::string_view uri) {
    const auto scheme = uri.find("://");
    if (scheme == std::string_view::npos) {
        return std::string(uri.substr(0, uri.find('?')));
    }
    std::string_view rest = uri.substr(scheme + 3);
    rest = rest.substr(0, rest.find('?'));
    const auto at = rest.rfind('@');
    if (at != std::string_view::npos) {
        rest.remove_prefix(at + 1);
    }
    return std::string(uri.substr(0, scheme + 3)) + std::string(rest);
}

std::optional<PostgresAddress> parsePostgresUri(std::string_view text, std::string& error) {
    error = notAvailable(withoutPassword(text));
    return std::nullopt;
}

// Never made (the address never parses), but the factory names it.
struct PostgresRecordStore::Server {};

PostgresRecordStore::PostgresRecordStore(PostgresAddress address, std::string bufferPath, Log log,
                                         std::chrono::milliseconds retryInterval, Clock clock)
    : address_(std::move(address)),
      buffer_(std::move(bufferPath)),
      log_(std::move(log)),
      retryInterval_(retryInterval),
      clock_(std::move(clock)) {}

PostgresRecordStore::~PostgresRecordStore() = default;

void PostgresRecordStore::open() {
    throw RecordError(notAvailable(address_.shown));
}

void PostgresRecordStore::checkWritable() {
    open();
}

void PostgresRecordStore::add(const DeviceRecord&) {
    open();
}

std::optional<DeviceRecord> PostgresRecordStore::findPassed(const std::string&) {
    open();
    return std::nullopt;
}

Counts PostgresRecordStore::counts(const std::string&, const std::string&, const std::string&) {
    open();
    return {};
}

std::vector<DeviceRecord> PostgresRecordStore::rowsBetween(const std::string&, const std::string&) {
    open();
    return {};
}

void PostgresRecordStore::retry() {}

std::unique_ptr<ServerCallBound> makeServerCallBound() {
    return nullptr;
}

}  // namespace records
