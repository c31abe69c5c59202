// libCR95HF: the simulated reader board behind the reader library's entry points.
// Scenario and tag memory come from files read on every call; what the board
// remembers between calls (USB connection, selected protocol) lives here.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "cr95hf_sim/chip.h"
#include "cr95hf_sim/scenario.h"
#include "cr95hf_sim/storage.h"
#include "cr95hf_sim/tag_memory.h"
#include "readers_common/c_boundary.h"
#include "readers_common/chip.h"
#include "readers_common/library_file.h"

using namespace readers_common;

namespace {

constexpr const char* kLibraryVersion = "CR95HF simulator 1.0";
constexpr const char* kMcuVersion = "CR95HF simulated board MCU 1.0";
constexpr const char* kHardwareVersion = "CR95HF simulated board";
constexpr std::string_view kIdentity = "CR95HF SIM 1.0";

std::mutex gMutex;
sim::Session gSession;

struct Call {
    std::filesystem::path directory;
    sim::Scenario scenario;
};

// Runs one entry point: reads the scenario, applies a forced failure and an
// unplugged board.
template <typename Body>
std::int32_t run(const char* entryPoint, bool needsBoard, Body body) {
    return guardedCall(gMutex, [&] {
        Call call;
        call.directory = sim::simulatorDirectory(thisLibraryFile());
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
    });
}

// One exchange with the tag; a change to its memory that cannot be kept gives no
// answer at all.
std::int32_t exchange(Call& call, std::string_view request, char* response) {
    sim::TagMemory memory = sim::TagMemory::load(call.directory);
    const sim::Exchange result = sim::sendReceive(request, gSession, call.scenario, memory);
    if (result.memoryChanged && !memory.save(call.directory)) {
        return kFailure;
    }
    return answer(response, result.answer);
}

}  // namespace

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_Echo(char* response) {
    return run("CR95HFDll_Echo", true, [&](Call&) { return answer(response, kEchoAnswer); });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_Idn(char* response) {
    return run("CR95HFDll_Idn", true,
               [&](Call&) { return answer(response, identityAnswer(kIdentity)); });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_Select(char* request, char* response) {
    return run("CR95HFDll_Select", true, [&](Call&) {
        return answerIfOk(response, sim::selectProtocol(requestText(request), gSession));
    });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_SendReceive(char* request, char* response) {
    return run("CR95HFDll_SendReceive", true, [&](Call& call) {
        if (call.scenario.delayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(call.scenario.delayMs));
            // A slow exchange meets the reader as it is when it ends: a tag lifted or a board
            // unplugged meanwhile gives no answer.
            call.scenario = sim::loadScenario(call.directory);
            if (!call.scenario.plugged) {
                gSession = sim::Session{};
                return kFailure;
            }
        }
        return exchange(call, requestText(request), response);
    });
}

// Raw chip command: command byte, length byte, data.
CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_STCmd(char* request, char* response) {
    return run("CR95HFDll_STCmd", true, [&](Call& call) {
        const auto command = parseChipCommand(requestText(request));
        if (!command) {
            return answer(response, kInvalidLength);
        }
        switch (command->code) {
            case kCommandSelect:
                return answer(response, sim::selectProtocol(command->data, gSession));
            case kCommandSendReceive:
                return exchange(call, command->data, response);
            case kCommandEcho:
                return answer(response, kEchoAnswer);
            default:
                return answer(response, kInvalidProtocol);
        }
    });
}

CR95HF_API std::int32_t CR95HF_CALL CR95HFDll_FieldOff(char* response) {
    return run("CR95HFDll_FieldOff", true, [&](Call&) {
        gSession.iso15693 = false;
        return answer(response, kChipOk);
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
