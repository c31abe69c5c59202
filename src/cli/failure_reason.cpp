/*
 * Ties each failure word to an exit status and an explanation, and sorts a reader's raw hex answer
 * into one of those words. An answer is judged first by its two leading characters and its length,
 * then by bits of its last byte, and the first test that matches decides. The caller's own word is
 * used when no test matches.
 */
#include "cli/failure_reason.h"

#include <cctype>

#include "cli/arguments.h"

namespace cli {
namespace {

// The byte at hex digits `at`, `at + 1`; -1 when there is none.
int byteAt(const std::string& hex, std::size_t at) {
    // The length is tested first, so neither index can run past the end: with "8700", `at` 2
    // passes and 3 does not. The casts are needed because std::isxdigit is undefined for a
    // negative char.
    if (at + 2 > hex.size() || !std::isxdigit(static_cast<unsigned char>(hex[at])) ||
        !std::isxdigit(static_cast<unsigned char>(hex[at + 1]))) {
        return -1;
    }
    // Both characters are known to be hex digits here, so std::stoi cannot throw and the result
    // lies between 0 and 255, apart from the -1 above. For example, "1A" gives 26.
    return std::stoi(hex.substr(at, 2), nullptr, 16);
}

}  // namespace

// In a row, reason::kDuplicate is the word and plain kDuplicate the exit status; the namespace
// keeps the two apart. Several words share one status: kNoRecords ends with the same status as
// kWrongUse, so only the word tells them apart.
const std::vector<ReasonEntry>& reasonTable() {
    static const std::vector<ReasonEntry> table = {
        {reason::kWrongUse, kWrongUse,
         "the command line, a model or current, the settings or a file named: nothing was sent"},
        {reason::kNoRecords, kWrongUse,
         "export-records or report without a Records setting in [PRODUCTION]"},
        {reason::kNoReaderLibrary, kFailed, "the reader library did not load: nothing was sent"},
        {reason::kReaderNotReady, kFailed,
         "the board is not connected or did not select ISO 15693 (detect: a step failed)"},
        {reason::kReaderError, kFailed,
         "the reader gave no answer, or one that is not a tag's (the board, its library)"},
        {reason::kNoTag, kFailed, "no tag answered: none on the reader, or out of the field"},
        {reason::kCollision, kFailed, "more than one tag answered at once"},
        {reason::kCrcError, kFailed, "the tag's answer arrived damaged (CRC error)"},
        {reason::kReadFailed, kFailed, "read: the tag answered block 0 with an error"},
        {reason::kBlankTag, kFailed, "read: block 0 holds only zeros, no code was ever written"},
        {reason::kWriteFailed, kFailed,
         "write: the tag refused the write (its error code, a locked block)"},
        {reason::kVerifyMismatch, kFailed,
         "write: the code read back is not the code sent (Verify=1)"},
        {reason::kVerifyFailed, kFailed, "write: the read back after the write failed (Verify=1)"},
        {reason::kDuplicate, kDuplicate,
         "write: the tag's UID already has a passed record; not written again"},
        {reason::kMemoryFailed, kFailed,
         "write: the memory file cannot be read or saved: nothing was sent"},
        {reason::kStoreFailed, kFailed,
         "the record store failed (write: the tag may be written, with no record and no label)"},
        {reason::kLabelFailed, kFailed,
         "write: no label came out (\"result\":\"pass\": the device passed and stays written)"},
        {reason::kOrderComplete, kOrderComplete,
         "write: the running work order's quantity is done: nothing was sent"},
        {reason::kOrderFailed, kFailed,
         "write: the work order file cannot be read, or its count not saved"},
        {reason::kEngineerRefused, kNotSignedIn,
         "order start/end, engineer-password: the engineer's password is missing or wrong"},
        {reason::kFileFailed, kFailed, "export-records, report: the file cannot be written"},
        {reason::kFailed, kFailed, "anything else; the detail says what"},
    };
    return table;
}

// Call this only for an answer already found to be bad: one that starts with "80" and has a clear
// status byte still comes back as `refused`. The result may be the `refused` pointer itself, so
// that text must outlive its use.
std::string answerReason(const std::string& answer, const char* refused) {
    if (answer.rfind("87", 0) == 0) {
        return reason::kNoTag;
    }
    // An empty answer ends here too. The minimum of six characters also keeps the subtraction
    // below from wrapping round: "8000" is a reader error and its last byte is never looked at.
    if (answer.rfind("80", 0) != 0 || answer.size() < 6) {
        return reason::kReaderError;
    }
    // "80", the length, the tag's bytes, their CRC and the reader's status byte.
    const int status = byteAt(answer, answer.size() - 2);
    // The test for a negative status matters because -1 has all its bits set and would otherwise
    // pass for a collision. When both low bits are set, as in 03, the collision is reported
    // because it is tested first.
    if (status >= 0 && (status & 0x01) != 0) {
        return reason::kCollision;
    }
    if (status >= 0 && (status & 0x02) != 0) {
        return reason::kCrcError;
    }
    return refused;
}

}  // namespace cli
