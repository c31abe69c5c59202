#include "app/production_worker.h"

#include <future>

namespace app {

struct StationWorker::WindowCall {
    std::function<void()> call;
    std::optional<std::promise<bool>> ran;  // set when the job waits for the call
};

StationWorker::StationWorker() : context_(std::make_unique<QObject>()) {
    thread_.setObjectName(QStringLiteral("production"));
    context_->moveToThread(&thread_);
    thread_.start();
}

StationWorker::~StationWorker() {
    close();
}

void StationWorker::run(std::function<void()> job, Done done) {
    QMetaObject::invokeMethod(
        context_.get(),
        [this, job = std::move(job), done = std::move(done)]() mutable {
            if (closing_) {
                return;  // queued behind the job the window waited for as it closed
            }
            std::exception_ptr failed;
            try {
                job();
            } catch (...) {
                failed = std::current_exception();  // nothing crosses the worker's event loop
            }
            // Lost with this worker when the window goes first.
            QMetaObject::invokeMethod(
                this,
                [this, failed, done = std::move(done)] {
                    if (!closing_ && done) {
                        done(failed);
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

bool StationWorker::queue(std::function<void()> call, std::optional<std::promise<bool>>& ran) {
    auto waiting = std::make_shared<WindowCall>(WindowCall{std::move(call), std::move(ran)});
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) {
            return false;
        }
        calls_.push_back(std::move(waiting));
    }
    QMetaObject::invokeMethod(
        this, [this] { serveOne(); }, Qt::QueuedConnection);
    return true;
}

void StationWorker::toWindow(std::function<void()> call) {
    std::optional<std::promise<bool>> nobodyWaits;
    queue(std::move(call), nobodyWaits);
}

bool StationWorker::onWindow(std::function<void()> call) {
    std::optional<std::promise<bool>> ran(std::in_place);
    std::future<bool> answer = ran->get_future();
    return queue(std::move(call), ran) && answer.get();
}

void StationWorker::serveOne() {
    std::shared_ptr<WindowCall> next;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (calls_.empty()) {
            return;
        }
        next = calls_.front();
        calls_.pop_front();
    }
    try {
        next->call();
        if (next->ran) {
            next->ran->set_value(true);
        }
    } catch (...) {
        // A queued call has no one to tell (the panel's fields and the log never throw).
        if (next->ran) {
            next->ran->set_exception(std::current_exception());
        }
    }
}

void StationWorker::close() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) {
            return;
        }
        closing_ = true;
        for (const auto& dropped : calls_) {
            if (dropped->ran) {
                dropped->ran->set_value(false);
            }
        }
        calls_.clear();
    }
    // The job on its way ends first; those queued behind it never run.
    thread_.quit();
    thread_.wait();
}

}  // namespace app
