#include "pcsc_reader/card_session.h"

#include <algorithm>
#include <array>
#include <vector>

#include "pcsc_reader/reader_list.h"
#include "pcsc_reader/transparent.h"
#include "pcsc_reader/uid_order.h"
#include "readers_common/chip.h"
#include "readers_common/iso15693.h"

namespace pcsc_reader {

using namespace readers_common;
using readers_common::parseHex;
using readers_common::toHex;
using readers_common::iso15693::kErrorUnknown;
using readers_common::iso15693::maskMatches;

namespace {

constexpr std::uint16_t kSuccess = 0x9000;

// Errors that mean the reader itself (or pcscd) is gone, not just the card.
bool readerGone(LONG result) {
    switch (result) {
        case SCARD_E_NO_SERVICE:
        case SCARD_E_SERVICE_STOPPED:
        case SCARD_E_UNKNOWN_READER:
        case SCARD_E_READER_UNAVAILABLE:
        case SCARD_E_NO_READERS_AVAILABLE:
        case SCARD_E_INVALID_HANDLE:
            return true;
        default:
            return false;
    }
}

// Errors after which the card may be there again once reconnected.
bool cardLost(LONG result) {
    switch (result) {
        case SCARD_W_REMOVED_CARD:
        case SCARD_W_RESET_CARD:
        case SCARD_W_UNPOWERED_CARD:
        case SCARD_E_NOT_TRANSACTED:
        case SCARD_E_COMM_DATA_LOST:
        case SCARD_E_NO_SMARTCARD:
            return true;
        default:
            return false;
    }
}

}  // namespace

CardSession::~CardSession() {
    release();
}

void CardSession::release() {
    dropCard();
    if (context_) {
        SCardReleaseContext(*context_);
        context_.reset();
    }
    reader_.clear();
    iso15693_ = false;
    known_ = nullptr;
    profile_.reset();
    uidOrder_.reset();
    trace_.close();
}

void CardSession::dropCard() {
    if (card_) {
        SCardDisconnect(*card_, SCARD_LEAVE_CARD);
        card_.reset();
    }
}

bool CardSession::connect(const std::optional<Folders>& folders) {
    release();
    if (!folders) {
        trace_.problem(std::string("cannot read ") + kPathsFileName +
                       " beside the library: where the settings are is unknown");
        return false;
    }
    const LoadedSettings loaded = loadSettings(folders->settings);
    if (!loaded.settings) {
        trace_.problem(loaded.problem);
        return false;
    }
    settings_ = *loaded.settings;
    trace_.open(settings_.trace ? folders->trace / kTraceFileName : std::filesystem::path());
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
        return false;
    }
    context_ = context;
    LONG result = SCARD_S_SUCCESS;
    for (const std::string& name : listReaders(context, result)) {
        if (name.find(settings_.reader) != std::string::npos) {
            reader_ = name;
            useReaderTable();
            return true;
        }
    }
    release();
    return false;
}

void CardSession::useReaderTable() {
    known_ = findKnownReader(reader_);
    using Handling = KnownReader::Handling;
    if (settings_.profile != Profile::kAuto) {
        profile_ = settings_.profile;
    } else if (known_ != nullptr && known_->handling != Handling::kCannotReadIso15693) {
        profile_ =
            known_->handling == Handling::kTransparent ? Profile::kTransparent : Profile::kStorage;
        if (!settings_.addressingSet) {
            settings_.addressing = known_->addressing;
        }
    }
    trace_.note("reader \"" + reader_ + "\", profile " +
                (profile_ ? profileName(*profile_) : "to be probed") + ", addressing " +
                addressingName(settings_.addressing) + ", UID order " +
                uidOrderName(settings_.uidOrder));
}

bool CardSession::refusedReader() const {
    return known_ != nullptr && known_->handling == KnownReader::Handling::kCannotReadIso15693;
}

std::string CardSession::readerDescription() const {
    if (refusedReader()) {
        return reader_ + " - refused: " + known_->why;
    }
    return reader_;
}

bool CardSession::readerListed() {
    if (!context_) {
        return false;
    }
    LONG result = SCARD_S_SUCCESS;
    const auto names = listReaders(*context_, result);
    return std::find(names.begin(), names.end(), reader_) != names.end();
}

std::string CardSession::select(std::string_view request) {
    // Only ISO 15693 goes through storage-card commands.
    const ProtocolSelection selection = parseProtocolSelection(request);
    if (selection.protocol == Protocol::kFieldOff) {
        fieldOff();
    } else if (selection.protocol == Protocol::kIso15693) {
        if (refusedReader()) {
            trace_.problem("the reader \"" + reader_ + "\" is refused: " + known_->why +
                           " (docs/pcsc.md lists readers that can)");
            return kInvalidProtocol;
        }
        iso15693_ = true;
    }
    return selection.answer;
}

void CardSession::fieldOff() {
    dropCard();
    iso15693_ = false;
}

