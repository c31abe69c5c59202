#pragma once

// A queue on the CUPS fixture's daemon whose printer cannot be reached: it says idle and
// accepting, takes every job, and its socket backend then retries a port that refuses.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

class UnreachablePrinter {
public:
    // `name`: one per test program, as tests run at once on the one daemon.
    explicit UnreachablePrinter(std::string name) : name_(std::move(name)) {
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
    ~UnreachablePrinter() {
        if (ready_) {
            run("lpadmin -x " + name_ + " 2>&1");
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    UnreachablePrinter(const UnreachablePrinter&) = delete;
    UnreachablePrinter& operator=(const UnreachablePrinter&) = delete;

    bool ready() const { return ready_; }
    // lpstat's lines for the jobs still to print (pending, held, processing, stopped).
    std::string queuedJobs() const { return run("lpstat -o " + name_ + " 2>&1"); }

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
    std::string name_;
    int fd_ = -1;
    bool ready_ = false;
};
