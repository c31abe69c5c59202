#pragma once

// The byte order of the UID a reader's GET DATA returns. An ISO 15693 UID's most
// significant byte is always E0, so where E0 stands tells the order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pcsc_reader/frames.h"

namespace pcsc_reader {

struct UidReading {
    std::optional<Bytes> onAir;        // least significant byte first, as inventories carry it
    UidOrder order = UidOrder::kAuto;  // the order the reader used (never kAuto with a UID)
    std::string problem;               // why there is no UID: names the bytes the reader gave
};

// `learnt` is the order an earlier UID on this reader showed: it settles a UID with E0 at
// both ends under UidOrder=auto.
UidReading readUid(std::span<const std::uint8_t> fromReader, UidOrder setting,
                   std::optional<UidOrder> learnt);

}  // namespace pcsc_reader
