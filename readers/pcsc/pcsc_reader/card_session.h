#pragma once

// One PC/SC reader and the card on it, as the reader board's library presents them:
// connect once, then exchanges that find the card again by themselves.

#include <PCSC/winscard.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "pcsc_reader/frames.h"
#include "pcsc_reader/settings.h"

namespace pcsc_reader {

class CardSession {
public:
    CardSession() = default;
    ~CardSession();
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;

    // Reads the settings in `settingsFolder`, establishes the PC/SC context and
    // finds the reader. False when the settings are bad, pcscd is not running or
    // no reader matches.
    bool connect(const std::filesystem::path& settingsFolder);
    bool connected() const { return context_.has_value(); }
    // True while the connected reader is still listed by pcscd.
    bool readerListed();
    const std::string& readerName() const { return reader_; }

    // Protocol selection by the chip's request; returns the chip's answer.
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
    Reply transmit(const Bytes& apdu);
    // The UID of the card on the reader in on-air order (LSB first), cached for
    // as long as the card stays connected.
    Reply cardUid();
    // One try at a request; sets `cardLost` when the card connected before went away.
    std::string carryOut(const TagRequest& request, bool& cardLost, bool& readerGone);

    std::optional<SCARDCONTEXT> context_;
    std::string reader_;
    Settings settings_;
    bool iso15693_ = false;
    std::optional<SCARDHANDLE> card_;
    DWORD protocol_ = SCARD_PROTOCOL_UNDEFINED;
    std::optional<Bytes> uid_;
};

}  // namespace pcsc_reader
