#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// The JSON's `reason`: one short word a test sequencer branches on, beside the exit status and
// the detail in words. Empty when the command was done.
namespace reason {
inline constexpr const char* kWrongUse = "wrong_use";
inline constexpr const char* kNoRecords = "no_records";
inline constexpr const char* kNoReaderLibrary = "no_reader_library";
inline constexpr const char* kReaderNotReady = "reader_not_ready";
inline constexpr const char* kReaderError = "reader_error";
inline constexpr const char* kNoTag = "no_tag";
inline constexpr const char* kCollision = "collision";
inline constexpr const char* kCrcError = "crc_error";
inline constexpr const char* kReadFailed = "read_failed";
inline constexpr const char* kBlankTag = "blank_tag";
inline constexpr const char* kWriteFailed = "write_failed";
inline constexpr const char* kVerifyMismatch = "verify_mismatch";
inline constexpr const char* kVerifyFailed = "verify_failed";
inline constexpr const char* kDuplicate = "duplicate";
inline constexpr const char* kMemoryFailed = "memory_failed";
inline constexpr const char* kStoreFailed = "store_failed";
inline constexpr const char* kLabelFailed = "label_failed";
inline constexpr const char* kOrderComplete = "order_complete";
inline constexpr const char* kOrderFailed = "order_failed";
inline constexpr const char* kEngineerRefused = "engineer_refused";
inline constexpr const char* kFileFailed = "file_failed";
inline constexpr const char* kFailed = "failed";
}  // namespace reason

// A command that failed (exit status 1) for a reason of the table.
class CommandFailure : public std::runtime_error {
public:
    CommandFailure(const std::string& what, const char* reason)
        : std::runtime_error(what), reason_(reason) {}
    const char* reason() const { return reason_; }

private:
    const char* reason_;
};

// A reason with its exit status and meaning, for the help, the manual page and the docs.
struct ReasonEntry {
    const char* name;
    int status;
    const char* text;
};
const std::vector<ReasonEntry>& reasonTable();

// Why a reader's answer to an exchange with the tag is not a good one: no tag answered
// ("8700"), a collision or a CRC error in the status byte, the reader's own error (an answer
// that is not a tag's, or none), else `refused` (the tag's error flag, a length that does not
// match).
std::string answerReason(const std::string& answer, const char* refused);

}  // namespace cli