CardSession::Link CardSession::attachCard() {
    if (card_) {
        return Link::kOk;
    }
    if (!context_) {
        return Link::kReaderGone;
    }
    SCARDHANDLE card = 0;
    DWORD protocol = SCARD_PROTOCOL_UNDEFINED;
    const LONG result = SCardConnect(*context_, reader_.c_str(), SCARD_SHARE_SHARED,
                                     SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
    if (result == SCARD_S_SUCCESS) {
        card_ = card;
        protocol_ = protocol;
        return Link::kOk;
    }
    return readerGone(result) ? Link::kReaderGone : Link::kNoCard;
}

CardSession::Reply CardSession::transmit(const Bytes& apdu) {
    Reply reply = transmitOnce(apdu);
    // A case 2 command (READ BINARY, GET DATA) with the wrong Le: once more with the
    // length the card names.
    if (reply.link == Link::kOk && apdu.size() == 5 &&
        judgeStatus(reply.statusWord, Route::kStorage, false).kind ==
            StatusVerdict::Kind::kRetryWithLe) {
        Bytes again = apdu;
        again[4] = static_cast<std::uint8_t>(reply.statusWord & 0xFF);
        reply = transmitOnce(again);
    }
    return reply;
}

CardSession::Reply CardSession::transmitOnce(const Bytes& apdu) {
    const Link link = attachCard();
    if (link != Link::kOk) {
        return {link, {}, 0};
    }
    const SCARD_IO_REQUEST* pci = protocol_ == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    std::array<std::uint8_t, 258> buffer{};
    DWORD length = buffer.size();
    trace_.command(apdu);
    const LONG result = SCardTransmit(*card_, pci, apdu.data(), static_cast<DWORD>(apdu.size()),
                                      nullptr, buffer.data(), &length);
    if (result != SCARD_S_SUCCESS) {
        trace_.note(pcsc_stringify_error(result));
        dropCard();
        if (readerGone(result)) {
            return {Link::kReaderGone, {}, 0};
        }
        return {Link::kNoCard, {}, 0, cardLost(result)};
    }
    if (length < 2 || length > buffer.size()) {
        return {Link::kNoCard, {}, 0};  // no whole answer: nothing confirmed
    }
    trace_.answer(std::span(buffer.data(), length));
    Reply reply;
    reply.data.assign(buffer.begin(), buffer.begin() + length - 2);
    reply.statusWord = static_cast<std::uint16_t>(buffer[length - 2] << 8 | buffer[length - 1]);
    return reply;
}

CardSession::Reply CardSession::cardUid(std::string& problem) {
    // Asked anew every time: an open handle says nothing about which card lies on the
    // reader now, and a UID remembered from it would keep a lifted tag answering.
    Reply reply = transmit(getUidApdu());
    if (reply.link != Link::kOk || reply.statusWord != kSuccess) {
        return reply;
    }
    const UidReading reading = readUid(reply.data, settings_.uidOrder, uidOrder_);
    if (!reading.onAir) {
        problem = reading.problem;
        reply.statusWord = 0x6F00;  // no UID to build on
        return reply;
    }
    uidOrder_ = reading.order;
    reply.data = *reading.onAir;
    return reply;
}

CardSession::Link CardSession::chooseProfile() {
    if (profile_) {
        return Link::kOk;
    }
    // An unknown reader: one that opens a transparent session takes the raw frames.
    const Reply start = transmit(transparent::startSession());
    if (start.link != Link::kOk) {
        return start.link;
    }
    if (transparent::sessionOpened(transparent::parseAnswer(start.data, start.statusWord))) {
        if (const Reply end = transmit(transparent::endSession()); end.link != Link::kOk) {
            return end.link;
        }
        profile_ = Profile::kTransparent;
    } else {
        profile_ = Profile::kStorage;
    }
    trace_.note(std::string("Profile=auto chose ") + profileName(*profile_));
    return Link::kOk;
}

namespace {

// The chip's answer for a status word that is not 90 00; empty for one that is done.
std::string answerForStatus(std::uint16_t statusWord, Route route, bool write) {
    const StatusVerdict verdict = judgeStatus(statusWord, route, write);
    switch (verdict.kind) {
        case StatusVerdict::Kind::kDone:
            return {};
        case StatusVerdict::Kind::kTagError:
            return tagErrorAnswer(verdict.errorCode);
        case StatusVerdict::Kind::kTagSilent:
            return kNoAnswer;
        case StatusVerdict::Kind::kRetryWithLe:
            break;  // still the wrong length after the one retry
    }
    return tagErrorAnswer(kErrorUnknown);
}

}  // namespace

CardSession::Attempt CardSession::carryOut(const Bytes& frame) {
    const Link link = chooseProfile();
    if (link != Link::kOk) {
        return {kNoAnswer, false, link == Link::kReaderGone};
    }
    if (*profile_ == Profile::kTransparent) {
        return carryOutTransparent(frame);
    }
    const ParsedRequest parsed = parseRequest(toHex(frame));
    if (!parsed.request) {
        return {parsed.chipError};
    }
    return carryOutStorage(*parsed.request);
}

CardSession::Attempt CardSession::carryOutTransparent(const Bytes& frame) {
    const auto failed = [](const Reply& reply) -> Attempt {
        return {kNoAnswer, reply.cardLost, reply.link == Link::kReaderGone};
    };
    const bool write = transparent::programsMemory(frame);
    const auto statusOf = [](const Reply& reply) {
        const auto answer = transparent::parseAnswer(reply.data, reply.statusWord);
        return answer ? answer->status : std::uint16_t{0x6F00};
    };
    for (const Bytes& step : {transparent::startSession(), transparent::switchToIso15693()}) {
        const Reply reply = transmit(step);
        if (reply.link != Link::kOk) {
            return failed(reply);
        }
        if (const std::uint16_t status = statusOf(reply); status != kSuccess) {
            transmit(transparent::endSession());
            return {answerForStatus(status, Route::kTransparent, false)};
        }
    }
    const Reply reply = transmit(transparent::exchange(
        frame, write ? std::optional(transparent::kWriteTimerMicroseconds) : std::nullopt));
    if (reply.link != Link::kOk) {
        return failed(reply);
    }
    if (const Reply end = transmit(transparent::endSession()); end.link == Link::kReaderGone) {
        return failed(end);
    }
    const auto answer = transparent::parseAnswer(reply.data, reply.statusWord);
    if (!answer) {
        return {tagErrorAnswer(kErrorUnknown)};  // no data objects: nothing to trust
    }
    if (answer->status != kSuccess) {
        return {answerForStatus(answer->status, Route::kTransparent, write)};
    }
    if (!answer->tagBytes || answer->tagBytes->empty()) {
        return {kNoAnswer};
    }
    return {frameAnswer(*answer->tagBytes)};
}

CardSession::Attempt CardSession::carryOutStorage(const TagRequest& tag) {
    const auto failed = [](const Reply& reply) -> Attempt {
        return {kNoAnswer, reply.cardLost, reply.link == Link::kReaderGone};
    };
    const bool write = tag.kind == TagRequest::Kind::kWriteBlock;
    if (tag.kind == TagRequest::Kind::kInventory || tag.uid) {
        std::string problem;
        const Reply uid = cardUid(problem);
        if (uid.link != Link::kOk) {
            return failed(uid);
        }
        if (!problem.empty()) {
            trace_.problem(problem);
        }
        if (uid.statusWord != kSuccess) {
            return {answerForStatus(uid.statusWord, Route::kStorage, false)};
        }
        if (tag.kind == TagRequest::Kind::kInventory) {
            if (!maskMatches(tag.mask, tag.maskBits, uid.data)) {
                return {kNoAnswer};
            }
            Bytes reply{0x00, 0x00};  // flags, DSFID (GET DATA does not return it)
            reply.insert(reply.end(), uid.data.begin(), uid.data.end());
            return {frameAnswer(reply)};
        }
        if (uid.data != *tag.uid) {
            return {kNoAnswer};  // another tag is addressed: it stays silent
        }
    }

    // The card whose UID was checked above is still connected here: a card laid in
    // its place would have made the connection fail.
    const Reply reply = transmit(commandApdu(tag, settings_.addressing, settings_.readLe));
    if (reply.link != Link::kOk) {
        return failed(reply);
    }
    if (reply.statusWord != kSuccess) {
        return {answerForStatus(reply.statusWord, Route::kStorage, write)};
    }
    if (tag.kind == TagRequest::Kind::kReadBlock) {
        if (reply.data.size() != kBlockSize) {
            return {tagErrorAnswer(kErrorUnknown)};  // not the block that was asked for
        }
        Bytes answer{0x00};
        answer.insert(answer.end(), reply.data.begin(), reply.data.end());
        return {frameAnswer(answer)};
    }
    const std::uint8_t flags[] = {0x00};
    return {frameAnswer(flags)};
}

std::optional<std::string> CardSession::sendReceive(std::string_view request) {
    if (!iso15693_) {
        return std::string(kInvalidProtocol);
    }
    const auto frame = request.size() <= kMaxRequestChars ? parseHex(request) : std::nullopt;
    if (!frame || frame->size() < 2) {
        return std::string(kInvalidLength);
    }
    // A card lifted since the last exchange fails the first try; the card lying on
    // the reader now, if any, gets the whole request again (its UID checked anew).
    for (int attempt = 0; attempt < 2; ++attempt) {
        Attempt tried = carryOut(*frame);
        if (tried.readerGone) {
            return std::nullopt;
        }
        if (!tried.cardLost) {
            return std::move(tried.answer);
        }
    }
    return std::string(kNoAnswer);
}

bool CardSession::cardPresent() {
    if (!context_) {
        return false;
    }
    SCARD_READERSTATE state{};
    state.szReader = reader_.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    if (SCardGetStatusChange(*context_, 0, &state, 1) != SCARD_S_SUCCESS) {
        return false;
    }
    return (state.dwEventState & SCARD_STATE_PRESENT) != 0;
}

}  // namespace pcsc_reader
