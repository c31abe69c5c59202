/*
 * Bounds a blocking call on a Qt PostgreSQL connection by shutting its socket from a second
 * thread. The calling thread arms the watch with a deadline and a way to get the socket, makes the
 * call, then disarms it and asks whether it was cut. Both threads share that state under one
 * mutex, and the watch thread sleeps on the condition variable between changes.
 */
#include "records/postgres_watch.h"

#include <QSqlDriver>
#include <QVariant>

#include "records/libpq_library.h"
#include "records/server_call_bound.h"

namespace records {

namespace {

// How often an overdue call's socket is asked again while there is none yet.
constexpr std::chrono::milliseconds kAskAgain(100);

PGconn* connectionOf(const QSqlDriver* driver) {
    const QVariant handle = driver->handle();
    // Qt 6 names the type by its struct, pg_conn*; Qt 5 by the typedef.
    const char* type = handle.typeName();
    // The cast below is unchecked, so the type name must match first.
    if (!handle.isValid() || (qstrcmp(type, "pg_conn*") != 0 && qstrcmp(type, "PGconn*") != 0)) {
        return nullptr;
    }
    return *static_cast<PGconn* const*>(handle.constData());
}

}  // namespace

CallWatch::CallWatch() : thread_([this] { run(); }) {}

CallWatch::~CallWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so run() cannot miss it between testing the flag and starting to
        // wait.
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

CallWatch::Watched CallWatch::watch(std::chrono::milliseconds bound, Socket socket) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
        cut_ = false;
        deadline_ = std::chrono::steady_clock::now() + bound;
        socket_ = std::move(socket);
    }
    changed_.notify_all();
    return Watched(*this);
}

void CallWatch::end() {
    // The watch lets go of the socket here, before the caller may close it.
    std::lock_guard<std::mutex> lock(mutex_);
    // cut_ stays as it is: the caller reads it after the guard has gone.
    armed_ = false;
    socket_ = nullptr;
}

bool CallWatch::cut() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cut_;
}

void CallWatch::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // After a cut this sleeps until the next watch() or the destructor, so one call's socket
        // is shut once.
        if (!armed_ || cut_) {
            changed_.wait(lock);
        } else if (std::chrono::steady_clock::now() < deadline_) {
            // end() does not notify; a wake at an old deadline finds the watch unarmed and sleeps
            // again.
            changed_.wait_until(lock, deadline_);
        } else if (const int socket = socket_ ? socket_() : -1; socket >= 0) {
            // Still under the mutex, so end() cannot return, nor the caller close the descriptor,
            // in between.
            shutSocket(socket);
            cut_ = true;
        } else {
            changed_.wait_for(lock, kAskAgain);
        }
    }
}

int connectionSocket(const QSqlDriver* driver) {
    PGconn* connection = driver != nullptr ? connectionOf(driver) : nullptr;
    return connection != nullptr && libpq().usable() ? libpq().socket(connection) : -1;
}

CallWatch::Socket openingSocket(const QSqlDriver* driver) {
    // With a 5000 ms bound, the first ask at 5000 only remembers the handle; the next, near 5100,
    // yields the socket.
    return [driver, seen = static_cast<PGconn*>(nullptr)]() mutable {
        PGconn* connection = connectionOf(driver);
        if (connection == nullptr || connection != seen) {
            seen = connection;
            return -1;
        }
        return libpq().usable() ? libpq().socket(connection) : -1;
    };
}

namespace {

class WatchedCalls : public ServerCallBound {
public:
    bool run(const QSqlDriver* driver, bool opening, std::chrono::milliseconds bound,
             const std::function<void()>& call) override {
        CallWatch::Socket socket =
            opening ? openingSocket(driver) : [fd = connectionSocket(driver)] { return fd; };
        {
            // The inner scope disarms the watch before cut() is read, so the answer can no longer
            // change.
            const CallWatch::Watched watching = watch_.watch(bound, std::move(socket));
            call();
        }
        return watch_.cut();
    }

private:
    CallWatch watch_;
};

}  // namespace

std::unique_ptr<ServerCallBound> makeServerCallBound() {
    return std::make_unique<WatchedCalls>();
}

}  // namespace records
