#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "test_sockets.h"

// A path to the server on 127.0.0.1 that goes silent in mid-session: it passes every byte
// between its clients and the server's unix socket until a client sends `marker`; from then on
// it passes nothing either way and answers no one, new connections included, while the system
// keeps acknowledging what arrives. After `atMost` of silence it closes every connection, so a
// program that waits without a bound of its own ends the test with a failure, not a hang.
//
// With `perConnection` set, each connection instead passes its first `perConnection` bytes
// (both ways together) and then falls silent alone, held open and unheard to the end; every
// new connection gets as many again, so a ping (which needs only the server's first answer)
// still succeeds. With `cut` as well, such a connection is closed at that point instead.
class SilentRelay {
public:
    SilentRelay(const std::string& socketPath, std::string marker,
                std::chrono::seconds atMost = std::chrono::seconds(40),
                std::size_t perConnection = 0, bool cut = false)
        : target_(socketPath),
          marker_(std::move(marker)),
          atMost_(atMost),
          perConnection_(perConnection),
          cut_(cut) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        const bool listening =
            listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(listener_, 16) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        EXPECT_TRUE(listening) << "no relay listener";
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~SilentRelay() {
        stop_ = true;
        thread_.join();
        for (const Pair& pair : pairs_) {
            closeBoth(pair);
        }
        closeSocket(listener_);
    }
    SilentRelay(const SilentRelay&) = delete;
    SilentRelay& operator=(const SilentRelay&) = delete;

    int port() const { return port_; }
    bool silent() const { return silent_; }

private:
    struct Pair {
        int client = -1;
        int server = -1;
        std::size_t passed = 0;  // bytes passed both ways, against perConnection_
    };

    static void closeBoth(const Pair& pair) {
        for (const int socket : {pair.client, pair.server}) {
            if (socket >= 0) {
                closeSocket(socket);
            }
        }
    }

    int connectToServer() const {
        // A server reached over TCP (the fixture's --ssl, for Wine) has its address where the
        // socket folder would be: 127.0.0.1/.s.PGSQL.<port>.
        const std::string::size_type slash = target_.find("/.s.PGSQL.");
        sockaddr_in tcp{};
        tcp.sin_family = AF_INET;
        if (slash != std::string::npos &&
            ::inet_pton(AF_INET, target_.substr(0, slash).c_str(), &tcp.sin_addr) == 1) {
            tcp.sin_port = htons(static_cast<uint16_t>(std::stoi(target_.substr(slash + 10))));
            return connected(::socket(AF_INET, SOCK_STREAM, 0), reinterpret_cast<sockaddr*>(&tcp),
                             sizeof tcp);
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, target_.c_str(), sizeof address.sun_path - 1);
        return connected(::socket(AF_UNIX, SOCK_STREAM, 0), reinterpret_cast<sockaddr*>(&address),
                         sizeof address);
    }

    static int connected(int socket, const sockaddr* address, socklen_t size) {
        if (socket >= 0 && ::connect(socket, address, size) == 0) {
            return socket;
        }
        if (socket >= 0) {
            closeSocket(socket);
        }
        return -1;
    }

    bool stalled(const Pair& pair) const {
        return perConnection_ != 0 && pair.passed >= perConnection_;
    }

    // One pass of bytes from `from` to `to`; false when `from` closed.
    bool pass(Pair& pair, int from, int to, bool fromClient) {
        char buffer[16384];
        std::size_t room = sizeof buffer;
        if (perConnection_ != 0) {
            room = std::min(room, perConnection_ - pair.passed);
        }
        const ssize_t n = ::recv(from, buffer, room, 0);
        if (n <= 0) {
            return false;
        }
        pair.passed += static_cast<std::size_t>(n);
        if (!fromClient) {
            return ::send(to, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) == n;
        }
        seen_.append(buffer, static_cast<std::size_t>(n));
        if (seen_.find(marker_) != std::string::npos) {
            // Swallowed: the server never hears of it.
            silent_ = true;
            silentSince_ = std::chrono::steady_clock::now();
            return true;
        }
        if (seen_.size() > marker_.size()) {
            seen_.erase(0, seen_.size() - marker_.size());
        }
        return ::send(to, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) == n;
    }

    void run() {
        while (!stop_) {
            if (silent_ && std::chrono::steady_clock::now() - silentSince_ > atMost_) {
                for (const Pair& pair : pairs_) {
                    closeBoth(pair);
                }
                pairs_.clear();
                silent_ = false;
                marker_ = "\x01never\x01";
            }
            std::vector<pollfd> watched{pollEntry(listener_, POLLIN)};
            if (!silent_) {
                for (const Pair& pair : pairs_) {
                    // A stalled pair is not listened to: its bytes stay unread.
                    const short events = stalled(pair) ? 0 : POLLIN;
                    watched.push_back(pollEntry(pair.client, events));
                    watched.push_back(pollEntry(pair.server, events));
                }
            }
            if (::poll(watched.data(), watched.size(), 100) <= 0) {
                continue;
            }
            if ((watched[0].revents & POLLIN) != 0) {
                const int client = ::accept(listener_, nullptr, nullptr);
                if (client >= 0) {
                    // While silent a new client waits like the others, connected and unheard.
                    pairs_.push_back({client, silent_ ? -1 : connectToServer()});
                }
            }
            for (std::size_t i = 1; i + 1 < watched.size() && !silent_; i += 2) {
                Pair& pair = pairs_[(i - 1) / 2];
                if (stalled(pair)) {
                    continue;
                }
                const bool open =
                    ((watched[i].revents & (POLLIN | POLLHUP)) == 0 ||
                     pass(pair, pair.client, pair.server, true)) &&
                    (stalled(pair) || (watched[i + 1].revents & (POLLIN | POLLHUP)) == 0 ||
                     pass(pair, pair.server, pair.client, false));
                if (!open || (cut_ && stalled(pair))) {
                    closeBoth(pair);
                    pair = {};
                }
            }
            std::erase_if(pairs_, [](const Pair& pair) { return pair.client < 0; });
        }
    }

    std::string target_;
    std::string marker_;
    std::chrono::seconds atMost_;
    std::size_t perConnection_;
    bool cut_;
    int listener_ = -1;
    int port_ = 0;
    std::vector<Pair> pairs_;  // the relay's thread only, until it ended
    std::string seen_;         // the last bytes from the clients, for a marker split in two
    std::atomic<bool> silent_{false};
    std::atomic<bool> stop_{false};
    std::chrono::steady_clock::time_point silentSince_;
    std::thread thread_;
};
