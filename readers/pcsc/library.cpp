// libCR95HF-pcsc: the reader board's sixteen entry points on a PC/SC contactless
// reader. ISO 15693 requests become the storage-card commands of PC/SC part 3 or travel
// as they are through its transparent exchange (pcsc-reader.ini's Profile), and the
// card's replies come back in the reader chip's answer form.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "pcsc_reader/card_session.h"
#include "pcsc_reader/frames.h"
#include "readers_common/c_boundary.h"
#include "readers_common/chip.h"
#include "readers_common/library_file.h"

using namespace readers_common;

namespace {

using pcsc_reader::CardSession;

constexpr const char* kLibraryVersion = "CR95HF PC/SC reader library 1.0";
constexpr std::string_view kIdentity = "CR95HF PCSC 1.0";

std::mutex gMutex;

CardSession& session() {
    static CardSession instance;
    return instance;
}

// One entry point on the reader, under the lock.
template <typename Body>
std::int32_t run(Body body) {
    return guardedCall(gMutex, [&] { return body(session()); });
}

std::int32_t selectProtocol(CardSession& reader, std::string_view request, char* response) {
    if (!reader.connected()) {
        return kFailure;
    }
    return answerIfOk(response, reader.select(request));
}

// Before a connection no protocol is selected, and the chip says so ("8300").
std::int32_t exchange(CardSession& reader, std::string_view request, char* response) {
    const auto text = reader.sendReceive(request);
    if (!text) {
        return kFailure;  // the reader is gone: no answer at all, as an unplugged board
    }
    return answer(response, *text);
}

}  // namespace

CR95HF_API std::int32_t CR95HFDll_Echo(char* response) {
    return run([&](CardSession& reader) {
        return reader.readerListed() ? answer(response, kEchoAnswer) : kFailure;
    });
}

CR95HF_API std::int32_t CR95HFDll_Idn(char* response) {
    return run([&](CardSession& reader) {
        return reader.readerListed() ? answer(response, identityAnswer(kIdentity)) : kFailure;
    });
}

CR95HF_API std::int32_t CR95HFDll_Select(char* request, char* response) {
    return run([&](CardSession& reader) {
        return selectProtocol(reader, requestText(request), response);
    });
}

CR95HF_API std::int32_t CR95HFDll_SendReceive(char* request, char* response) {
    return run(
        [&](CardSession& reader) { return exchange(reader, requestText(request), response); });
}

// Raw chip command: command byte, length byte, data.
CR95HF_API std::int32_t CR95HFDll_STCmd(char* request, char* response) {
    return run([&](CardSession& reader) {
        const auto command = parseChipCommand(requestText(request));
        if (!command) {
            return answer(response, kInvalidLength);
        }
        switch (command->code) {
            case kCommandSelect:
                return selectProtocol(reader, command->data, response);
            case kCommandSendReceive:
                return exchange(reader, command->data, response);
            case kCommandEcho:
                return reader.readerListed() ? answer(response, kEchoAnswer) : kFailure;
            default:
                return answer(response, kInvalidProtocol);
        }
    });
}

CR95HF_API std::int32_t CR95HFDll_FieldOff(char* response) {
    return run([&](CardSession& reader) {
        reader.fieldOff();
        return answer(response, kChipOk);
    });
}

CR95HF_API std::int32_t CR95HFDll_GetDLLrev(char* response) {
    return run([&](CardSession&) { return answer(response, kLibraryVersion); });
}

CR95HF_API std::int32_t CR95HFDll_ResetSPI() {
    return run([](CardSession& reader) {
        reader.fieldOff();
        return kSuccess;
    });
}

CR95HF_API std::int32_t CR95HFDll_SendIRQPulse() {
    return run([](CardSession&) { return kSuccess; });
}

CR95HF_API std::int32_t CR95HFDLL_getMCUrev(char* response) {
    return run([&](CardSession& reader) {
        return reader.connected() ? answer(response, reader.readerDescription()) : kFailure;
    });
}

CR95HF_API std::int32_t CR95HFDLL_getInterfacePinState() {
    return run([](CardSession&) { return kSuccess; });
}

CR95HF_API std::int32_t CR95HFDLL_USBconnect() {
    return run([](CardSession& reader) {
        return reader.connect(pcsc_reader::findFolders(thisLibraryFile().parent_path())) ? kSuccess
                                                                                         : kFailure;
    });
}

// Polling for a tag: 0 while one lies on the reader.
CR95HF_API std::int32_t CR95HFDll_Polling_Reading() {
    return run([](CardSession& reader) { return reader.cardPresent() ? kSuccess : kFailure; });
}

CR95HF_API std::int32_t CR95HFDll_SendNSSPulse() {
    return run([](CardSession&) { return kSuccess; });
}

CR95HF_API std::int32_t CR95HFDLL_USBhandlecheck() {
    return run([](CardSession& reader) { return reader.readerListed() ? kSuccess : kFailure; });
}

CR95HF_API std::int32_t CR95HFDLL_getHardwareVersion(char* response) {
    return run([&](CardSession& reader) {
        return reader.connected() ? answer(response, reader.readerDescription()) : kFailure;
    });
}
