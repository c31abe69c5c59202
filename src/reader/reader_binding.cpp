#include "reader/reader_binding.h"

#include <cstring>

#ifdef _WIN32
#define CW_READER_CALL __stdcall
#else
#define CW_READER_CALL
#endif

namespace reader {
namespace {

using ResponseFn = std::int32_t(CW_READER_CALL*)(char*);
using RequestFn = std::int32_t(CW_READER_CALL*)(char*, char*);
using PlainFn = std::int32_t(CW_READER_CALL*)();

template <typename Fn>
Fn as(void* address) {
    return reinterpret_cast<Fn>(address);
}

// A library may fill the whole buffer without a terminator: cut the text at the
// last byte so that no reader of the buffer ever runs past its end.
void terminate(ResponseBuffer& response) {
    response.back() = '\0';
}

template <std::size_t N>
std::string boundedText(const std::array<char, N>& buffer) {
    const void* end = std::memchr(buffer.data(), '\0', N);
    const std::size_t length =
        end ? static_cast<std::size_t>(static_cast<const char*>(end) - buffer.data()) : N;
    return std::string(buffer.data(), length);
}

}  // namespace

std::string textOf(const RequestBuffer& buffer) {
    return boundedText(buffer);
}
std::string textOf(const ResponseBuffer& buffer) {
    return boundedText(buffer);
}

ReaderBinding::ReaderBinding(const std::string& libraryName, const BridgeSettings& bridge)
    : library_(platform::nativeLibraryName(libraryName)) {
    if (!library_.isLoaded()) {
        bridge_ = startBridgeForForeignLibrary(platform::nativeLibraryName(libraryName), bridge);
    }
    ResolveEntryPoints();
}

void ReaderBinding::ResolveEntryPoints() {
    for (std::size_t i = 0; i < kEntryPointNames.size(); ++i) {
        // Through the bridge a slot holds the bridge itself: the call goes there.
        slots_[i] = bridge_ ? (bridge_->exports(i) ? bridge_.get() : nullptr)
                            : library_.symbol(kEntryPointNames[i]);
    }
}

std::vector<std::string> ReaderBinding::loadReport() const {
    std::vector<std::string> report;
    if (bridge_) {
        report.push_back("Reader library not loaded in-process (" + library_.error() +
                         "); its calls go through the 32-bit bridge " + bridge_->program());
    } else if (!library_.isLoaded()) {
        return {"Reader library not loaded: " + library_.error()};
    } else {
        report.push_back("Reader library loaded: " + library_.path());
    }
    std::string missing;
    for (std::size_t i = 0; i < kEntryPointNames.size(); ++i) {
        if (slots_[i] == nullptr) {
            missing += (missing.empty() ? "" : ", ") + std::string(kEntryPointNames[i]);
        }
    }
    if (!missing.empty()) {
        report.push_back("Reader library entry points missing: " + missing);
    }
    return report;
}

std::int32_t ReaderBinding::callWithResponse(Slot slot, ResponseBuffer& response) {
    if (slots_[slot] == nullptr) {
        return -1;
    }
    if (bridge_) {
        const std::int32_t result = bridge_->call(slot, nullptr, response.data());
        terminate(response);
        return result;
    }
    const std::int32_t result = as<ResponseFn>(slots_[slot])(response.data());
    terminate(response);
    return result;
}

std::int32_t ReaderBinding::callWithRequest(Slot slot, const RequestBuffer& request,
                                            ResponseBuffer& response) {
    if (slots_[slot] == nullptr) {
        return -1;
    }
    // The library only reads the request; pass a copy so the caller's stays intact
    // whatever it does.
    RequestBuffer copy = request;
    copy.back() = '\0';
    if (bridge_) {
        const std::int32_t result = bridge_->call(slot, copy.data(), response.data());
        terminate(response);
        return result;
    }
    const std::int32_t result = as<RequestFn>(slots_[slot])(copy.data(), response.data());
    terminate(response);
    return result;
}

std::int32_t ReaderBinding::callPlain(Slot slot) {
    if (slots_[slot] == nullptr) {
        return -1;
    }
    if (bridge_) {
        return bridge_->call(slot, nullptr, nullptr);
    }
    return as<PlainFn>(slots_[slot])();
}

std::int32_t ReaderBinding::Echo(ResponseBuffer& response) {
    return callWithResponse(kEcho, response);
}
std::int32_t ReaderBinding::Select(const RequestBuffer& request, ResponseBuffer& response) {
    return callWithRequest(kSelect, request, response);
}
std::int32_t ReaderBinding::SendReceive(const RequestBuffer& request, ResponseBuffer& response) {
    return callWithRequest(kSendReceive, request, response);
}
std::int32_t ReaderBinding::GetDLLrev(ResponseBuffer& response) {
    return callWithResponse(kGetDLLrev, response);
}
std::int32_t ReaderBinding::getMCUrev(ResponseBuffer& response) {
    return callWithResponse(kGetMCUrev, response);
}
std::int32_t ReaderBinding::USBconnect() {
    return callPlain(kUSBconnect);
}
std::int32_t ReaderBinding::USBhandlecheck() {
    return callPlain(kUSBhandlecheck);
}

}  // namespace reader
