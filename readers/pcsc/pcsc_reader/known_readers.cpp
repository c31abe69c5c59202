#include "pcsc_reader/known_readers.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace pcsc_reader {
namespace {

using Handling = KnownReader::Handling;

// docs/pcsc.md lists these rows with the source and confidence of each: change both.
constexpr std::array<KnownReader, 7> kKnownReaders{{
    {"ACR122", Handling::kCannotReadIso15693, Addressing::kBlock,
     "its PN532 chip cannot read ISO 15693 tags"},
    {"ACR1252", Handling::kCannotReadIso15693, Addressing::kBlock,
     "its PN512 chip cannot read ISO 15693 tags"},
    {"ACR1552", Handling::kTransparent, Addressing::kBlock, ""},
    {"OMNIKEY 5022", Handling::kStorage, Addressing::kBlock, ""},
    {"OMNIKEY 5422", Handling::kStorage, Addressing::kBlock, ""},
    {"SpringCard", Handling::kStorage, Addressing::kBlock, ""},
    {"ubisys", Handling::kStorage, Addressing::kByte, ""},
}};

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    const auto equal = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    return std::search(text.begin(), text.end(), part.begin(), part.end(), equal) != text.end();
}

}  // namespace

std::span<const KnownReader> knownReaders() {
    return kKnownReaders;
}

const KnownReader* findKnownReader(std::string_view readerName) {
    for (const KnownReader& row : knownReaders()) {
        if (containsIgnoringCase(readerName, row.namePart)) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace pcsc_reader
