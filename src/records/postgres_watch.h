#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QSqlDriver;

namespace records {

// A deadline of the client's own for each call on the server's connection. The server's
// statement_timeout cannot end a statement the server never reads (a paused server, a path
// that keeps acknowledging and never answers), nor do keepalives see a dead peer there. A call
// still running at its deadline has its socket shut, so libpq's wait ends at once with an
// error and the connection is broken; the caller takes that for an outage.
//
// PQcancel is no help here: libpq 15's cancel connects and then waits for the server to close
// that connection, without a time limit, so against a silent server it hangs as the call does.
class CallWatch {
public:
    // The socket to shut, asked once the call is overdue and again every 100 ms while it
    // answers -1 (no connection yet). Runs on the watch's thread, with the watch locked.
    using Socket = std::function<int()>;

    CallWatch();
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    // Watches the call made while the returned guard lives, one at a time.
    class Watched {
    public:
        ~Watched() { watch_.end(); }
        Watched(const Watched&) = delete;
        Watched& operator=(const Watched&) = delete;

    private:
        friend class CallWatch;
        explicit Watched(CallWatch& watch) : watch_(watch) {}
        CallWatch& watch_;
    };
    [[nodiscard]] Watched watch(std::chrono::milliseconds bound, Socket socket);

    // Whether the deadline of the last call watched passed and its socket was shut.
    bool cut() const;

private:
    void end();
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool cut_ = false;
    bool stop_ = false;
    std::chrono::steady_clock::time_point deadline_;
    Socket socket_;
    std::thread thread_;  // last: started once the state above is made
};

// The socket of a connection opened by Qt's PostgreSQL driver, or -1 (not open, broken).
// For the thread that uses the connection.
int connectionSocket(const QSqlDriver* driver);

// A Socket for a call that opens the connection: the driver's handle appears only once the
// connection is made, and counts only when it is seen the same twice, 100 ms apart (a
// connection that failed is freed again at once). It is read on the watch's thread while the
// driver opens: the driver sets it once, before its first question to the server.
CallWatch::Socket openingSocket(const QSqlDriver* driver);

// Shuts the socket for reading and writing, so that a thread waiting on it wakes at once; the
// handle stays open for libpq to close. In postgres_socket_posix.cpp / postgres_socket_win.cpp.
void shutSocket(int socket);

}  // namespace records
