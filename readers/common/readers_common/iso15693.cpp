#include "readers_common/iso15693.h"

namespace readers_common::iso15693 {

bool maskMatches(std::span<const std::uint8_t> mask, unsigned maskBits,
                 std::span<const std::uint8_t> uidOnAir) {
    for (unsigned bit = 0; bit < maskBits; ++bit) {
        const unsigned byte = bit / 8;
        const unsigned selected = 1u << (bit % 8);
        if (byte >= mask.size() || byte >= uidOnAir.size() ||
            (mask[byte] & selected) != (uidOnAir[byte] & selected)) {
            return false;
        }
    }
    return true;
}

}  // namespace readers_common::iso15693
