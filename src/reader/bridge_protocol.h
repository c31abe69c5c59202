#pragma once

// What the tool and its 32-bit bridge program say to each other over the bridge's standard
// input and output. Fixed-size frames of plain bytes, integers little-endian (both ends run
// on the same machine): the same layout on 32 and 64 bits. Shared by the client in the tool
// and by the bridge program; nothing else.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace reader::bridge {

// The reader library's exported names, in the binding's slot order.
inline constexpr std::array<const char*, 16> kEntryPointNames = {
    "CR95HFDll_Echo",
    "CR95HFDll_Idn",
    "CR95HFDll_Select",
    "CR95HFDll_SendReceive",
    "CR95HFDll_STCmd",
    "CR95HFDll_FieldOff",
    "CR95HFDll_GetDLLrev",
    "CR95HFDll_ResetSPI",
    "CR95HFDll_SendIRQPulse",
    "CR95HFDLL_getMCUrev",
    "CR95HFDLL_getInterfacePinState",
    "CR95HFDLL_USBconnect",
    "CR95HFDll_Polling_Reading",
    "CR95HFDll_SendNSSPulse",
    "CR95HFDLL_USBhandlecheck",
    "CR95HFDLL_getHardwareVersion",
};

// How the tool calls an entry point; the nine it never calls are Unused.
enum class Kind : std::uint8_t { Unused, Response, RequestResponse, Plain };

constexpr Kind kindOf(std::size_t slot) {
    switch (slot) {
        case 0:  // CR95HFDll_Echo
        case 6:  // CR95HFDll_GetDLLrev
        case 9:  // CR95HFDLL_getMCUrev
            return Kind::Response;
        case 2:  // CR95HFDll_Select
        case 3:  // CR95HFDll_SendReceive
            return Kind::RequestResponse;
        case 11:  // CR95HFDLL_USBconnect
        case 14:  // CR95HFDLL_USBhandlecheck
            return Kind::Plain;
        default:
            return Kind::Unused;
    }
}

inline constexpr std::size_t kRequestSize = 50;
inline constexpr std::size_t kResponseSize = 512;

// Bridge -> tool once at start: magic, 1 when the library loaded, then a 32-bit mask of the
// entry points it exports (bit n = slot n).
inline constexpr std::array<char, 4> kMagic = {'C', 'W', 'B', '1'};
inline constexpr std::size_t kHelloSize = 4 + 1 + 4;

// Tool -> bridge per call: slot, the request buffer, the response buffer as the caller holds it.
inline constexpr std::size_t kCallSize = 1 + kRequestSize + kResponseSize;
// Bridge -> tool per call: the result, the response buffer after the call.
inline constexpr std::size_t kReplySize = 4 + kResponseSize;

// The program's file name, installed beside the tool.
inline constexpr const wchar_t* kProgramName = L"currentwriter-bridge32.exe";

inline void putInt32(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

inline std::uint32_t getInt32(const unsigned char* in) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    }
    return value;
}

}  // namespace reader::bridge
