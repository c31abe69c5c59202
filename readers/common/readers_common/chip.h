#pragma once

// The reader chip as every stand-in board presents it: its answer texts, the sizes
// callers rely on, and the requests that read the same on any board.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace readers_common {

// The chip's answers without a tag frame (result code and a zero length byte).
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

// Raw chip command codes (CR95HFDll_STCmd).
inline constexpr std::uint8_t kCommandSelect = 0x02;
inline constexpr std::uint8_t kCommandSendReceive = 0x04;
inline constexpr std::uint8_t kCommandEcho = 0x55;

// What a protocol selection asks for: the field off ("00"), or ISO 15693 ("01" and
// its parameter byte). The stand-ins carry no other protocol.
enum class Protocol { kFieldOff, kIso15693 };
struct ProtocolSelection {
    std::optional<Protocol> protocol;  // nullopt: refused, and `answer` says why
    const char* answer = kChipOk;
};
ProtocolSelection parseProtocolSelection(std::string_view request);

// A raw chip command: command byte, length byte, data.
struct ChipCommand {
    std::uint8_t code = 0;
    std::string data;  // as hex text, the form the matching entry point takes
};
// nullopt when the length byte does not match or the text is no hex: the chip then
// answers kInvalidLength.
std::optional<ChipCommand> parseChipCommand(std::string_view request);

// The chip's identification: result code, length, then the identity NUL-terminated.
std::string identityAnswer(std::string_view identity);

// The chip's answer to a tag frame: "80", length byte, the tag's bytes, CRC low byte
// first, status. Empty when the text would not fit the caller's buffer.
std::string tagFrameAnswer(std::span<const std::uint8_t> tagBytes, std::uint16_t crc,
                           std::uint8_t status);

}  // namespace readers_common
