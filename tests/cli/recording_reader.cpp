// A reader library that answers nothing and notes every call, one entry point
// name a line, in calls.txt beside itself: the proof that a command sent
// nothing to the reader.
#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

void note(const char* name) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&note), &info) == 0 || info.dli_fname == nullptr) {
        return;
    }
    const auto path = std::filesystem::absolute(info.dli_fname).parent_path() / "calls.txt";
    std::ofstream(path, std::ios::app) << name << '\n';
}

}  // namespace

#define RECORDING_EXPORT extern "C" __attribute__((visibility("default")))
#define RESPONSE_ENTRY(name)                    \
    RECORDING_EXPORT std::int32_t name(char*) { \
        note(#name);                            \
        return 1;                               \
    }
#define REQUEST_ENTRY(name)                            \
    RECORDING_EXPORT std::int32_t name(char*, char*) { \
        note(#name);                                   \
        return 1;                                      \
    }
#define PLAIN_ENTRY(name)                  \
    RECORDING_EXPORT std::int32_t name() { \
        note(#name);                       \
        return 1;                          \
    }

RESPONSE_ENTRY(CR95HFDll_Echo)
RESPONSE_ENTRY(CR95HFDll_Idn)
REQUEST_ENTRY(CR95HFDll_Select)
REQUEST_ENTRY(CR95HFDll_SendReceive)
REQUEST_ENTRY(CR95HFDll_STCmd)
RESPONSE_ENTRY(CR95HFDll_FieldOff)
RESPONSE_ENTRY(CR95HFDll_GetDLLrev)
PLAIN_ENTRY(CR95HFDll_ResetSPI)
PLAIN_ENTRY(CR95HFDll_SendIRQPulse)
RESPONSE_ENTRY(CR95HFDLL_getMCUrev)
RESPONSE_ENTRY(CR95HFDLL_getInterfacePinState)
PLAIN_ENTRY(CR95HFDLL_USBconnect)
PLAIN_ENTRY(CR95HFDll_Polling_Reading)
PLAIN_ENTRY(CR95HFDll_SendNSSPulse)
PLAIN_ENTRY(CR95HFDLL_USBhandlecheck)
RESPONSE_ENTRY(CR95HFDLL_getHardwareVersion)
