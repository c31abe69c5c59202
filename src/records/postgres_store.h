#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "records/pending_buffer.h"
#include "records/postgres_address.h"
#include "records/record_store.h"
#include "records/sql_connection.h"

class QSqlDatabase;

class QSqlError;

namespace records {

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
                        std::chrono::milliseconds retryInterval = std::chrono::seconds(30),
                        Clock clock = std::chrono::steady_clock::now);
    ~PostgresRecordStore() override;

    void open() override;
    // Throws when the server refuses the records (no table, no right to insert); offline the
    // buffer takes them, so that is no reason to stop.
    void checkWritable() override;
    void add(const DeviceRecord& record) override;
    std::optional<DeviceRecord> findPassed(const std::string& uid) override;
    // Offline: the last count the server gave for the same range and the waiting rows.
    Counts counts(const std::string& station, const std::string& from,
                  const std::string& to) override;
    // Throws while the server cannot be reached.
    std::vector<DeviceRecord> rowsBetween(const std::string& from, const std::string& to) override;
    bool persistent() const override { return true; }
    int comebacks() const override { return comebacks_; }

    // Offline, or online with records waiting in the buffer: asks the server now and sends
    // one step of what waits; for a timer of the window, which sets the pace (a device's own
    // calls ask at most every retry interval), and for the steps of a threaded store. Throws
    // only when the server refused the records.
    void retry() override;

    // Online with records still waiting in the buffer: each record and each retry sends one
    // step of them first (kStep at most), and new records go behind them into the buffer.
    bool sending() const override { return sending_; }
    bool offline() const { return offline_; }
    std::int64_t waiting() { return buffer_.waiting(); }
    // Offline: the rows waiting in the buffer (online the buffer is not counted).
    StoreStatus status() override { return {offline_, offline_ ? buffer_.waiting() : 0}; }

private:
    enum class Reach { Done, Offline, Refused };

    Reach connect(std::string& error);
    Reach ensureTable(std::string& error);
    // Whether table devices has the work order's column.
    void findOrderColumn(QSqlDatabase& db);
    // Adds it for the first row of an order, when this role may; logs what the administrator
    // runs when it may not. Once per store.
    void addOrderColumn();
    Reach insert(const DeviceRecord& record, std::string& error);
    Reach sendWaiting(std::string& error);
    Reach lookUp(const std::string& uid, std::optional<DeviceRecord>& found, std::string& error);
    Reach count(const std::string& station, const std::string& from, const std::string& to,
                Counts& counts, std::string& error);
    Reach mayInsert(std::string& error);
    Reach failure(const QSqlError& failed, const std::string& what, std::string& error);
    bool serverAnswers() const;
    bool dueForRetry() const;
    void goOffline(const std::string& reason);
    void backOnline();
    Reach connectAndSend(std::string& error, bool step);
    // Tries the server (connect, then send what waits) unless it is not yet time to. Without
    // `step`, a send already under way waits for the next call that makes one.
    Reach reach(std::string& error, bool step = true);

    PostgresAddress address_;
    PendingBuffer buffer_;
    Log log_;
    std::chrono::milliseconds retryInterval_;
    Clock clock_;
    // The connection and the statements prepared on it, which go before it does.
    struct Server;
    std::unique_ptr<Server> server_;
    bool insertChecked_ = false;     // the role's right to insert, checked on this connection
    bool orderColumnTried_ = false;  // the work order's column added, or its lack logged
    struct CountsAsked {
        std::string station, from, to;
        Counts counts;
    };
    std::optional<CountsAsked> lastCounts_;
    bool drop_ = false;            // the connection failed: make a new one
    bool keptConnection_ = false;  // the connection in use was made by an earlier call
    bool offline_ = false;
    bool sending_ = false;
    // What the server said when last asked while offline, if it refused: until it is asked
    // again, the calls between are refused with its words, not taken for the outage.
    std::string refusedWhileOffline_;
    std::string refusalLogged_;  // logged once, until the words change or the server takes rows
    int comebacks_ = 0;
    std::chrono::steady_clock::time_point lastTry_{};
};

}  // namespace records
