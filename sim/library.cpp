// libCR95HF: the simulated reader board behind the reader library's entry points.
// Scenario and tag memory come from files read on every call; what the board
// remembers between calls (USB connection, selected protocol) lives here.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "cr95hf_sim/chip.h"
#include "cr95hf_sim/hex.h"
#include "cr95hf_sim/scenario.h"
#include "cr95hf_sim/storage.h"
#include "cr95hf_sim/tag_memory.h"

#ifdef _WIN32
#include <windows.h>
#define CR95HF_API extern "C" __declspec(dllexport)
#define CR95HF_CALL __stdcall
#else
#include <dlfcn.h>
#define CR95HF_API extern "C" __attribute__((visibility("default")))
#define CR95HF_CALL
#endif

namespace {

constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kFailure = 1;

constexpr const char* kLibraryVersion = "CR95HF simulator 1.0";
constexpr const char* kMcuVersion = "CR95HF simulated board MCU 1.0";
constexpr const char* kHardwareVersion = "CR95HF simulated board";
constexpr std::string_view kIdentity = "CR95HF SIM 1.0";

std::mutex gMutex;
sim::Session gSession;

std::filesystem::path libraryPath() {
#ifdef _WIN32
    HMODULE module = nullptr;
    ::GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&libraryPath), &module);
    char name[MAX_PATH] = {};
    ::GetModuleFileNameA(module, name, MAX_PATH);
    return std::filesystem::path(name);
#else
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&libraryPath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return std::filesystem::absolute(info.dli_fname);
#endif
}

struct Call {
    std::filesystem::path directory;
    sim::Scenario scenario;
};

void writeResponse(char* response, std::string_view text) {
    if (response == nullptr) {
        return;
    }
    const std::size_t length = std::min(text.size(), sim::kResponseBufferSize - 1);
    std::memcpy(response, text.data(), length);
    response[length] = '\0';
}

// The request up to its terminator, or one character more than the chip takes
// so that an oversized request is recognised without reading far past it.
std::string_view requestText(const char* request) {
    if (request == nullptr) {
        return {};
    }
    std::size_t length = 0;
    while (length <= sim::kMaxRequestChars && request[length] != '\0') {
        ++length;
    }
    return std::string_view(request, length);
}

// Runs one entry point: reads the scenario, applies a forced failure and an
// unplugged board, and keeps exceptions from crossing the C boundary.
template <typename Body>
std::int32_t run(const char* entryPoint, bool needsBoard, Body body) {
    try {
        const std::lock_guard lock(gMutex);
        Call call;
        call.directory = sim::simulatorDirectory(libraryPath());
        call.scenario = sim::loadScenario(call.directory);
        if (!call.scenario.plugged) {
            gSession = sim::Session{};
        }
        if (call.scenario.failingEntryPoints.count(entryPoint) != 0) {
            return kFailure;
        }
        if (needsBoard && !call.scenario.plugged) {
            return kFailure;
        }
        return body(call);
    } catch (...) {
        return kFailure;
    }
}

std::int32_t answer(char* response, std::string_view text) {
    writeResponse(response, text);
    return kSuccess;
}

}  // namespace

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_Echo(char* response) {
    return run("CR95HFDll_Echo", true, [&](Call&) { return answer(response, sim::kEchoAnswer); });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_Idn(char* response) {
    return run("CR95HFDll_Idn", true, [&](Call&) {
        // Result code, length, then the identity as a NUL-terminated text.
        const std::uint8_t length = kIdentity.size() + 1;
        const std::span identity(reinterpret_cast<const std::uint8_t*>(kIdentity.data()),
                                 kIdentity.size());
        return answer(response,
                      "00" + sim::toHex(std::span(&length, 1)) + sim::toHex(identity) + "00");
    });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_Select(char* request, char* response) {
    return run("CR95HFDll_Select", true, [&](Call&) {
        const std::string text = sim::selectProtocol(requestText(request), gSession);
        writeResponse(response, text);
        return text == sim::kChipOk ? kSuccess : kFailure;
    });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_SendReceive(char* request, char* response) {
    return run("CR95HFDll_SendReceive", true, [&](Call& call) {
        if (call.scenario.delayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(call.scenario.delayMs));
        }
        sim::TagMemory memory = sim::TagMemory::load(call.directory);
        const sim::Exchange exchange =
            sim::sendReceive(requestText(request), gSession, call.scenario, memory);
        if (exchange.memoryChanged && !memory.save(call.directory)) {
            return kFailure;  // the tag's memory could not be kept: no answer at all
        }
        return answer(response, exchange.answer);
    });
}

// Raw chip command: command byte, length byte, data.
CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_STCmd(char* request, char* response) {
    return run("CR95HFDll_STCmd", true, [&](Call& call) {
        const std::string_view text = requestText(request);
        const auto bytes =
            text.size() <= sim::kMaxRequestChars ? sim::parseHex(text) : std::nullopt;
        if (!bytes || bytes->size() < 2 || bytes->size() != 2u + (*bytes)[1]) {
            return answer(response, sim::kInvalidLength);
        }
        const std::string data = sim::toHex(std::span(*bytes).subspan(2));
        switch ((*bytes)[0]) {
            case 0x02: {
                return answer(response, sim::selectProtocol(data, gSession));
            }
            case 0x04: {
                sim::TagMemory memory = sim::TagMemory::load(call.directory);
                const sim::Exchange exchange =
                    sim::sendReceive(data, gSession, call.scenario, memory);
                if (exchange.memoryChanged && !memory.save(call.directory)) {
                    return kFailure;
                }
                return answer(response, exchange.answer);
            }
            case 0x55:
                return answer(response, sim::kEchoAnswer);
            default:
                return answer(response, sim::kInvalidProtocol);
        }
    });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_FieldOff(char* response) {
    return run("CR95HFDll_FieldOff", true, [&](Call&) {
        gSession.iso15693 = false;
        return answer(response, sim::kChipOk);
    });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_GetDLLrev(char* response) {
    // The library's own version needs no board.
    return run("CR95HFDll_GetDLLrev", false,
               [&](Call&) { return answer(response, kLibraryVersion); });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_ResetSPI() {
    return run("CR95HFDll_ResetSPI", true, [](Call&) {
        gSession.iso15693 = false;
        return kSuccess;
    });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_SendIRQPulse() {
    return run("CR95HFDll_SendIRQPulse", true, [](Call&) { return kSuccess; });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDLL_getMCUrev(char* response) {
    return run("CR95HFDLL_getMCUrev", true, [&](Call&) { return answer(response, kMcuVersion); });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDLL_getInterfacePinState() {
    return run("CR95HFDLL_getInterfacePinState", true, [](Call&) { return kSuccess; });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDLL_USBconnect() {
    return run("CR95HFDLL_USBconnect", true, [](Call&) {
        gSession.connected = true;
        return kSuccess;
    });
}

// Polling for a tag: 0 while one lies on the reader.
CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_Polling_Reading() {
    return run("CR95HFDll_Polling_Reading", true,
               [](Call& call) { return call.scenario.tagPresent ? kSuccess : kFailure; });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_SendNSSPulse() {
    return run("CR95HFDll_SendNSSPulse", true, [](Call&) { return kSuccess; });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDLL_USBhandlecheck() {
    return run("CR95HFDLL_USBhandlecheck", true,
               [](Call&) { return gSession.connected ? kSuccess : kFailure; });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDLL_getHardwareVersion(char* response) {
    return run("CR95HFDLL_getHardwareVersion", true,
               [&](Call&) { return answer(response, kHardwareVersion); });
}
