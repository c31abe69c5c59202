#include "readers_common/chip.h"

#include "readers_common/hex.h"

namespace readers_common {

ProtocolSelection parseProtocolSelection(std::string_view request) {
    const auto bytes = request.size() <= kMaxRequestChars ? parseHex(request) : std::nullopt;
    if (!bytes || bytes->empty() || bytes->size() > 2) {
        return {std::nullopt, kInvalidLength};
    }
    switch (bytes->front()) {
        case 0x00:
            return {Protocol::kFieldOff, kChipOk};
        case 0x01:
            if (bytes->size() != 2) {
                return {std::nullopt, kInvalidLength};
            }
            return {Protocol::kIso15693, kChipOk};
        default:
            return {std::nullopt, kInvalidProtocol};
    }
}

std::optional<ChipCommand> parseChipCommand(std::string_view request) {
    const auto bytes = request.size() <= kMaxRequestChars ? parseHex(request) : std::nullopt;
    if (!bytes || bytes->size() < 2 || bytes->size() != 2u + (*bytes)[1]) {
        return std::nullopt;
    }
    return ChipCommand{(*bytes)[0], toHex(std::span(*bytes).subspan(2))};
}

std::string identityAnswer(std::string_view identity) {
    const auto length = static_cast<std::uint8_t>(identity.size() + 1);
    const std::span text(reinterpret_cast<const std::uint8_t*>(identity.data()), identity.size());
    return "00" + toHex(std::span(&length, 1)) + toHex(text) + "00";
}

std::string tagFrameAnswer(std::span<const std::uint8_t> tagBytes, std::uint16_t crc,
                           std::uint8_t status) {
    const std::size_t length = tagBytes.size() + 3;
    if (length > 0xFF || 4 + 2 * length + 1 > kResponseBufferSize) {
        return {};
    }
    Bytes body{0x80, static_cast<std::uint8_t>(length)};
    body.insert(body.end(), tagBytes.begin(), tagBytes.end());
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    body.push_back(status);
    return toHex(body);
}

}  // namespace readers_common
