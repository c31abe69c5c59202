#pragma once

// Readers whose way with ISO 15693 tags is known from their makers' manuals and sample
// code (none tried on hardware here); docs/pcsc.md shows the same rows with their sources.

#include <span>
#include <string_view>

#include "pcsc_reader/frames.h"

namespace pcsc_reader {

struct KnownReader {
    enum class Handling { kStorage, kTransparent, kCannotReadIso15693 };
    const char* namePart;  // found anywhere in the PC/SC reader name, any letter case
    Handling handling;
    Addressing addressing;  // for kStorage
    const char* why;        // for kCannotReadIso15693: said in the refusal
};

std::span<const KnownReader> knownReaders();
// The first row whose name part the reader's name contains; nullptr for none.
const KnownReader* findKnownReader(std::string_view readerName);

}  // namespace pcsc_reader
