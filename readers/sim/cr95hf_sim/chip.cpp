#include "cr95hf_sim/chip.h"

#include <optional>

#include "readers_common/chip.h"
#include "readers_common/crc.h"
#include "readers_common/hex.h"
#include "readers_common/iso15693.h"

namespace sim {

using namespace readers_common;
using namespace readers_common::iso15693;

namespace {

// Status byte after the CRC.
constexpr std::uint8_t kStatusCollision = 0x01;
constexpr std::uint8_t kStatusCrcError = 0x02;

constexpr std::uint8_t kDsfid = 0x00;
constexpr std::uint8_t kAfi = 0x00;
constexpr std::uint8_t kIcReference = 0x01;

// What the tag does with a request: answer a frame, or stay silent.
using TagReply = std::optional<Bytes>;

Bytes tagError(std::uint8_t code) {
    return Bytes{0x01, code};
}

Bytes uidOnAir(const Scenario& scenario) {
    return Bytes(scenario.uid.rbegin(), scenario.uid.rend());
}

// Bytes the command needs after flags, command and address; nullopt when the
// length is not fixed (inventory) or the command is unknown.
std::optional<std::size_t> parameterLength(std::uint8_t command, const Scenario& scenario) {
    switch (command) {
        case kReadSingleBlock:
        case kLockBlock:
            return 1;
        case kWriteSingleBlock:
            return 1 + scenario.blockSize;
        case kReadMultipleBlocks:
            return 2;
        case kGetSystemInformation:
            return 0;
        default:
            return std::nullopt;
    }
}

// Whether the frame has the length its command calls for; the chip refuses
// those that do not before anything goes on the air.
bool wellFormed(const Bytes& frame, const Scenario& scenario) {
    if (frame.size() < 2) {
        return false;
    }
    const std::uint8_t flags = frame[0];
    const std::uint8_t command = frame[1];
    if (flags & kFlagInventory) {
        if (command != kInventory) {
            return true;  // the tag judges it
        }
        std::size_t at = 2 + ((flags & kFlagAfi) ? 1 : 0);
        if (frame.size() <= at) {
            return false;
        }
        const std::size_t maskBits = frame[at];
        return maskBits <= 64 && frame.size() == at + 1 + (maskBits + 7) / 8;
    }
    const auto parameters = parameterLength(command, scenario);
    if (!parameters) {
        return true;
    }
    const std::size_t header = 2 + ((flags & kFlagAddress) ? scenario.uid.size() : 0);
    return frame.size() == header + *parameters;
}

TagReply inventory(const Bytes& frame, const Scenario& scenario) {
    const std::uint8_t flags = frame[0];
    std::size_t at = 2;
    if (flags & kFlagAfi) {
        const std::uint8_t afi = frame[at++];
        if (afi != 0 && afi != kAfi) {
            return std::nullopt;
        }
    }
    const unsigned maskBits = frame[at++];
    const Bytes uid = uidOnAir(scenario);
    if (!maskMatches(std::span(frame).subspan(at), maskBits, uid)) {
        return std::nullopt;
    }
    Bytes reply{0x00, kDsfid};
    reply.insert(reply.end(), uid.begin(), uid.end());
    return reply;
}

TagReply tagAnswer(const Bytes& frame, const Scenario& scenario, TagMemory& memory,
                   bool& memoryChanged) {
    const std::uint8_t flags = frame[0];
    const std::uint8_t command = frame[1];
    if (flags & kFlagInventory) {
        return command == kInventory ? inventory(frame, scenario) : tagError(kErrorNotRecognised);
    }
    std::size_t at = 2;
    if (flags & kFlagSelect) {
        return std::nullopt;  // this tag is never in the selected state
    }
    if (flags & kFlagAddress) {
        const Bytes uid = uidOnAir(scenario);
        if (frame.size() < at + uid.size() ||
            !std::equal(uid.begin(), uid.end(), frame.begin() + 2)) {
            return std::nullopt;  // another tag is addressed
        }
        at += uid.size();
    }
    const bool option = (flags & kFlagOption) != 0;
    const auto inRange = [&](unsigned block) { return block < scenario.blockCount; };
    const auto appendBlock = [&](Bytes& reply, unsigned block) {
        if (option) {
            reply.push_back(memory.locked(block) ? 0x01 : 0x00);
        }
        const Bytes data = memory.data(block, scenario.blockSize);
        reply.insert(reply.end(), data.begin(), data.end());
    };
    // The tag's error for a block it cannot change: out of range, or locked
    // (`lockedError`); nullopt when the change may go ahead.
    const auto changeRefused = [&](unsigned block,
                                   std::uint8_t lockedError) -> std::optional<Bytes> {
        if (!inRange(block)) {
            return tagError(kErrorBlockNotAvailable);
        }
        if (memory.locked(block)) {
            return tagError(lockedError);
        }
        return std::nullopt;
    };

    switch (command) {
        case kReadSingleBlock: {
            const unsigned block = frame[at];
            if (!inRange(block)) {
                return tagError(kErrorBlockNotAvailable);
            }
            Bytes reply{0x00};
            appendBlock(reply, block);
            return reply;
        }
        case kReadMultipleBlocks: {
            const unsigned first = frame[at];
            const unsigned count = frame[at + 1] + 1u;
            if (!inRange(first + count - 1)) {
                return tagError(kErrorBlockNotAvailable);
            }
            Bytes reply{0x00};
            for (unsigned block = first; block < first + count; ++block) {
                appendBlock(reply, block);
            }
            return reply;
        }
        case kWriteSingleBlock: {
            const unsigned block = frame[at];
            if (auto refusal = changeRefused(block, kErrorBlockLocked)) {
                return refusal;
            }
            if (scenario.writeFault == WriteFault::kNoAnswer) {
                return std::nullopt;
            }
            if (scenario.writeFault == WriteFault::kErrorCode) {
                return tagError(scenario.writeErrorCode);
            }
            if (scenario.writeLost) {
                return Bytes{0x00};  // confirmed, but the block keeps its data
            }
            memory.setData(block,
                           Bytes(frame.begin() + static_cast<std::ptrdiff_t>(at) + 1, frame.end()));
            memoryChanged = true;
            return Bytes{0x00};
        }
        case kLockBlock: {
            const unsigned block = frame[at];
            if (auto refusal = changeRefused(block, kErrorAlreadyLocked)) {
                return refusal;
            }
            memory.setLocked(block, true);
            memoryChanged = true;
            return Bytes{0x00};
        }
        case kGetSystemInformation: {
            Bytes reply{0x00, 0x0F};
            const Bytes uid = uidOnAir(scenario);
            reply.insert(reply.end(), uid.begin(), uid.end());
            reply.insert(reply.end(),
                         {kDsfid, kAfi, static_cast<std::uint8_t>(scenario.blockCount - 1),
                          static_cast<std::uint8_t>(scenario.blockSize - 1), kIcReference});
            return reply;
        }
        case kInventory:
            return tagError(kErrorNotRecognised);  // only valid with the inventory flag
        default:
            return tagError(kErrorNotSupported);
    }
}

// The chip's frame of the tag's reply, with the faults the scenario asks for; empty
// when the text would not fit the caller's buffer.
std::string frameAnswer(const Bytes& reply, const Scenario& scenario) {
    std::uint16_t crc = crc13239(reply);
    std::uint8_t status = 0;
    if (scenario.crcError) {
        crc ^= 0xFFFF;
        status |= kStatusCrcError;
    }
    if (scenario.collision) {
        status |= kStatusCollision;
    }
    return tagFrameAnswer(reply, crc, status);
}

}  // namespace

std::string selectProtocol(std::string_view request, Session& session) {
    const ProtocolSelection selection = parseProtocolSelection(request);
    if (selection.protocol) {
        session.iso15693 = *selection.protocol == Protocol::kIso15693;
    }
    return selection.answer;
}

Exchange sendReceive(std::string_view request, const Session& session, const Scenario& scenario,
                     TagMemory& memory) {
    if (!session.iso15693) {
        return {kInvalidProtocol};
    }
    const auto frame = request.size() <= kMaxRequestChars ? parseHex(request) : std::nullopt;
    if (!frame || !wellFormed(*frame, scenario)) {
        return {kInvalidLength};
    }
    if (!scenario.tagPresent) {
        return {kNoAnswer};
    }
    Exchange exchange;
    const TagReply reply = tagAnswer(*frame, scenario, memory, exchange.memoryChanged);
    if (!reply) {
        return {kNoAnswer};
    }
    exchange.answer = frameAnswer(*reply, scenario);
    if (exchange.answer.empty()) {
        // Too long for the chip's frame buffer; nothing was changed by a read.
        exchange.answer = kCommunicationError;
    }
    return exchange;
}

}  // namespace sim
