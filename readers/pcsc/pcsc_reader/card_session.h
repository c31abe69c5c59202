#pragma once

// One PC/SC reader and the card on it, as the reader board's library presents them:
// connect once, then exchanges that find the card again by themselves.

#include <PCSC/winscard.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "pcsc_reader/apdu_trace.h"
#include "pcsc_reader/frames.h"
#include "pcsc_reader/known_readers.h"
#include "pcsc_reader/settings.h"
#include "pcsc_reader/status_words.h"

namespace pcsc_reader {

class CardSession {
public:
    CardSession() = default;
    ~CardSession();
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;

    // Reads the settings in `folders->settings`, establishes the PC/SC context and
    // finds the reader. False when the settings are bad, pcscd is not running or
    // no reader matches. The trace file, if on, goes into `folders->trace`.
    // Fails when `folders` is unknown (an unreadable paths file).
    bool connect(const std::optional<Folders>& folders);
    bool connected() const { return context_.has_value(); }
    // True while the connected reader is still listed by pcscd.
    bool readerListed();
    const std::string& readerName() const { return reader_; }
    // The reader's name, and for a reader known unable to read ISO 15693 tags, why it is
    // refused: the tool logs this as the MCU version.
    std::string readerDescription() const;

    // Protocol selection by the chip's request; returns the chip's answer. ISO 15693 on a
    // reader known unable to read it is refused as an unsupported protocol ("8300").
    std::string select(std::string_view request);
    bool iso15693() const { return iso15693_; }
    // Field off: the card is released and the protocol deselected.
    void fieldOff();

    // One ISO 15693 request carried out on the card. nullopt when the reader or
    // pcscd is gone (a board that no longer answers); otherwise the chip's answer.
    std::optional<std::string> sendReceive(std::string_view request);

    // True while a card lies on the reader.
    bool cardPresent();

private:
    enum class Link { kOk, kNoCard, kReaderGone };
    struct Reply {
        Link link = Link::kOk;
        Bytes data;
        std::uint16_t statusWord = 0;
        bool cardLost = false;  // the connected card went away: worth one more try
    };

    void release();
    void dropCard();
    Link attachCard();
    // One APDU, traced; a case 2 command answered 6C xx is sent once more with Le xx.
    Reply transmit(const Bytes& apdu);
    Reply transmitOnce(const Bytes& apdu);
    // The known-reader row and the profile it and the settings give.
    void useReaderTable();
    bool refusedReader() const;
    // The UID of the card on the reader now, in on-air order (LSB first), asked of
    // the card. `problem` says why a UID was refused.
    Reply cardUid(std::string& problem);
    // Storage or transparent, as the settings, the known readers or (for an unknown
    // reader under Profile=auto) a harmless transparent session start decide.
    Link chooseProfile();
    // What one try at a request came to.
    struct Attempt {
        std::string answer;       // the chip's answer; kNoAnswer when the try failed
        bool cardLost = false;    // the card connected before went away: worth one more try
        bool readerGone = false;  // the reader or pcscd is gone: no answer at all
    };
    Attempt carryOut(const Bytes& frame);
    Attempt carryOutStorage(const TagRequest& request);
    Attempt carryOutTransparent(const Bytes& frame);

    std::optional<SCARDCONTEXT> context_;
    std::string reader_;
    Settings settings_;
    bool iso15693_ = false;
    std::optional<SCARDHANDLE> card_;
    DWORD protocol_ = SCARD_PROTOCOL_UNDEFINED;
    const KnownReader* known_ = nullptr;
    std::optional<Profile> profile_;    // storage or transparent once chosen
    std::optional<UidOrder> uidOrder_;  // the order the reader's UIDs showed so far
    ApduTrace trace_;
};

}  // namespace pcsc_reader
