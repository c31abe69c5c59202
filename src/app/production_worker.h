#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace app {

// Production mode's work beside the window: a device's write and the record store's questions
// run on a thread of their own, one after the other, so the window's thread never waits for the
// reader or the store. A job's end comes back to the window's thread as an event. What a job
// needs of the window runs on the window's thread: queued, or waited for by the job (never by
// the window).
class StationWorker : public QObject {
public:
    // `failed`: what the job threw (jobs catch their own; null when nothing).
    using Done = std::function<void(std::exception_ptr failed)>;

    StationWorker();
    ~StationWorker() override;
    StationWorker(const StationWorker&) = delete;
    StationWorker& operator=(const StationWorker&) = delete;

    // Runs `job` on the worker's thread after the jobs before it; `done` follows on the window's
    // thread, after every call the job queued there.
    void run(std::function<void()> job, Done done);

    // From a job: `call` runs on the window's thread, in order with the job's other calls.
    void toWindow(std::function<void()> call);
    // From a job: `call` runs on the window's thread and the job waits for it; throws what it
    // threw. False when the window closed first and `call` did not run.
    bool onWindow(std::function<void()> call);

    // The window closes: the job on its way is waited for, its calls on the window dropped (a
    // call it waits for returns false at once); no job or end runs after.
    void close();

private:
    struct WindowCall;
    // Runs the oldest call waiting for the window's thread: one per event, so calls from the
    // job and events from elsewhere (the store's log lines) keep the order they were sent in.
    void serveOne();
    // False when the window closed: `call` will never run.
    bool queue(std::function<void()> call, std::optional<std::promise<bool>>& ran);

    QThread thread_;
    std::unique_ptr<QObject> context_;  // lives on thread_: the jobs run through it
    std::mutex mutex_;
    std::deque<std::shared_ptr<WindowCall>> calls_;  // for the window's thread, oldest first
    std::atomic<bool> closing_ = false;
};

}  // namespace app
