#pragma once

// The PC/SC 2.02 part 3 transparent exchange (FF C2): the reader carries a raw ISO 15693
// frame to the tag and hands back the tag's answer, as BER-TLV data objects.

#include <cstdint>
#include <optional>
#include <span>

#include "readers_common/hex.h"

namespace pcsc_reader::transparent {

using readers_common::Bytes;

// How long the reader waits for a tag that programs its memory: ISO 15693 allows a
// write up to about 24 ms; the rest is margin.
inline constexpr std::uint32_t kWriteTimerMicroseconds = 50'000;

Bytes startSession();
Bytes endSession();
Bytes switchToIso15693();
// The frame (no CRC: the reader adds it) in a transceive object, with a timer object
// when `timerMicroseconds` is given.
Bytes exchange(std::span<const std::uint8_t> frame, std::optional<std::uint32_t> timerMicroseconds);

// Whether a tag frame makes the tag program its memory (write, lock): such frames carry
// the timer object.
bool programsMemory(std::span<const std::uint8_t> frame);

struct Answer {
    std::uint16_t status = 0;       // the error status object's SW1 SW2 if it reports one, else SW
    std::optional<Bytes> tagBytes;  // the tag's answer (response object), CRC removed
    bool statusObject = false;      // the answer carried the part 3 status object
};
// True for a session start the reader answered as part 3 has it: 90 00 inside the status
// object. A bare 90 00 comes from readers that accept any APDU of class FF without doing it.
bool sessionOpened(const std::optional<Answer>& answer);
// nullopt for data that are no well-formed data objects.
std::optional<Answer> parseAnswer(std::span<const std::uint8_t> data, std::uint16_t statusWord);

}  // namespace pcsc_reader::transparent
