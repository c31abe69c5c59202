#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace readers_common {

using Bytes = std::vector<std::uint8_t>;

// Two hexadecimal digits a byte, either letter case; nullopt for an odd length or
// any other character.
std::optional<Bytes> parseHex(std::string_view text);

// Upper case, no separators: the form the reader chip's texts take.
std::string toHex(std::span<const std::uint8_t> bytes);

}  // namespace readers_common
