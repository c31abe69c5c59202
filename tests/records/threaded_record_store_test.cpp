// The store on a thread of its own: whoever calls, the store is made, used and destroyed on
// that thread (a Qt SQL connection stays on the thread that made it); the caller gets the
// answers and what the store threw, and the status the store reported after the call.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "records/threaded_record_store.h"

namespace {

using records::DeviceRecord;
using records::RecordError;
using records::StoreStatus;

// Rows in memory; notes the thread of every call; away, it refuses rows and keeps them waiting.
class ProbeStore : public records::MemoryRecordStore {
public:
    struct Seen {
        std::mutex mutex;
        std::set<QThread*> threads;
        bool destroyed = false;
        void note() {
            const std::lock_guard<std::mutex> lock(mutex);
            threads.insert(QThread::currentThread());
        }
    };

    explicit ProbeStore(Seen& seen) : seen_(seen) { seen_.note(); }
    ~ProbeStore() override {
        seen_.note();
        seen_.destroyed = true;
    }
    void checkWritable() override {
        seen_.note();
        if (away_) {
            throw RecordError("the server is away");
        }
    }
    void add(const DeviceRecord& record) override {
        seen_.note();
        if (away_) {
            ++waiting_;
            return;
        }
        MemoryRecordStore::add(record);
    }
    std::optional<DeviceRecord> findPassed(const std::string& uid) override {
        seen_.note();
        return MemoryRecordStore::findPassed(uid);
    }
    void retry() override {
        seen_.note();
        away_ = !away_;
        comebacks_ += away_ ? 0 : 1;
    }
    StoreStatus status() override { return {away_, waiting_}; }
    int comebacks() const override { return comebacks_; }

private:
    Seen& seen_;
    bool away_ = false;
    std::int64_t waiting_ = 0;
    int comebacks_ = 0;
};

DeviceRecord pass(const std::string& uid) {
    return {"2026-01-01T00:00:00.000Z", "S1", "ModelA", "350mA", "0A0B0C0D", uid, "pass", ""};
}

}  // namespace

TEST(ThreadedStore, WorksOnItsOwnThreadAndAnswersTheCaller) {
    ProbeStore::Seen seen;
    {
        records::ThreadedRecordStore store([&seen] { return std::make_unique<ProbeStore>(seen); });
        store.add(pass("A"));
        ASSERT_TRUE(store.findPassed("A").has_value());
        EXPECT_EQ(store.findPassed("A")->uid, "A");
        EXPECT_EQ(store.status(), StoreStatus{});

        // The store goes away: what it throws reaches the caller, its status follows the call.
        store.retry();
        EXPECT_THROW(store.checkWritable(), RecordError);
        store.add(pass("B"));
        EXPECT_EQ(store.status(), (StoreStatus{true, 1}));
        EXPECT_EQ(store.comebacks(), 0);

        // Another caller (the station's worker) reaches the same store on the same thread.
        std::thread([&store] { store.retry(); }).join();
        EXPECT_NO_THROW(store.checkWritable());
        EXPECT_EQ(store.status().offline, false);
        EXPECT_EQ(store.comebacks(), 1);
    }
    EXPECT_TRUE(seen.destroyed);
    ASSERT_EQ(seen.threads.size(), 1u);
    EXPECT_NE(*seen.threads.begin(), QThread::currentThread());
}

namespace {

// Records waiting to be sent in `steps` steps; the second step throws, as a refused send does.
class SendingStore : public records::MemoryRecordStore {
public:
    explicit SendingStore(std::atomic<int>& steps) : steps_(steps) {}
    bool sending() const override { return steps_ > 0; }
    void retry() override {
        if (steps_ > 0 && steps_-- == 4) {
            throw RecordError("refused");
        }
    }

private:
    std::atomic<int>& steps_;
};

}  // namespace

// The store's steps of waiting records run on its thread between the calls, with nobody
// calling, and go on past a step that threw; a call meanwhile is answered as usual.
TEST(ThreadedStore, SendsWaitingRecordsInStepsBetweenTheCalls) {
    std::atomic<int> steps{5};
    records::ThreadedRecordStore store([&steps] { return std::make_unique<SendingStore>(steps); });
    store.add(pass("A"));
    for (int wait = 0; wait < 100 && steps > 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(store.findPassed("A"));
}
