#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pg_server.h"

// Lets a paused server (pg.control("pause")) go on after `atMost` unless told earlier: a
// program that waits for it without a bound of its own ends the test with a failure, not a
// hang.
class ResumeAtTheLatest {
public:
    ResumeAtTheLatest(PgServer& pg, std::chrono::seconds atMost)
        : thread_([this, &pg, atMost] {
              std::unique_lock<std::mutex> lock(mutex_);
              done_.wait_for(lock, atMost, [this] { return resumed_; });
              pg.control("resume");
          }) {}
    ~ResumeAtTheLatest() { resume(); }
    ResumeAtTheLatest(const ResumeAtTheLatest&) = delete;
    ResumeAtTheLatest& operator=(const ResumeAtTheLatest&) = delete;

    void resume() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            resumed_ = true;
        }
        done_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool resumed_ = false;
    std::thread thread_;
};
