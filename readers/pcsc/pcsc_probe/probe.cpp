#include "pcsc_probe/probe.h"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>

#include "pcsc_reader/known_readers.h"
#include "pcsc_reader/reader_list.h"
#include "pcsc_reader/transparent.h"
#include "pcsc_reader/uid_order.h"
#include "readers_common/chip.h"
#include "readers_common/hex.h"

namespace pcsc_probe {

using namespace pcsc_reader;
using readers_common::toHex;

namespace {

constexpr std::uint16_t kDone = 0x9000;
// More blocks than any ISO 15693 tag of 4-byte blocks this tool writes has.
constexpr unsigned kMostBlocks = 256;

std::string statusText(std::uint16_t word) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(word >> 8),
                                  static_cast<std::uint8_t>(word & 0xFF)};
    return toHex(bytes);
}

// Start, switch to ISO 15693, one frame, end: the tag's answer or why there is none.
std::optional<Bytes> transparentFrame(ReaderConnection& connection, const Bytes& frame,
                                      std::string& why) {
    const auto statusOf = [](const ReaderConnection::Reply& reply) {
        const auto answer = transparent::parseAnswer(reply.data, reply.statusWord);
        return answer ? answer->status : std::uint16_t{0x6F00};
    };
    for (const Bytes& step : {transparent::startSession(), transparent::switchToIso15693()}) {
        const auto reply = connection.transmit(step);
        if (!reply.sent || statusOf(reply) != kDone) {
            why = std::string(step == transparent::startSession() ? "session start"
                                                                  : "switch to ISO 15693") +
                  " answered " + (reply.sent ? statusText(statusOf(reply)) : "nothing");
            connection.transmit(transparent::endSession());
            return std::nullopt;
        }
    }
    const auto reply = connection.transmit(transparent::exchange(frame, std::nullopt));
    connection.transmit(transparent::endSession());
    const auto answer =
        reply.sent ? transparent::parseAnswer(reply.data, reply.statusWord) : std::nullopt;
    if (!answer || answer->status != kDone || !answer->tagBytes || answer->tagBytes->empty()) {
        why = "the frame " + toHex(frame) + " answered " +
              (answer ? statusText(answer->status) : std::string("no data objects"));
        return std::nullopt;
    }
    return answer->tagBytes;
}

StorageTry tryStorage(ReaderConnection& connection, Addressing addressing, std::uint8_t le) {
    StorageTry attempt;
    attempt.addressing = addressing;
    attempt.le = le;
    std::set<Bytes> contents;
    for (unsigned block = 0; block < kMostBlocks; ++block) {
        TagRequest read;
        read.block = static_cast<std::uint8_t>(block);
        if (addressing != Addressing::kByte && block > 0xFF) {
            break;
        }
        const auto reply = connection.transmit(commandApdu(read, addressing, le));
        const bool good = reply.sent && reply.statusWord == kDone && reply.data.size() == 4;
        if (block == 0) {
            attempt.block0Status = reply.sent ? reply.statusWord : 0;
            attempt.block0 = reply.data;
        }
        if (!good) {
            attempt.endFound = block > 0;
            break;
        }
        ++attempt.blocksRead;
        contents.insert(reply.data);
        if (block == 0xFF) {
            break;
        }
    }
    attempt.distinct = static_cast<unsigned>(contents.size());
    return attempt;
}

}  // namespace

ReaderConnection::~ReaderConnection() {
    if (card_) {
        SCardDisconnect(*card_, SCARD_LEAVE_CARD);
    }
    if (context_) {
        SCardReleaseContext(*context_);
    }
}

bool ReaderConnection::open(std::string& error) {
    SCARDCONTEXT context = 0;
    const LONG result = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (result != SCARD_S_SUCCESS) {
        error = std::string("pcscd does not answer: ") + pcsc_stringify_error(result);
        if (result == SCARD_E_NO_SERVICE) {
            error +=
                " (is pcscd installed and running? apt-get install pcscd, then start it: "
                "systemctl start pcscd.socket, or pcscd as root)";
        }
        return false;
    }
    context_ = context;
    return true;
}

std::vector<std::string> ReaderConnection::readers(std::string& error) {
    LONG result = SCARD_S_SUCCESS;
    std::vector<std::string> names = pcsc_reader::listReaders(*context_, result);
    if (result != SCARD_S_SUCCESS) {
        error = std::string("no reader listed: ") + pcsc_stringify_error(result);
        return {};
    }
    return names;
}

