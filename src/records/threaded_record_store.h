#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <string>

#include "records/record_store.h"

namespace records {

// A record store that lives on a thread of its own: a Qt SQL connection belongs to the thread
// that made it, so the store is made, used and destroyed on that thread whoever calls it. A call
// waits for the store's answer on the caller's thread, without running its events: callers that
// must not wait (the window) call from a worker of their own. What the store throws is thrown
// again by the caller. Calls run one at a time, in order; one caller at a time. While the store
// sends waiting records in steps, the next step runs on its thread between the calls.
class ThreadedRecordStore : public RecordStore {
public:
    using Make = std::function<std::unique_ptr<RecordStore>()>;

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
    StoreStatus status() override { return status_; }
    void retry() override;
    // As the store said after its last call, as for the status.
    int comebacks() const override { return comebacks_; }

private:
    // Runs `work` on the store's thread and waits for it; throws what it threw. The status and
    // the comebacks are read again after it.
    void run(const std::function<void(RecordStore&)>& work);
    // The same for making and destroying the store.
    void runBlocking(const std::function<void()>& work);
    // On thread_: the store's next step of waiting records, unless one is due already.
    void stepLater();

    QThread thread_;
    std::unique_ptr<QObject> worker_;     // lives on thread_
    std::unique_ptr<RecordStore> store_;  // made, used and destroyed on thread_ only
    bool persistent_ = false;
    StoreStatus status_;
    int comebacks_ = 0;
    bool stepDue_ = false;  // thread_ only
};

}  // namespace records
