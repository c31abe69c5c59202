#pragma once

// What a status word from the reader means for the tool: the one table of them, for
// storage-card commands and for the transparent exchange's status object alike.

#include <cstdint>
#include <span>

namespace pcsc_reader {

enum class Route { kStorage, kTransparent };

struct StatusVerdict {
    enum class Kind {
        kDone,         // the tag did it
        kTagError,     // a tag error frame with `errorCode`
        kTagSilent,    // no tag answered: the chip's "8700"
        kRetryWithLe,  // 6C xx: once more with Le xx
    };
    Kind kind = Kind::kDone;
    std::uint8_t errorCode = 0;
};

struct StatusRow {
    std::uint16_t word;
    std::uint16_t mask;  // the bits of `word` that must match
    enum class Applies { kBoth, kStorage, kTransparent } applies;
    const char* meaning;
    StatusVerdict otherCommands;  // reads, GET DATA, inventories, session commands
    StatusVerdict writes;         // UPDATE BINARY, or a tag frame that writes or locks
};

// The rows, first match wins; the last row takes any other word.
std::span<const StatusRow> statusTable();
const StatusRow& statusRowFor(std::uint16_t statusWord, Route route);
StatusVerdict judgeStatus(std::uint16_t statusWord, Route route, bool write);

}  // namespace pcsc_reader
