#include "records/threaded_record_store.h"

#include <QTimer>
#include <future>

namespace records {

namespace {

// The pause between two steps of waiting records: longer than SQLite's busy wait between its
// tries (100 ms), so another program sharing the buffer takes the file in between.
constexpr std::chrono::milliseconds kStepGap(120);

}  // namespace

ThreadedRecordStore::ThreadedRecordStore(Make make) : worker_(std::make_unique<QObject>()) {
    thread_.setObjectName(QStringLiteral("records"));
    worker_->moveToThread(&thread_);
    thread_.start();
    try {
        runBlocking([&] {
            store_ = make();
            persistent_ = store_->persistent();
            status_ = store_->status();
            comebacks_ = store_->comebacks();
        });
    } catch (...) {
        runBlocking([this] { store_.reset(); });
        thread_.quit();
        thread_.wait();
        throw;
    }
}

ThreadedRecordStore::~ThreadedRecordStore() {
    runBlocking([this] { store_.reset(); });
    thread_.quit();
    thread_.wait();
}

void ThreadedRecordStore::runBlocking(const std::function<void()>& work) {
    std::promise<void> finished;
    QMetaObject::invokeMethod(
        worker_.get(),
        [&] {
            try {
                work();
                finished.set_value();
            } catch (...) {
                finished.set_exception(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    finished.get_future().get();
}

void ThreadedRecordStore::run(const std::function<void(RecordStore&)>& work) {
    std::exception_ptr failed;
    runBlocking([&] {
        try {
            work(*store_);
        } catch (...) {
            failed = std::current_exception();
        }
        try {
            status_ = store_->status();
        } catch (...) {
            // The buffer could not be counted: the last status stands.
        }
        comebacks_ = store_->comebacks();
        stepLater();
    });
    if (failed) {
        std::rethrow_exception(failed);
    }
}

void ThreadedRecordStore::stepLater() {
    if (stepDue_ || !store_ || !store_->sending()) {
        return;
    }
    stepDue_ = true;
    QTimer::singleShot(kStepGap, worker_.get(), [this] {
        stepDue_ = false;
        if (!store_) {
            return;
        }
        try {
            store_->retry();
        } catch (...) {
            // The store stops its steps on a failure; the next call meets it and says it.
        }
        stepLater();
    });
}

void ThreadedRecordStore::open() {
    run([](RecordStore& store) { store.open(); });
}

void ThreadedRecordStore::checkWritable() {
    run([](RecordStore& store) { store.checkWritable(); });
}

void ThreadedRecordStore::add(const DeviceRecord& record) {
    run([&record](RecordStore& store) { store.add(record); });
}

std::optional<DeviceRecord> ThreadedRecordStore::findPassed(const std::string& uid) {
    std::optional<DeviceRecord> found;
    run([&](RecordStore& store) { found = store.findPassed(uid); });
    return found;
}

Counts ThreadedRecordStore::counts(const std::string& station, const std::string& from,
                                   const std::string& to) {
    Counts counts;
    run([&](RecordStore& store) { counts = store.counts(station, from, to); });
    return counts;
}

std::vector<DeviceRecord> ThreadedRecordStore::rowsBetween(const std::string& from,
                                                           const std::string& to) {
    std::vector<DeviceRecord> rows;
    run([&](RecordStore& store) { rows = store.rowsBetween(from, to); });
    return rows;
}

void ThreadedRecordStore::retry() {
    run([](RecordStore& store) { store.retry(); });
}

}  // namespace records
