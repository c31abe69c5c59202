#pragma once

// What every entry point does at the C boundary: the request read no further than the
// chip takes, the answer copied into the caller's buffer, no exception let through.

#include <cstdint>
#include <mutex>
#include <string_view>

// The sixteen entry points keep C names; on Windows they are __stdcall, as the board's own.
#ifdef _WIN32
#define CR95HF_API extern "C" __declspec(dllexport)
#define CR95HF_CALL __stdcall
#else
#define CR95HF_API extern "C" __attribute__((visibility("default")))
#define CR95HF_CALL
#endif

namespace readers_common {

inline constexpr std::int32_t kSuccess = 0;
inline constexpr std::int32_t kFailure = 1;

// Copies `text` into the caller's buffer (kResponseBufferSize, terminator included),
// cut short if need be; nothing for a null buffer.
void writeResponse(char* response, std::string_view text);
// The answer written, and success.
std::int32_t answer(char* response, std::string_view text);
// The answer written; success only when the chip said kChipOk.
std::int32_t answerIfOk(char* response, std::string_view text);

// The request up to its terminator, or one character more than the chip takes, so
// that an oversized request is recognised without reading far past it.
std::string_view requestText(const char* request);

// Runs one entry point's body under `mutex`; an exception becomes a failure instead of
// crossing the C boundary.
template <typename Body>
std::int32_t guardedCall(std::mutex& mutex, Body body) {
    try {
        const std::lock_guard lock(mutex);
        return body();
    } catch (...) {
        return kFailure;
    }
}

}  // namespace readers_common
