#pragma once

// The support trace: every APDU and answer with a time stamp, in a file beside the
// library, while pcsc-reader.ini says Trace=on. Problems the tool cannot show in words
// (a refused reader, a UID that is no ISO 15693 UID) also go to standard error.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

namespace pcsc_reader {

inline constexpr const char* kTraceFileName = "pcsc-trace.txt";

class ApduTrace {
public:
    // Appends to `file`; an empty path (or a file that cannot be opened) traces nothing.
    void open(const std::filesystem::path& file);
    void close() { file_.reset(); }
    bool on() const { return file_ != nullptr; }

    void command(std::span<const std::uint8_t> apdu) { line('>', apdu); }
    void answer(std::span<const std::uint8_t> reply) { line('<', reply); }
    void note(std::string_view text);
    // A problem: standard error, and the trace when it is on.
    void problem(std::string_view text);

private:
    void line(char direction, std::span<const std::uint8_t> bytes);
    void stamped(char mark, std::string_view text);

    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace pcsc_reader
