#include "pcsc_reader/status_words.h"

#include <array>

#include "readers_common/iso15693.h"

namespace pcsc_reader {
namespace {

using namespace readers_common::iso15693;
using Kind = StatusVerdict::Kind;
using Applies = StatusRow::Applies;

constexpr StatusVerdict kDone{Kind::kDone, 0};
constexpr StatusVerdict kSilent{Kind::kTagSilent, 0};
constexpr StatusVerdict kRetry{Kind::kRetryWithLe, 0};
constexpr StatusVerdict error(std::uint8_t code) {
    return {Kind::kTagError, code};
}

// docs/pcsc.md repeats this table: change both.
constexpr std::array<StatusRow, 11> kTable{{
    {0x9000, 0xFFFF, Applies::kBoth, "done", kDone, kDone},
    {0x6282, 0xFFFF, Applies::kBoth, "end of memory reached", error(kErrorBlockNotAvailable),
     error(kErrorBlockNotAvailable)},
    {0x6A82, 0xFFFF, Applies::kBoth, "address beyond the memory", error(kErrorBlockNotAvailable),
     error(kErrorBlockNotAvailable)},
    {0x6300, 0xFFFF, Applies::kBoth, "failed", error(kErrorUnknown), error(kErrorNotProgrammed)},
    {0x6400, 0xFFFF, Applies::kBoth, "memory unchanged", error(kErrorUnknown),
     error(kErrorNotProgrammed)},
    {0x6500, 0xFF00, Applies::kBoth, "memory failure", error(kErrorUnknown),
     error(kErrorNotProgrammed)},
    // In a transparent exchange the reader's timer ran out: no tag answered the frame.
    {0x6401, 0xFFFF, Applies::kTransparent, "no answer in time", kSilent, kSilent},
    {0x6401, 0xFFFF, Applies::kStorage, "time-out", error(kErrorUnknown), error(kErrorUnknown)},
    {0x6C00, 0xFF00, Applies::kStorage, "wrong Le, SW2 is the right one", kRetry, kRetry},
    {0x6A81, 0xFFFF, Applies::kBoth, "function not supported", error(kErrorUnknown),
     error(kErrorUnknown)},
    {0x0000, 0x0000, Applies::kBoth, "any other", error(kErrorUnknown), error(kErrorUnknown)},
}};

bool applies(const StatusRow& row, Route route) {
    return row.applies == Applies::kBoth ||
           (row.applies == Applies::kStorage) == (route == Route::kStorage);
}

}  // namespace

std::span<const StatusRow> statusTable() {
    return kTable;
}

const StatusRow& statusRowFor(std::uint16_t statusWord, Route route) {
    for (const StatusRow& row : kTable) {
        if ((statusWord & row.mask) == row.word && applies(row, route)) {
            return row;
        }
    }
    return kTable.back();
}

StatusVerdict judgeStatus(std::uint16_t statusWord, Route route, bool write) {
    const StatusRow& row = statusRowFor(statusWord, route);
    return write ? row.writes : row.otherCommands;
}

}  // namespace pcsc_reader
