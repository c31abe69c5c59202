#include "pcsc_reader/apdu_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <chrono>
#include <ctime>

#include "readers_common/hex.h"

namespace pcsc_reader {

void ApduTrace::open(const std::filesystem::path& file) {
    file_.reset();
    if (file.empty()) {
        return;
    }
    // The trace's folder may be shared with the operators: a link planted there in place of
    // the trace must not send the lines (as root, with sudo) into another file.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0660);
    if (fd < 0) {
        problem("cannot open the trace " + file.string() + ": " + std::strerror(errno));
        return;
    }
    file_.reset(::fdopen(fd, "a"));
    if (!file_) {
        ::close(fd);
    }
}

void ApduTrace::line(char direction, std::span<const std::uint8_t> bytes) {
    if (file_) {
        stamped(direction, readers_common::toHex(bytes));
    }
}

void ApduTrace::note(std::string_view text) {
    if (file_) {
        stamped('#', text);
    }
}

void ApduTrace::problem(std::string_view text) {
    std::fprintf(stderr, "PC/SC reader library: %.*s\n", static_cast<int>(text.size()),
                 text.data());
    note(text);
}

// Local time to the microsecond: APDUs of one exchange lie well under a millisecond apart.
void ApduTrace::stamped(char mark, std::string_view text) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1'000'000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(file_.get(), "%s.%06lld %c %.*s\n", stamp, static_cast<long long>(micros), mark,
                 static_cast<int>(text.size()), text.data());
    std::fflush(file_.get());
}

}  // namespace pcsc_reader
