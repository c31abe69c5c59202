// Winsock under the names the tests use (a socket held in an int, as Winsock's handles fit).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
// After them: it needs their types.
#include <afunix.h>

#include <cstddef>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // Winsock raises no signal on a closed peer
#endif

// Winsock is started once for the test program, before its first socket.
struct TestWinsock {
    TestWinsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};
inline const TestWinsock testWinsock;

inline void closeSocket(int socket) {
    ::closesocket(static_cast<SOCKET>(socket));
}

inline int poll(pollfd* sockets, std::size_t count, int milliseconds) {
    return ::WSAPoll(sockets, static_cast<ULONG>(count), milliseconds);
}

inline pollfd pollEntry(int socket, short events) {
    return {static_cast<SOCKET>(socket), events, 0};
}
