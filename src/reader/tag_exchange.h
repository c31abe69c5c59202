#pragma once

#include <cstdint>
#include <string>

#include "reader/reader_binding.h"

namespace reader {

// One ISO 15693 exchange with the tag as the sequences see it.
struct BlockExchange {
    std::int32_t callResult = -1;  // the library call's result, only ever logged
    std::string request;           // as sent
    std::string answer;            // as received
    bool good = false;             // the tag answered without error (see isGoodTagAnswer)
    std::string data;              // a read's block 0 data, 8 hex digits; empty otherwise
};

// The longest code a write of block 0 can send: what fits the request buffer
// behind "022100" (or, `addressed` to a UID, "2221" + UID + "00") and its NUL.
constexpr std::size_t maxCodeLength(bool addressed) {
    return kRequestBufferSize - (addressed ? 4 + 16 + 2 : 6) - 1;
}

// Reads block 0; `uid` (16 hex digits, most significant byte first) addresses one
// tag, empty asks whichever tag answers.
BlockExchange readBlock0(ReaderBinding& binding, const std::string& uid);
// Writes `code` into block 0, addressed as for readBlock0. The caller checks that
// the code fits (maxCodeLength).
BlockExchange writeBlock0(ReaderBinding& binding, const std::string& code, const std::string& uid);

// What an Inventory ("260100") found.
enum class TagPresence {
    Found,        // one tag answered with its UID
    None,         // no tag answered
    Collision,    // more than one tag answered at once
    Unreadable,   // a tag answered, but the answer is damaged
    ReaderError,  // the reader did not answer as a reader does
};
struct Inventory {
    TagPresence presence = TagPresence::ReaderError;
    std::string uid;  // when Found: 16 hex digits, most significant byte first
    std::int32_t callResult = -1;
    std::string request;
    std::string answer;
};
Inventory runInventory(ReaderBinding& binding);

// Tags send their UID least significant byte first; people read it the other
// way round. Reverses the byte order of a hex text.
std::string reverseBytes(const std::string& hex);

}  // namespace reader
