#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

inline void closeSocket(int socket) {
    ::close(socket);
}

inline pollfd pollEntry(int socket, short events) {
    return {socket, events, 0};
}
