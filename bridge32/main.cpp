// currentwriter-bridge32: carries out the reader library's calls for a 64-bit tool when the
// library on the station is a 32-bit DLL, which a 64-bit process cannot load.
//
// Usage: currentwriter-bridge32 <library>
// The library is loaded by that name (a bare name goes through the ordinary DLL search, which
// starts in this program's folder, the tool's). Frames as in reader/bridge_protocol.h: one
// hello, then one reply per call, until standard input ends.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "reader/bridge_protocol.h"

namespace {

namespace bridge = reader::bridge;

#define CW_READER_CALL __stdcall
using ResponseFn = std::int32_t(CW_READER_CALL*)(char*);
using RequestFn = std::int32_t(CW_READER_CALL*)(char*, char*);
using PlainFn = std::int32_t(CW_READER_CALL*)();

bool readAll(std::FILE* in, unsigned char* data, std::size_t size) {
    return std::fread(data, 1, size, in) == size;
}

bool writeAll(std::FILE* out, const unsigned char* data, std::size_t size) {
    return std::fwrite(data, 1, size, out) == size && std::fflush(out) == 0;
}

std::int32_t call(FARPROC entry, std::size_t slot, char* request, char* response) {
    if (entry == nullptr) {
        return -1;
    }
    switch (bridge::kindOf(slot)) {
        case bridge::Kind::Response:
            return reinterpret_cast<ResponseFn>(reinterpret_cast<void*>(entry))(response);
        case bridge::Kind::RequestResponse:
            return reinterpret_cast<RequestFn>(reinterpret_cast<void*>(entry))(request, response);
        case bridge::Kind::Plain:
            return reinterpret_cast<PlainFn>(reinterpret_cast<void*>(entry))();
        case bridge::Kind::Unused:
            break;
    }
    return -1;
}

}  // namespace

int main() {
    // No message boxes from the loader: a missing DLL is an answer, not a dialog.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2) {
        std::fputs("usage: currentwriter-bridge32 <library>\n", stderr);
        return 2;
    }

    // The frames are binary: a text-mode stream would turn every 0A into 0D 0A. The library
    // itself may print; its output goes to standard error, never into the frames.
    const int protocolOut = ::_dup(::_fileno(stdout));
    if (protocolOut < 0 || ::_dup2(::_fileno(stderr), ::_fileno(stdout)) != 0) {
        return 3;
    }
    ::SetStdHandle(STD_OUTPUT_HANDLE, ::GetStdHandle(STD_ERROR_HANDLE));
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(protocolOut, _O_BINARY);
    std::FILE* out = ::_fdopen(protocolOut, "wb");
    std::FILE* in = stdin;
    if (out == nullptr) {
        return 3;
    }

    HMODULE library = ::LoadLibraryW(argv[1]);
    ::LocalFree(argv);

    FARPROC entries[bridge::kEntryPointNames.size()] = {};
    std::uint32_t exported = 0;
    for (std::size_t slot = 0; library != nullptr && slot < bridge::kEntryPointNames.size();
         ++slot) {
        entries[slot] = ::GetProcAddress(library, bridge::kEntryPointNames[slot]);
        if (entries[slot] != nullptr) {
            exported |= 1u << slot;
        }
    }

    unsigned char hello[bridge::kHelloSize] = {};
    std::memcpy(hello, bridge::kMagic.data(), bridge::kMagic.size());
    hello[4] = library != nullptr ? 1 : 0;
    bridge::putInt32(hello + 5, exported);
    if (!writeAll(out, hello, sizeof hello) || library == nullptr) {
        return library != nullptr ? 3 : 1;
    }

    unsigned char frame[bridge::kCallSize];
    unsigned char reply[bridge::kReplySize];
    while (readAll(in, frame, sizeof frame)) {
        const std::size_t slot = frame[0];
        // The library gets buffers of the sizes the tool's callers own, with their content.
        char request[bridge::kRequestSize];
        char response[bridge::kResponseSize];
        std::memcpy(request, frame + 1, sizeof request);
        std::memcpy(response, frame + 1 + sizeof request, sizeof response);
        request[sizeof request - 1] = '\0';
        const std::int32_t result = slot < bridge::kEntryPointNames.size()
                                        ? call(entries[slot], slot, request, response)
                                        : -1;
        bridge::putInt32(reply, static_cast<std::uint32_t>(result));
        std::memcpy(reply + 4, response, sizeof response);
        if (!writeAll(out, reply, sizeof reply)) {
            break;
        }
    }
    ::FreeLibrary(library);
    return 0;
}
