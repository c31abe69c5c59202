#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "reader/bridge_client.h"
#include "reader/bridge_protocol.h"

namespace reader {

// Callers own the buffers; the sizes are those the reader library was built for.
constexpr std::size_t kRequestBufferSize = 50;
constexpr std::size_t kResponseBufferSize = 512;
using RequestBuffer = std::array<char, kRequestBufferSize>;
using ResponseBuffer = std::array<char, kResponseBufferSize>;

// The text in a buffer up to its first NUL (never past its end).
std::string textOf(const RequestBuffer& buffer);
std::string textOf(const ResponseBuffer& buffer);

// Binds the reader vendor's library at run time through a table of entry points
// looked up once by name. A missing library or entry point is not an error: the
// operation concerned returns -1 without touching the caller's buffers.
class ReaderBinding {
public:
    // `libraryName` is the Windows name ("CR95HF.dll"); it is mapped to this
    // platform's file name and loaded without a directory. On Windows a library built for the
    // other processor architecture is used through the 32-bit bridge program (`bridge`).
    explicit ReaderBinding(const std::string& libraryName,
                           const BridgeSettings& bridge = BridgeSettings());
    ReaderBinding(const ReaderBinding&) = delete;
    ReaderBinding& operator=(const ReaderBinding&) = delete;

    std::int32_t Echo(ResponseBuffer& response);
    std::int32_t Select(const RequestBuffer& request, ResponseBuffer& response);
    std::int32_t SendReceive(const RequestBuffer& request, ResponseBuffer& response);
    std::int32_t GetDLLrev(ResponseBuffer& response);
    std::int32_t getMCUrev(ResponseBuffer& response);
    std::int32_t USBconnect();
    std::int32_t USBhandlecheck();

    bool isLoaded() const { return library_.isLoaded() || bridge_ != nullptr; }
    // The bridge program that carries out the calls, or nullptr when the library is in-process.
    const BridgeClient* bridge() const { return bridge_.get(); }

    // For the operation log at start-up: which file was loaded (full path) or
    // why none was, and the entry points the library lacks.
    std::vector<std::string> loadReport() const;

    // The library's exported names, in slot order.
    static constexpr std::array<const char*, 16> kEntryPointNames = bridge::kEntryPointNames;

private:
    enum Slot : std::size_t {
        kEcho = 0,
        kIdn,
        kSelect,
        kSendReceive,
        kSTCmd,
        kFieldOff,
        kGetDLLrev,
        kResetSPI,
        kSendIRQPulse,
        kGetMCUrev,
        kGetInterfacePinState,
        kUSBconnect,
        kPollingReading,
        kSendNSSPulse,
        kUSBhandlecheck,
        kGetHardwareVersion,
    };

    void ResolveEntryPoints();
    std::int32_t callWithResponse(Slot slot, ResponseBuffer& response);
    std::int32_t callWithRequest(Slot slot, const RequestBuffer& request, ResponseBuffer& response);
    std::int32_t callPlain(Slot slot);

    platform::DynamicLibrary library_;
    std::unique_ptr<BridgeClient> bridge_;
    std::array<void*, kEntryPointNames.size()> slots_{};
};

}  // namespace reader
