#include "pcsc_reader/uid_order.h"

#include <algorithm>

namespace pcsc_reader {
namespace {

constexpr std::uint8_t kUidMostSignificant = 0xE0;

}  // namespace

UidReading readUid(std::span<const std::uint8_t> fromReader, UidOrder setting,
                   std::optional<UidOrder> learnt) {
    UidReading reading;
    const std::string shown = readers_common::toHex(fromReader);
    if (fromReader.size() != kUidSize) {
        reading.problem = "GET DATA gave " + shown + ", not an 8-byte UID";
        return reading;
    }
    const bool last = fromReader.back() == kUidMostSignificant;
    const bool first = fromReader.front() == kUidMostSignificant;
    UidOrder order = setting;
    if (setting == UidOrder::kAuto) {
        if (last && first) {
            if (!learnt) {
                reading.problem = "the UID " + shown +
                                  " has E0 at both ends: its byte order cannot be told; set "
                                  "UidOrder in pcsc-reader.ini";
                return reading;
            }
            order = *learnt;
        } else if (last || first) {
            order = last ? UidOrder::kLsbFirst : UidOrder::kMsbFirst;
        } else {
            reading.problem = "the UID " + shown +
                              " has E0 at neither end: not an ISO 15693 UID in either byte order";
            return reading;
        }
    } else if ((setting == UidOrder::kLsbFirst && !last) ||
               (setting == UidOrder::kMsbFirst && !first)) {
        reading.problem = "the UID " + shown + " contradicts UidOrder=" +
                          (setting == UidOrder::kLsbFirst ? "lsb-first" : "msb-first") +
                          ": E0 is not where that order puts it";
        return reading;
    }
    Bytes uid(fromReader.begin(), fromReader.end());
    if (order == UidOrder::kMsbFirst) {
        std::reverse(uid.begin(), uid.end());
    }
    reading.onAir = std::move(uid);
    reading.order = order;
    return reading;
}

}  // namespace pcsc_reader
