#include "records/threaded_record_store.h"

#include <QEventLoop>
#include <future>

namespace records {

ThreadedRecordStore::ThreadedRecordStore(Make make) : worker_(std::make_unique<QObject>()) {
    thread_.setObjectName(QStringLiteral("records"));
    worker_->moveToThread(&thread_);
    thread_.start();
    try {
        runBlocking([&] {
            store_ = make();
            persistent_ = store_->persistent();
            bandText_ = store_->bandText();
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
    // Queued after every call still pending, so none of them outlives the store.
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

void ThreadedRecordStore::post(Work work, Done done) {
    QMetaObject::invokeMethod(
        worker_.get(),
        [this, work = std::move(work), done = std::move(done)]() mutable {
            std::exception_ptr failed;
            std::string band;
            int comebacks = 0;
            try {
                work(*store_);
            } catch (...) {
                failed = std::current_exception();
            }
            try {
                band = store_->bandText();
            } catch (...) {
                band = bandText_;
            }
            comebacks = store_->comebacks();
            // Lost with answers_ when this store is destroyed first.
            QMetaObject::invokeMethod(
                &answers_,
                [this, failed, band = std::move(band), comebacks, done = std::move(done)] {
                    bandText_ = band;
                    comebacks_ = comebacks;
                    if (done) {
                        done(failed);
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ThreadedRecordStore::run(Work work) {
    struct Waiting {
        int& count;
        explicit Waiting(int& c) : count(c) { ++count; }
        ~Waiting() { --count; }
    } waiting(waiting_);
    QEventLoop loop;
    bool finished = false;
    std::exception_ptr failed;
    post(std::move(work), [&](std::exception_ptr error) {
        failed = error;
        finished = true;
        loop.quit();
    });
    if (!finished) {
        loop.exec();
    }
    if (failed) {
        std::rethrow_exception(failed);
    }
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
