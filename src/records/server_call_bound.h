#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QSqlDriver;

namespace records {

// A deadline of the station's own for one call on a connection to the line's server: once the
// call is overdue its socket is shut, so a server that is paused, or a path that stops
// answering, ends the call instead of holding it for ever.
class ServerCallBound {
public:
    virtual ~ServerCallBound() = default;
    // Runs `call` on the connection of `driver` (`opening`: the call that opens it) within
    // `bound`; true when it was cut.
    virtual bool run(const QSqlDriver* driver, bool opening, std::chrono::milliseconds bound,
                     const std::function<void()>& call) = 0;
};

// Null in a build without the line's server.
std::unique_ptr<ServerCallBound> makeServerCallBound();

}  // namespace records
