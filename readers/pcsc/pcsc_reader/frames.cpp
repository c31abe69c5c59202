#include "pcsc_reader/frames.h"

#include <algorithm>

#include "readers_common/chip.h"
#include "readers_common/crc.h"
#include "readers_common/iso15693.h"

namespace pcsc_reader {

using namespace readers_common;
using namespace readers_common::iso15693;

namespace {

constexpr std::uint8_t kStorageClass = 0xFF;
constexpr std::uint8_t kReadBinary = 0xB0;
constexpr std::uint8_t kUpdateBinary = 0xD6;
constexpr std::uint8_t kGetData = 0xCA;

ParsedRequest malformed() {
    return {std::nullopt, kInvalidLength};
}

ParsedRequest unmappable() {
    return {std::nullopt, kInvalidProtocol};
}

// Inventory: flags, 01, [AFI], mask length, mask. Only the one-slot form has a
// single answer that GET DATA can stand for, and the AFI cannot be checked.
ParsedRequest parseInventory(const Bytes& frame) {
    const std::uint8_t flags = frame[0];
    std::size_t at = 2;
    if (flags & kFlagAfi) {
        if (frame.size() <= at) {
            return malformed();
        }
        if (frame[at] != 0) {
            return unmappable();
        }
        ++at;
    }
    if (frame.size() <= at) {
        return malformed();
    }
    const unsigned maskBits = frame[at++];
    if (maskBits > 64 || frame.size() != at + (maskBits + 7) / 8) {
        return malformed();
    }
    if (frame[1] != kInventory ||
        (flags & ~(kFlagSubCarrier | kFlagDataRate | kFlagInventory | kFlagAfi | kFlagOneSlot)) ||
        !(flags & kFlagOneSlot)) {
        return unmappable();
    }
    TagRequest request;
    request.kind = TagRequest::Kind::kInventory;
    request.maskBits = maskBits;
    request.mask.assign(frame.begin() + static_cast<std::ptrdiff_t>(at), frame.end());
    return {request, {}};
}

}  // namespace

ParsedRequest parseRequest(std::string_view text) {
    const auto parsed = text.size() <= kMaxRequestChars ? parseHex(text) : std::nullopt;
    if (!parsed || parsed->size() < 2) {
        return malformed();
    }
    const Bytes& frame = *parsed;
    const std::uint8_t flags = frame[0];
    const std::uint8_t command = frame[1];
    if (flags & kFlagInventory) {
        return parseInventory(frame);
    }

    TagRequest request;
    std::size_t parameters = 0;
    switch (command) {
        case kReadSingleBlock:
            request.kind = TagRequest::Kind::kReadBlock;
            parameters = 1;
            break;
        case kWriteSingleBlock:
            request.kind = TagRequest::Kind::kWriteBlock;
            parameters = 1 + kBlockSize;
            break;
        default:
            return unmappable();
    }
    const std::size_t header = 2 + ((flags & kFlagAddress) ? kUidSize : 0);
    if (frame.size() != header + parameters) {
        return malformed();
    }
    // The select state, protocol extension and RFU flag have no storage-card
    // counterpart; a read's option flag asks for the lock status, which READ
    // BINARY does not return. A write's option flag only changes the tag's timing.
    const std::uint8_t refused =
        static_cast<std::uint8_t>(kFlagSelect | kFlagExtension | 0x80 |
                                  (request.kind == TagRequest::Kind::kReadBlock ? kFlagOption : 0));
    if (flags & refused) {
        return unmappable();
    }
    if (flags & kFlagAddress) {
        request.uid = Bytes(frame.begin() + 2, frame.begin() + 2 + kUidSize);
    }
    request.block = frame[header];
    if (request.kind == TagRequest::Kind::kWriteBlock) {
        request.data.assign(frame.begin() + static_cast<std::ptrdiff_t>(header) + 1, frame.end());
    }
    return {request, {}};
}

Bytes commandApdu(const TagRequest& request, Addressing addressing, std::uint8_t readLe) {
    if (request.kind == TagRequest::Kind::kInventory) {
        return getUidApdu();
    }
    unsigned address = request.block;
    if (addressing == Addressing::kByte) {
        address = request.block * unsigned{kBlockSize};
    } else if (addressing == Addressing::kBlockInP1) {
        address = unsigned{request.block} << 8;
    }
    const auto p1 = static_cast<std::uint8_t>(address >> 8);
    const auto p2 = static_cast<std::uint8_t>(address & 0xFF);
    if (request.kind == TagRequest::Kind::kReadBlock) {
        return {kStorageClass, kReadBinary, p1, p2, readLe};
    }
    Bytes apdu{kStorageClass, kUpdateBinary, p1, p2,
               static_cast<std::uint8_t>(request.data.size())};
    apdu.insert(apdu.end(), request.data.begin(), request.data.end());
    return apdu;
}

Bytes getUidApdu() {
    return {kStorageClass, kGetData, 0x00, 0x00, 0x00};
}

std::string frameAnswer(std::span<const std::uint8_t> tagBytes) {
    const std::string text = tagFrameAnswer(tagBytes, crc13239(tagBytes), 0x00);
    return text.empty() ? std::string(kCommunicationError) : text;
}

std::string tagErrorAnswer(std::uint8_t code) {
    const std::uint8_t bytes[] = {0x01, code};
    return frameAnswer(bytes);
}

}  // namespace pcsc_reader