std::optional<Bytes> ReaderConnection::atr(const std::string& reader) {
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    if (SCardGetStatusChange(*context_, 0, &state, 1) != SCARD_S_SUCCESS ||
        !(state.dwEventState & SCARD_STATE_PRESENT)) {
        return std::nullopt;
    }
    return Bytes(state.rgbAtr, state.rgbAtr + std::min<DWORD>(state.cbAtr, sizeof state.rgbAtr));
}

bool ReaderConnection::connectCard(const std::string& reader) {
    if (card_) {
        SCardDisconnect(*card_, SCARD_LEAVE_CARD);
        card_.reset();
    }
    SCARDHANDLE card = 0;
    const LONG result = SCardConnect(*context_, reader.c_str(), SCARD_SHARE_SHARED,
                                     SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol_);
    if (result != SCARD_S_SUCCESS) {
        trace_.note(std::string("no card: ") + pcsc_stringify_error(result));
        return false;
    }
    card_ = card;
    return true;
}

ReaderConnection::Reply ReaderConnection::transmit(const Bytes& apdu) {
    Reply reply;
    if (!card_) {
        return reply;
    }
    std::array<std::uint8_t, 258> buffer{};
    DWORD length = buffer.size();
    trace_.command(apdu);
    const LONG result = SCardTransmit(
        *card_, protocol_ == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1, apdu.data(),
        static_cast<DWORD>(apdu.size()), nullptr, buffer.data(), &length);
    if (result != SCARD_S_SUCCESS || length < 2 || length > buffer.size()) {
        trace_.note(result != SCARD_S_SUCCESS ? pcsc_stringify_error(result) : "short answer");
        return reply;
    }
    trace_.answer(std::span(buffer.data(), length));
    reply.sent = true;
    reply.data.assign(buffer.begin(), buffer.begin() + length - 2);
    reply.statusWord = static_cast<std::uint16_t>(buffer[length - 2] << 8 | buffer[length - 1]);
    return reply;
}

AutoChoice autoChoice(ReaderConnection& connection, const std::string& reader, bool cardPresent) {
    using Handling = KnownReader::Handling;
    if (const KnownReader* known = findKnownReader(reader)) {
        const std::string row = std::string("known reader (\"") + known->namePart + "\")";
        switch (known->handling) {
            case Handling::kCannotReadIso15693:
                return {"refused", row + ": " + known->why};
            case Handling::kTransparent:
                return {"transparent", row};
            case Handling::kStorage:
                return {"storage", row + ", addressing " + addressingName(known->addressing)};
        }
    }
    if (!cardPresent || !connection.connectCard(reader)) {
        return {"with a tag",
                "unknown reader: decided once a tag lies on it (transparent if it opens a "
                "transparent session, else storage)"};
    }
    const auto reply = connection.transmit(transparent::startSession());
    const auto answer =
        reply.sent ? transparent::parseAnswer(reply.data, reply.statusWord) : std::nullopt;
    if (transparent::sessionOpened(answer)) {
        connection.transmit(transparent::endSession());
        return {"transparent", "unknown reader that opens a transparent session"};
    }
    return {"storage", "unknown reader; transparent session start answered " +
                           (answer ? statusText(answer->status) : std::string("nothing"))};
}

