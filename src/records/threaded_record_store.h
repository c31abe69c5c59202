#pragma once

#include <QObject>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "records/record_store.h"

namespace records {

// A record store that lives on a thread of its own, so a server that is slow, stalled or away
// never holds the window's thread. The store is made, used and destroyed on that thread (a Qt
// SQL connection belongs to the thread that made it). A call from the window's thread waits for
// its answer with the window's events running; what the store throws is carried back and
// thrown again by the caller, never across an event loop. Calls run one at a time, in order.
class ThreadedRecordStore : public RecordStore {
public:
    using Make = std::function<std::unique_ptr<RecordStore>()>;
    using Work = std::function<void(RecordStore&)>;
    using Done = std::function<void(std::exception_ptr failed)>;

    explicit ThreadedRecordStore(Make make);
    ~ThreadedRecordStore() override;
    ThreadedRecordStore(const ThreadedRecordStore&) = delete;
    ThreadedRecordStore& operator=(const ThreadedRecordStore&) = delete;

    void open() override;
    void checkWritable() override;
    void add(const DeviceRecord& record) override;
    std::optional<DeviceRecord> findPassed(const std::string& uid) override;
    Counts counts(const std::string& station, const std::string& from,
                  const std::string& to) override;
    std::vector<DeviceRecord> rowsBetween(const std::string& from, const std::string& to) override;
    bool persistent() const override { return persistent_; }
    // As the store said after its last call: asking it would mean waiting for it.
    std::string bandText() override { return bandText_; }
    void retry() override;
    // As the store said after its last call, as for the band.
    int comebacks() const override { return comebacks_; }

    // Runs `work` on the store's thread and returns at once; `done` follows on the caller's
    // thread, with what `work` threw (null when nothing). Dropped when this store goes first.
    void post(Work work, Done done);
    // A caller waits for the store's answer now (its events run meanwhile).
    bool waiting() const { return waiting_ > 0; }

private:
    // Runs `work` on the store's thread and waits for it; throws what it threw.
    void run(Work work);
    // The same without running events meanwhile: for making and destroying the store.
    void runBlocking(const std::function<void()>& work);

    QThread thread_;
    std::unique_ptr<QObject> worker_;  // lives on thread_
    QObject answers_;  // lives on the caller's thread: the answers come back through it
    std::unique_ptr<RecordStore> store_;  // made, used and destroyed on thread_ only
    bool persistent_ = false;
    std::string bandText_;
    int comebacks_ = 0;
    int waiting_ = 0;
};

}  // namespace records
