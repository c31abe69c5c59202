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

namespace pcsc_reader {

using Bytes = std::vector<std::uint8_t>;

// The chip's answers without a tag frame (result code, zero length byte).
inline constexpr const char* kChipOk = "0000";
inline constexpr const char* kInvalidLength = "8200";
inline constexpr const char* kInvalidProtocol = "8300";
inline constexpr const char* kCommunicationError = "8600";
inline constexpr const char* kNoAnswer = "8700";
inline constexpr const char* kEchoAnswer = "5500";

// Longest request the chip takes: 253 bytes, two digits each.
inline constexpr std::size_t kMaxRequestChars = 506;
// The callers' response buffer, terminator included.
inline constexpr std::size_t kResponseBufferSize = 512;
// Block size the storage-card commands are sent with (Le / Lc).
inline constexpr std::size_t kBlockSize = 4;
inline constexpr std::size_t kUidSize = 8;

// ISO 15693 error codes carried in a tag error frame.
inline constexpr std::uint8_t kErrorUnknown = 0x0F;
inline constexpr std::uint8_t kErrorBlockNotAvailable = 0x10;
inline constexpr std::uint8_t kErrorNotProgrammed = 0x13;

enum class Addressing { kBlock, kByte };
enum class UidOrder { kLsbFirst, kMsbFirst };

std::optional<Bytes> parseHex(std::string_view text);
std::string toHex(std::span<const std::uint8_t> bytes);
// ISO/IEC 13239 CRC-16 as the tag sends it (reflected 0x8408, preset FFFF, complemented).
std::uint16_t crc13239(std::span<const std::uint8_t> bytes);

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

// READ BINARY / UPDATE BINARY for a block request, GET DATA (UID) for inventory.
Bytes commandApdu(const TagRequest& request, Addressing addressing);
Bytes getUidApdu();

// Whether an inventory mask selects a tag with this UID (on-air order).
bool maskMatches(const TagRequest& request, std::span<const std::uint8_t> uidOnAir);

// The chip's answer to a tag frame: "80", length, the tag's bytes, CRC low byte
// first, status 00.
std::string frameAnswer(std::span<const std::uint8_t> tagBytes);
// A tag error frame: flags 01 and the ISO 15693 error code.
std::string tagErrorAnswer(std::uint8_t code);
// The ISO 15693 error code for a status word other than 90 00.
std::uint8_t errorCodeFor(TagRequest::Kind kind, std::uint16_t statusWord);

}  // namespace pcsc_reader
