#include "reader/bridge_client.h"

namespace reader {

// Only Windows has a 32-bit bridge; elsewhere a library that does not load stays absent.
std::unique_ptr<BridgeClient> startBridgeForForeignLibrary(const std::string&,
                                                           const BridgeSettings&) {
    return nullptr;
}

}  // namespace reader
