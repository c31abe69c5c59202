#pragma once

// A queue on a CUPS fixture's daemon whose device is a socket:// printer on this host, for the
// time a test runs: one that cannot be reached (a port that refuses: the queue says idle and
// accepting, takes every job, and its backend retries), or one that takes every job and keeps
// count of the bytes.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

class SocketPrinter {
public:
    enum class Device { Refuses, Takes };

    // `name`: one per test, as tests run at once on the one daemon.
    SocketPrinter(std::string name, Device device) : name_(std::move(name)) {
        // A port bound and never listened on refuses every connection, and no one else
        // takes it while the queue points at it.
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        if (device == Device::Takes) {
            if (::listen(fd_, 4) != 0) {
                return;
            }
            taker_ = std::thread([this] { take(); });
        }
        const std::string add = "lpadmin -p " + name_ +
                                " -E -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"
                                " -v socket://127.0.0.1:" +
                                std::to_string(ntohs(address.sin_port)) + " 2>&1 && echo added";
        // A daemon just started may drop an administrative connection.
        for (int attempt = 0; attempt < 20 && !ready_; ++attempt) {
            ready_ = run(add).find("added") != std::string::npos;
            if (!ready_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        }
    }
    ~SocketPrinter() {
        if (ready_) {
            run("lpadmin -x " + name_ + " 2>&1");
        }
        if (fd_ >= 0) {
            ::shutdown(fd_, SHUT_RDWR);  // ends the taker's accept
        }
        if (taker_.joinable()) {
            taker_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    SocketPrinter(const SocketPrinter&) = delete;
    SocketPrinter& operator=(const SocketPrinter&) = delete;

    bool ready() const { return ready_; }
    // lpstat's lines for the jobs still to print (pending, held, processing, stopped).
    std::string queuedJobs() const { return run("lpstat -o " + name_ + " 2>&1"); }
    // What a printer that takes the jobs has received, all connections together.
    std::size_t bytesTaken() const { return taken_; }

    static std::string run(const std::string& command) {
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) {
                out += buffer;
            }
            ::pclose(pipe);
        }
        return out;
    }

private:
    // Each job's bytes to their end; closing then tells the backend the printer is done.
    void take() {
        for (;;) {
            const int connection = ::accept(fd_, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            char buffer[4096];
            for (ssize_t got; (got = ::recv(connection, buffer, sizeof buffer, 0)) > 0;) {
                taken_ += static_cast<std::size_t>(got);
            }
            ::close(connection);
        }
    }

    std::string name_;
    int fd_ = -1;
    bool ready_ = false;
    std::atomic<std::size_t> taken_{0};
    std::thread taker_;
};
