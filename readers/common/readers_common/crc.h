#pragma once

#include <cstdint>
#include <span>

namespace readers_common {

// CRC-16 of an ISO 15693 frame (ISO/IEC 13239): reflected polynomial 0x8408,
// preset FFFF, ones' complement of the result. On the air it goes low byte first.
std::uint16_t crc13239(std::span<const std::uint8_t> bytes);

}  // namespace readers_common
