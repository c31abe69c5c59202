#pragma once

#include <cstdint>
#include <string>

#include "platform/dynamic_library.h"

// Drives a fake reader library loaded by the binding under test: the same path
// opened again shares the library's state.
class FakeReader {
public:
    explicit FakeReader(const std::string& path) : library_(path) {
        set_ = reinterpret_cast<SetFn>(library_.symbol("fake_set"));
        queue_ = reinterpret_cast<SetFn>(library_.symbol("fake_queue"));
        reset_ = reinterpret_cast<void (*)()>(library_.symbol("fake_reset"));
        calls_ = reinterpret_cast<const char* (*)()>(library_.symbol("fake_calls"));
        request_ = reinterpret_cast<const char* (*)()>(library_.symbol("fake_last_request"));
        requests_ = reinterpret_cast<const char* (*)()>(library_.symbol("fake_requests"));
        reset();
    }
    void set(const std::string& entry, std::int32_t result, const std::string& response = "") {
        set_(entry.c_str(), result, response.c_str());
    }
    // Answers the next call of `entry` once, ahead of what `set` gave it.
    void queue(const std::string& entry, std::int32_t result, const std::string& response) {
        queue_(entry.c_str(), result, response.c_str());
    }
    void reset() { reset_(); }
    std::string calls() const { return calls_(); }
    std::string lastRequest() const { return request_(); }
    // Every SendReceive request since the reset, each followed by ';'.
    std::string requests() const { return requests_(); }

private:
    using SetFn = void (*)(const char*, std::int32_t, const char*);
    platform::DynamicLibrary library_;
    SetFn set_ = nullptr;
    SetFn queue_ = nullptr;
    void (*reset_)() = nullptr;
    const char* (*calls_)() = nullptr;
    const char* (*request_)() = nullptr;
    const char* (*requests_)() = nullptr;
};
