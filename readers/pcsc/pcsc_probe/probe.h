#pragma once

// What cr95hf-pcsc finds out about a reader: its ATR, what Profile=auto would choose, and
// with a tag on it, which profile, addressing, Le and UID order give consistent answers.
// Only reads: no command that changes the tag is ever sent.

#include <PCSC/winscard.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pcsc_reader/apdu_trace.h"
#include "pcsc_reader/settings.h"

namespace pcsc_probe {

using readers_common::Bytes;

// A PC/SC context, and a connection to the card on one reader while there is one.
class ReaderConnection {
public:
    explicit ReaderConnection(pcsc_reader::ApduTrace& trace) : trace_(trace) {}
    ~ReaderConnection();
    ReaderConnection(const ReaderConnection&) = delete;
    ReaderConnection& operator=(const ReaderConnection&) = delete;

    // False (with `error` set) when pcscd does not answer.
    bool open(std::string& error);
    std::vector<std::string> readers(std::string& error);
    // The ATR while a card lies on the reader; nullopt without one.
    std::optional<Bytes> atr(const std::string& reader);
    bool connectCard(const std::string& reader);

    struct Reply {
        bool sent = false;
        Bytes data;
        std::uint16_t statusWord = 0;
    };
    Reply transmit(const Bytes& apdu);

private:
    pcsc_reader::ApduTrace& trace_;
    std::optional<SCARDCONTEXT> context_;
    std::optional<SCARDHANDLE> card_;
    DWORD protocol_ = 0;
};

// Profile=auto's choice for a reader, and why.
struct AutoChoice {
    std::string profile;  // storage, transparent, refused, or "with a tag" when undecided
    std::string why;
};
AutoChoice autoChoice(ReaderConnection& connection, const std::string& reader, bool cardPresent);

struct StorageTry {
    pcsc_reader::Addressing addressing = pcsc_reader::Addressing::kBlock;
    std::uint8_t le = 0x04;
    std::uint16_t block0Status = 0;
    Bytes block0;
    unsigned blocksRead = 0;  // consecutive blocks from 0 that answered 4 bytes and 90 00
    unsigned distinct = 0;    // different contents among those blocks
    bool endFound = false;    // a block number after them was refused
};

struct ProbeReport {
    std::string reader;
    bool tagFound = false;  // false: nothing below was asked
    Bytes atr;
    std::string getDataAnswer;  // hex, status word included
    std::optional<Bytes> uidOnAir;
    std::string uidOrder;  // lsb-first, msb-first, or empty
    std::string uidProblem;
    bool transparentWorks = false;
    std::string transparentDetail;
    std::optional<Bytes> transparentBlock0;
    std::vector<StorageTry> storage;
    // The recommendation.
    std::string profile;  // empty: nothing gave a consistent answer
    std::optional<pcsc_reader::Addressing> addressing;
    std::uint8_t readLe = 0x04;
    std::string detail;
    std::string iniLines() const;
};
ProbeReport probe(ReaderConnection& connection, const std::string& reader);

}  // namespace pcsc_probe
