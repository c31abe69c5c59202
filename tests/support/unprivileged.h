#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Root ignores file permissions, so permission cases run in a child process
// that has dropped to the unprivileged "nobody" user. Returns the child's
// result (or the function's own when not running as root).
inline int runUnprivileged(const std::function<int()>& body) {
    if (::geteuid() != 0) {
        return body();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(99);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}
