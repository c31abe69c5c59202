#include "pcsc_reader/transparent.h"

#include "readers_common/iso15693.h"

namespace pcsc_reader::transparent {
namespace {

constexpr std::uint8_t kClass = 0xFF;
constexpr std::uint8_t kInstruction = 0xC2;
// P2: the function.
constexpr std::uint8_t kManageSession = 0x00;
constexpr std::uint8_t kTransparentExchange = 0x01;
constexpr std::uint8_t kSwitchProtocol = 0x02;
// Data objects.
constexpr std::uint8_t kStartSession = 0x81;
constexpr std::uint8_t kEndSession = 0x82;
constexpr std::uint8_t kSwitchProtocolObject = 0x8F;
constexpr std::uint8_t kTransceive = 0x95;
constexpr std::uint8_t kResponse = 0x97;
constexpr std::uint8_t kErrorStatus = 0xC0;
constexpr std::uint8_t kTimer[] = {0x5F, 0x46};
// Switch protocol: ISO/IEC 15693, its part 3 (the command layer).
constexpr std::uint8_t kIso15693[] = {0x02, 0x03};

void appendLength(Bytes& out, std::size_t length) {
    if (length > 0x7F) {
        out.push_back(0x81);
    }
    out.push_back(static_cast<std::uint8_t>(length));
}

Bytes apdu(std::uint8_t function, const Bytes& objects) {
    Bytes out;
    out.reserve(objects.size() + 6);
    for (const std::uint8_t byte : {kClass, kInstruction, std::uint8_t{0x00}, function,
                                    static_cast<std::uint8_t>(objects.size())}) {
        out.push_back(byte);
    }
    out.insert(out.end(), objects.begin(), objects.end());
    out.push_back(0x00);  // Le: the answer's data objects
    return out;
}

}  // namespace

Bytes startSession() {
    return apdu(kManageSession, {kStartSession, 0x00});
}

Bytes endSession() {
    return apdu(kManageSession, {kEndSession, 0x00});
}

Bytes switchToIso15693() {
    return apdu(kSwitchProtocol, {kSwitchProtocolObject, 0x02, kIso15693[0], kIso15693[1]});
}

Bytes exchange(std::span<const std::uint8_t> frame,
               std::optional<std::uint32_t> timerMicroseconds) {
    Bytes objects;
    if (timerMicroseconds) {
        objects.insert(objects.end(), std::begin(kTimer), std::end(kTimer));
        objects.push_back(0x04);
        for (int shift = 0; shift < 32; shift += 8) {  // least significant byte first
            objects.push_back(static_cast<std::uint8_t>(*timerMicroseconds >> shift));
        }
    }
    objects.push_back(kTransceive);
    appendLength(objects, frame.size());
    objects.insert(objects.end(), frame.begin(), frame.end());
    return apdu(kTransparentExchange, objects);
}

bool programsMemory(std::span<const std::uint8_t> frame) {
    using namespace readers_common::iso15693;
    if (frame.size() < 2 || (frame[0] & kFlagInventory)) {
        return false;
    }
    switch (frame[1]) {
        case kWriteSingleBlock:
        case kLockBlock:
        case 0x24:  // write multiple blocks
        case 0x27:  // write AFI
        case 0x28:  // lock AFI
        case 0x29:  // write DSFID
        case 0x2A:  // lock DSFID
            return true;
        default:
            return false;
    }
}

std::optional<Answer> parseAnswer(std::span<const std::uint8_t> data, std::uint16_t statusWord) {
    Answer answer;
    answer.status = statusWord;
    std::size_t at = 0;
    while (at < data.size()) {
        // Tag: one byte, or more when its low five bits are all set.
        std::uint32_t tag = data[at++];
        if ((tag & 0x1F) == 0x1F) {
            do {
                if (at >= data.size()) {
                    return std::nullopt;
                }
                tag = tag << 8 | data[at];
            } while (data[at++] & 0x80);
        }
        if (at >= data.size()) {
            return std::nullopt;
        }
        std::size_t length = data[at++];
        if (length & 0x80) {
            const std::size_t count = length & 0x7F;
            if (count == 0 || count > 2 || at + count > data.size()) {
                return std::nullopt;
            }
            length = 0;
            for (std::size_t i = 0; i < count; ++i) {
                length = length << 8 | data[at++];
            }
        }
        if (length > data.size() - at) {
            return std::nullopt;
        }
        const auto value = data.subspan(at, length);
        at += length;
        if (tag == kErrorStatus) {
            if (length != 3) {
                return std::nullopt;
            }
            answer.statusObject = true;
            // The object names the failing step; a failure in either place counts.
            const auto objectStatus = static_cast<std::uint16_t>(value[1] << 8 | value[2]);
            if (objectStatus != 0x9000) {
                answer.status = objectStatus;
            }
        } else if (tag == kResponse) {
            answer.tagBytes = Bytes(value.begin(), value.end());
        }
    }
    return answer;
}

bool sessionOpened(const std::optional<Answer>& answer) {
    return answer && answer->statusObject && answer->status == 0x9000;
}

}  // namespace pcsc_reader::transparent
