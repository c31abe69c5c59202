#pragma once

// ISO 15693 requests as the reader chip takes them (hex text, no CRC) and the
// chip's answers, translated to and from the storage-card commands of PC/SC part 3.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "readers_common/hex.h"

namespace pcsc_reader {

using readers_common::Bytes;

// Block size the storage-card commands are sent with (Le / Lc).
inline constexpr std::size_t kBlockSize = 4;
inline constexpr std::size_t kUidSize = 8;

// What P1 P2 of READ/UPDATE BINARY hold: the block number, the byte address (block x 4),
// or the block number in P1 with P2 00.
enum class Addressing { kBlock, kByte, kBlockInP1 };
// The byte order of the UID that GET DATA returns; auto: from where E0 stands.
enum class UidOrder { kAuto, kLsbFirst, kMsbFirst };

// What an ISO 15693 request asks of the tag, in a form the storage-card commands carry.
struct TagRequest {
    enum class Kind { kReadBlock, kWriteBlock, kInventory };
    Kind kind = Kind::kReadBlock;
    std::optional<Bytes> uid;  // addressed requests: the UID as on the air (LSB first)
    std::uint8_t block = 0;
    Bytes data;             // a write's block data
    unsigned maskBits = 0;  // inventory: the UID bits that must match, LSB first
    Bytes mask;
};

// A request, or the chip's error answer for one that cannot be carried out:
// "8200" malformed (not hex, odd or wrong length), "8300" a command or flag
// the storage-card commands cannot express.
struct ParsedRequest {
    std::optional<TagRequest> request;
    std::string chipError;
};
ParsedRequest parseRequest(std::string_view text);

// READ BINARY (with `readLe`) / UPDATE BINARY for a block request, GET DATA (UID) for
// inventory.
Bytes commandApdu(const TagRequest& request, Addressing addressing, std::uint8_t readLe);
Bytes getUidApdu();

// The chip's answer to a tag frame: "80", length, the tag's bytes, CRC low byte
// first, status 00.
std::string frameAnswer(std::span<const std::uint8_t> tagBytes);
// A tag error frame: flags 01 and the ISO 15693 error code.
std::string tagErrorAnswer(std::uint8_t code);

}  // namespace pcsc_reader
