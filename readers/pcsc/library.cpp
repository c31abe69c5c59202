// libCR95HF-pcsc: the reader board's sixteen entry points on a PC/SC contactless
// reader. ISO 15693 requests become the storage-card commands of PC/SC part 3 and
// the card's replies come back in the reader chip's answer form.

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "pcsc_reader/frames.h"
#include "pcsc_reader/station.h"

#define CR95HF_API extern "C" __attribute__((visibility("default")))

namespace {

using pcsc_reader::Station;

constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kFailure = 1;

constexpr const char* kLibraryVersion = "CR95HF PC/SC reader library 1.0";
constexpr std::string_view kIdentity = "CR95HF PCSC 1.0";

std::mutex gMutex;

Station& station() {
    static Station instance;
    return instance;
}

std::filesystem::path libraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    return std::filesystem::absolute(info.dli_fname).parent_path();
}

void writeResponse(char* response, std::string_view text) {
    if (response == nullptr) {
        return;
    }
    const std::size_t length = std::min(text.size(), pcsc_reader::kResponseBufferSize - 1);
    std::memcpy(response, text.data(), length);
    response[length] = '\0';
}

// The request up to its terminator, or one character more than the chip takes,
// so that an oversized request is recognised without reading far past it.
std::string_view requestText(const char* request) {
    if (request == nullptr) {
        return {};
    }
    std::size_t length = 0;
    while (length <= pcsc_reader::kMaxRequestChars && request[length] != '\0') {
        ++length;
    }
    return std::string_view(request, length);
}

// One entry point under the lock, with no exception crossing the C boundary.
template <typename Body>
std::int32_t run(Body body) {
    try {
        const std::lock_guard lock(gMutex);
        return body(station());
    } catch (...) {
        return kFailure;
    }
}

std::int32_t answer(char* response, std::string_view text) {
    writeResponse(response, text);
    return kSuccess;
}

std::int32_t selectProtocol(Station& reader, std::string_view request, char* response) {
    if (!reader.connected()) {
        return kFailure;
    }
    const std::string text = reader.select(request);
    writeResponse(response, text);
    return text == pcsc_reader::kChipOk ? kSuccess : kFailure;
}

// Before a connection no protocol is selected, and the chip says so ("8300").
std::int32_t exchange(Station& reader, std::string_view request, char* response) {
    const auto text = reader.sendReceive(request);
    if (!text) {
        return kFailure;  // the reader is gone: no answer at all, as an unplugged board
    }
    return answer(response, *text);
}

}  // namespace

CR95HF_API std::int32_t CR95HFDll_Echo(char* response) {
    return run([&](Station& reader) {
        return reader.readerListed() ? answer(response, pcsc_reader::kEchoAnswer) : kFailure;
    });
}

CR95HF_API std::int32_t CR95HFDll_Idn(char* response) {
    return run([&](Station& reader) {
        if (!reader.readerListed()) {
            return kFailure;
        }
        const std::uint8_t length = static_cast<std::uint8_t>(kIdentity.size() + 1);
        const std::span identity(reinterpret_cast<const std::uint8_t*>(kIdentity.data()),
                                 kIdentity.size());
        return answer(response, "00" + pcsc_reader::toHex(std::span(&length, 1)) +
                                    pcsc_reader::toHex(identity) + "00");
    });
}

CR95HF_API std::int32_t CR95HFDll_Select(char* request, char* response) {
    return run(
        [&](Station& reader) { return selectProtocol(reader, requestText(request), response); });
}

CR95HF_API std::int32_t CR95HFDll_SendReceive(char* request, char* response) {
    return run([&](Station& reader) { return exchange(reader, requestText(request), response); });
}

// Raw chip command: command byte, length byte, data.
CR95HF_API std::int32_t CR95HFDll_STCmd(char* request, char* response) {
    return run([&](Station& reader) {
        const std::string_view text = requestText(request);
        const auto bytes = text.size() <= pcsc_reader::kMaxRequestChars
                               ? pcsc_reader::parseHex(text)
                               : std::nullopt;
        if (!bytes || bytes->size() < 2 || bytes->size() != 2u + (*bytes)[1]) {
            return answer(response, pcsc_reader::kInvalidLength);
        }
        const std::string data = pcsc_reader::toHex(std::span(*bytes).subspan(2));
        switch ((*bytes)[0]) {
            case 0x02:
                return selectProtocol(reader, data, response);
            case 0x04:
                return exchange(reader, data, response);
            case 0x55:
                return reader.readerListed() ? answer(response, pcsc_reader::kEchoAnswer)
                                             : kFailure;
            default:
                return answer(response, pcsc_reader::kInvalidProtocol);
        }
    });
}

CR95HF_API std::int32_t CR95HFDll_FieldOff(char* response) {
    return run([&](Station& reader) {
        reader.fieldOff();
        return answer(response, pcsc_reader::kChipOk);
    });
}

CR95HF_API std::int32_t CR95HFDll_GetDLLrev(char* response) {
    return run([&](Station&) { return answer(response, kLibraryVersion); });
}

CR95HF_API std::int32_t CR95HFDll_ResetSPI() {
    return run([](Station& reader) {
        reader.fieldOff();
        return kSuccess;
    });
}

CR95HF_API std::int32_t CR95HFDll_SendIRQPulse() {
    return run([](Station&) { return kSuccess; });
}

CR95HF_API std::int32_t CR95HFDLL_getMCUrev(char* response) {
    return run([&](Station& reader) {
        return reader.connected() ? answer(response, reader.readerName()) : kFailure;
    });
}

CR95HF_API std::int32_t CR95HFDLL_getInterfacePinState() {
    return run([](Station&) { return kSuccess; });
}

CR95HF_API std::int32_t CR95HFDLL_USBconnect() {
    return run(
        [](Station& reader) { return reader.connect(libraryFolder()) ? kSuccess : kFailure; });
}

// Polling for a tag: 0 while one lies on the reader.
CR95HF_API std::int32_t CR95HFDll_Polling_Reading() {
    return run([](Station& reader) { return reader.cardPresent() ? kSuccess : kFailure; });
}

CR95HF_API std::int32_t CR95HFDll_SendNSSPulse() {
    return run([](Station&) { return kSuccess; });
}

CR95HF_API std::int32_t CR95HFDLL_USBhandlecheck() {
    return run([](Station& reader) { return reader.readerListed() ? kSuccess : kFailure; });
}

CR95HF_API std::int32_t CR95HFDLL_getHardwareVersion(char* response) {
    return run([&](Station& reader) {
        return reader.connected() ? answer(response, reader.readerName()) : kFailure;
    });
}