ProbeReport probe(ReaderConnection& connection, const std::string& reader) {
    ProbeReport report;
    report.reader = reader;
    report.atr = connection.atr(reader).value_or(Bytes{});
    if (!connection.connectCard(reader)) {
        report.detail = "no tag on the reader \"" + reader + "\": lay one on and probe again";
        return report;
    }
    report.tagFound = true;

    // The UID: GET DATA, its order from where E0 stands.
    const auto uid = connection.transmit({0xFF, 0xCA, 0x00, 0x00, 0x00});
    if (uid.sent) {
        Bytes whole = uid.data;
        whole.push_back(static_cast<std::uint8_t>(uid.statusWord >> 8));
        whole.push_back(static_cast<std::uint8_t>(uid.statusWord & 0xFF));
        report.getDataAnswer = toHex(whole);
        if (uid.statusWord == kDone) {
            const UidReading reading = readUid(uid.data, UidOrder::kAuto, std::nullopt);
            report.uidOnAir = reading.onAir;
            report.uidProblem = reading.problem;
            if (reading.onAir) {
                report.uidOrder = uidOrderName(reading.order);
            }
        }
    }

    // The transparent exchange: an inventory and a read of block 0, both only asking.
    std::string why;
    const auto inventory = transparentFrame(connection, {0x26, 0x01, 0x00}, why);
    const auto block0 =
        inventory ? transparentFrame(connection, {0x02, 0x20, 0x00}, why) : std::nullopt;
    if (inventory && inventory->size() == 10 && (*inventory)[0] == 0x00 && block0 &&
        block0->size() == 5 && (*block0)[0] == 0x00) {
        const Bytes tagUid(inventory->begin() + 2, inventory->end());
        report.transparentBlock0 = Bytes(block0->begin() + 1, block0->end());
        if (report.uidOnAir && *report.uidOnAir != tagUid) {
            report.transparentDetail =
                "the tag's own UID " + toHex(tagUid) + " differs from GET DATA's in either order";
        } else {
            report.transparentWorks = true;
            report.transparentDetail = "inventory and block 0 answered by the tag";
            if (!report.uidOnAir) {
                report.uidOnAir = tagUid;
            }
        }
    } else {
        report.transparentDetail = why.empty() ? "the tag's answers are not an inventory and a "
                                                 "block read"
                                               : why;
    }

    // Storage-card reads through each addressing and Le.
    for (const Addressing addressing :
         {Addressing::kBlock, Addressing::kByte, Addressing::kBlockInP1}) {
        for (const std::uint8_t le : {std::uint8_t{0x04}, std::uint8_t{0x00}}) {
            report.storage.push_back(tryStorage(connection, addressing, le));
        }
    }

    // The right addressing shows the tag's own blocks. One that ignores the block number, or
    // a part of it, reads copies, often far past the tag's end (no refusal within 256 blocks):
    // it shows nothing but block 0, or no more distinct blocks than an addressing that met
    // the end of the memory. So the addressings that show at least two different blocks are
    // ranked by how many they show, then by meeting an end, then by how far they read. Block 0
    // must also agree with the tag's own answer where the transparent route gave it.
    const auto rank = [](const StorageTry& attempt) {
        return std::tuple(attempt.distinct, attempt.endFound, attempt.blocksRead);
    };
    const StorageTry* best = nullptr;
    bool tie = false;
    bool anyRead = false;
    for (const StorageTry& attempt : report.storage) {
        if (attempt.blocksRead == 0 ||
            (report.transparentBlock0 && attempt.block0 != *report.transparentBlock0)) {
            continue;
        }
        anyRead = true;
        if (attempt.distinct < 2) {
            continue;
        }
        if (best == nullptr || rank(attempt) > rank(*best)) {
            best = &attempt;
            tie = false;
        } else if (rank(attempt) == rank(*best) && attempt.addressing != best->addressing) {
            tie = true;
        }
    }

    if (report.transparentWorks) {
        report.profile = "transparent";
    } else if (best != nullptr && !tie && report.uidOnAir) {
        report.profile = "storage";
        report.addressing = best->addressing;
        report.readLe = best->le;
    }
    if (report.profile.empty()) {
        if (best != nullptr && tie) {
            report.detail =
                "storage reads answer alike in more than one addressing (a blank "
                "or very small tag?): write distinct blocks with another station "
                "and probe again";
        } else if (best != nullptr && !report.uidOnAir) {
            report.detail = "storage reads work but the UID does not: " +
                            (report.uidProblem.empty() ? "GET DATA answered " + report.getDataAnswer
                                                       : report.uidProblem);
        } else if (best == nullptr && anyRead) {
            report.detail =
                "no storage read shows two different blocks in any addressing (a blank tag, or "
                "a reader that ignores the block number): write distinct blocks with another "
                "station and probe again; if they differ already, this reader cannot address "
                "blocks through READ BINARY";
        } else {
            report.detail =
                "no profile reads this tag: the reader does not carry ISO 15693 "
                "(GET DATA answered " +
                report.getDataAnswer + "; transparent: " + report.transparentDetail + ")";
        }
    }
    return report;
}

std::string ProbeReport::iniLines() const {
    if (profile.empty()) {
        return {};
    }
    std::string lines = "[PCSC]\nReader=" + reader + "\nProfile=" + profile + "\n";
    if (profile == "storage") {
        lines += std::string("Addressing=") + addressingName(*addressing) + "\n";
        lines += std::string("ReadLe=") + (readLe == 0 ? "00" : "04") + "\n";
        lines += "UidOrder=" + uidOrder + "\n";
    }
    return lines;
}

}  // namespace pcsc_probe
