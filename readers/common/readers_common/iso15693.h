#pragma once

// ISO 15693 as the tag sees it: request flags, commands and error codes.

#include <cstdint>
#include <span>

namespace readers_common::iso15693 {

// Request flags.
inline constexpr std::uint8_t kFlagSubCarrier = 0x01;
inline constexpr std::uint8_t kFlagDataRate = 0x02;
inline constexpr std::uint8_t kFlagInventory = 0x04;
inline constexpr std::uint8_t kFlagExtension = 0x08;
inline constexpr std::uint8_t kFlagSelect = 0x10;  // without the inventory flag
inline constexpr std::uint8_t kFlagAfi = 0x10;     // with the inventory flag
inline constexpr std::uint8_t kFlagAddress = 0x20;
inline constexpr std::uint8_t kFlagOneSlot = 0x20;  // with the inventory flag
inline constexpr std::uint8_t kFlagOption = 0x40;

// Commands.
inline constexpr std::uint8_t kInventory = 0x01;
inline constexpr std::uint8_t kReadSingleBlock = 0x20;
inline constexpr std::uint8_t kWriteSingleBlock = 0x21;
inline constexpr std::uint8_t kLockBlock = 0x22;
inline constexpr std::uint8_t kReadMultipleBlocks = 0x23;
inline constexpr std::uint8_t kGetSystemInformation = 0x2B;

// Error codes a tag answers after the error flag 0x01.
inline constexpr std::uint8_t kErrorNotSupported = 0x01;
inline constexpr std::uint8_t kErrorNotRecognised = 0x02;
inline constexpr std::uint8_t kErrorUnknown = 0x0F;
inline constexpr std::uint8_t kErrorBlockNotAvailable = 0x10;
inline constexpr std::uint8_t kErrorAlreadyLocked = 0x11;
inline constexpr std::uint8_t kErrorBlockLocked = 0x12;
inline constexpr std::uint8_t kErrorNotProgrammed = 0x13;

// Whether an inventory's mask (its first `maskBits` bits, LSB first) selects the tag
// with this UID in on-air order.
bool maskMatches(std::span<const std::uint8_t> mask, unsigned maskBits,
                 std::span<const std::uint8_t> uidOnAir);

}  // namespace readers_common::iso15693
