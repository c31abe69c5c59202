#pragma once

#include <array>
#include <string_view>

namespace readers_common {

// The sixteen entry points every reader library exports; exports.map and the Windows
// .def list the same names.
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
bool isEntryPointName(std::string_view name);

}  // namespace readers_common
