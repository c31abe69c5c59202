#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace reader {

// Where the bridge program is and how long a call may take before the bridge counts as gone.
struct BridgeSettings {
    // Empty: the bridge beside the running program.
    std::string program;
    int callTimeoutMs = 10000;
};

// The reader library's calls carried out by the 32-bit bridge program. A bridge that dies or
// does not answer in time is stopped; from then on every call returns -1.
class BridgeClient {
public:
    virtual ~BridgeClient() = default;
    // -1 when the library does not export the slot's entry point, or the bridge is gone; the
    // response buffer (kResponseBufferSize bytes) is then left untouched.
    virtual std::int32_t call(std::size_t slot, const char* request, char* response) = 0;
    // Whether the library behind the bridge exports the slot's entry point.
    virtual bool exports(std::size_t slot) const = 0;
    // The bridge program's path, for the log.
    virtual const std::string& program() const = 0;
};

// When `library` could not be loaded because it is built for another processor architecture
// (a 32-bit DLL in a 64-bit tool), starts the bridge with it. nullptr when that is not the
// reason, when the platform has no bridge, or when the bridge cannot load the library either.
std::unique_ptr<BridgeClient> startBridgeForForeignLibrary(const std::string& library,
                                                           const BridgeSettings& settings);

}  // namespace reader
