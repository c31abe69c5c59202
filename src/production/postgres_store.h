#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "production/pending_buffer.h"
#include "production/postgres_address.h"
#include "production/record_store.h"
#include "production/sql_connection.h"

namespace production {

// The records of a whole line on one PostgreSQL server, so the duplicate guard spans every
// station. A server that cannot be reached never stops the station: records wait in a local
// buffer and go to the server, in order and each once, when it answers again. A server that
// answers but refuses (no permission, no table) is an error for the operator.
class PostgresRecordStore : public RecordStore {
public:
    using Log = std::function<void(const std::string&)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `bufferPath`: records-pending.db beside the program. While offline the server is asked
    // again at most every `retryInterval`.
    PostgresRecordStore(PostgresAddress address, std::string bufferPath, Log log,
                        std::chrono::milliseconds retryInterval = std::chrono::seconds(5),
                        Clock clock = std::chrono::steady_clock::now);
    ~PostgresRecordStore() override;

    bool open(std::string& error) override;
    bool add(const DeviceRecord& record, std::string& error) override;
    bool findPassed(const std::string& uid, std::optional<DeviceRecord>& found,
                    std::string& error) override;
    bool rows(const std::string& from, const std::string& to, std::vector<DeviceRecord>& out,
              std::string& error) override;

    // Asks the server again when the retry interval has passed and sends what waits; for a
    // timer of the window. False with `error` only when the server refused the records.
    bool retry(std::string& error);

    bool offline() const { return offline_; }
    std::int64_t waiting() { return buffer_.waiting(); }
    // "Records: offline, N waiting" while offline; empty otherwise.
    std::string bandText();

private:
    enum class Reach { Done, Offline, Refused };

    Reach connect(std::string& error);
    Reach ensureTable(std::string& error);
    Reach insert(const DeviceRecord& record, std::string& error);
    Reach sendWaiting(std::string& error);
    Reach lookUp(const std::string& uid, std::optional<DeviceRecord>& found, std::string& error);
    Reach failure(const QString& serverWords, const std::string& what, std::string& error);
    bool serverAnswers() const;
    bool dueForRetry() const;
    void goOffline(const std::string& reason);
    void backOnline();
    // Tries the server (connect, then send what waits) unless it is not yet time to.
    Reach reach(std::string& error);

    PostgresAddress address_;
    PendingBuffer buffer_;
    Log log_;
    std::chrono::milliseconds retryInterval_;
    Clock clock_;
    std::unique_ptr<SqlConnection> server_;
    bool drop_ = false;  // the connection failed: make a new one
    bool offline_ = false;
    std::chrono::steady_clock::time_point lastTry_{};
};

}  // namespace production
