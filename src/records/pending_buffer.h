#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/record_store.h"
#include "records/sql_connection.h"
#include "records/sqlite_record_store.h"

namespace records {

// The local SQLite file that holds records while the line's server cannot be reached
// (table `devices`, made and written by the station's own store), and every pass this station
// learned of (its own, and the server's answers about a UID), so the duplicate guard of any
// program in the folder, started at any time, can still answer while offline.
class PendingBuffer {
public:
    explicit PendingBuffer(std::string path);

    const std::string& path() const { return path_; }
    bool open(std::string& error);
    bool add(const DeviceRecord& record, std::string& error);
    // How many records wait; -1 when the file cannot be read.
    std::int64_t waiting();
    // The latest pass of the UID among the waiting records and the passes known.
    bool findPassed(const std::string& uid, std::optional<DeviceRecord>& found, std::string& error);
    // Adds the waiting rows of `station` with from <= time < to to `counts`.
    bool count(const std::string& station, const std::string& from, const std::string& to,
               Counts& counts, std::string& error);
    // Keeps a pass the server holds in the file at once: a program that starts while the
    // server is away still refuses the tag.
    void rememberPass(const DeviceRecord& record);

    // The latest pass of the UID among the waiting records only.
    bool findWaiting(const std::string& uid, std::optional<DeviceRecord>& found,
                     std::string& error);

    // Hands the waiting records, oldest first, in batches to `send`, which returns false
    // when a batch could not be sent, for one step: batches until `step` has passed or
    // kStepRows records went, so the next device and another program sharing the file wait
    // no longer than that. A batch that was sent is removed from the file. The file stays
    // locked for each batch, so two programs sharing it never send a record twice at once.
    // Returns false with `error` when the file failed; `sendFailed` tells whether `send`
    // stopped it. `more`: records still wait after the step.
    using Send = std::function<bool(const std::vector<DeviceRecord>&)>;
    static constexpr int kStepRows = 1000;
    bool drain(const Send& send, std::chrono::milliseconds step, bool& more, bool& sendFailed,
               std::string& error);

private:
    bool fail(const std::string& what, const QString& reason, std::string& error) const;

    std::string path_;
    SqliteRecordStore table_;   // table devices, exactly as in a station's own file
    SqlConnection connection_;  // the send, the count and the passes known
};

}  // namespace records
