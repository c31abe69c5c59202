#pragma once

#include <zint.h>

#include <string>

#include "platform/dynamic_library.h"

namespace label {

// The DataMatrix encoder's calls, loaded at run time: a start that prints no code never maps
// libzint. Its name changes with each release (libzint.so.2.11), so the build takes it from
// the library it was configured with.
class ZintLibrary {
public:
    // The library this program was built with.
    ZintLibrary();
    // Another name only where a test needs a library that is missing.
    explicit ZintLibrary(const std::string& fileName);

    // False when the library or one of the calls below is missing.
    bool usable() const { return error_.empty(); }
    // Why not, for the operator: names the library and the Debian package.
    const std::string& error() const { return error_; }

    decltype(&::ZBarcode_Create) create = nullptr;
    decltype(&::ZBarcode_Delete) destroy = nullptr;
    decltype(&::ZBarcode_Encode) encode = nullptr;

private:
    platform::DynamicLibrary library_;
    std::string error_;
};

// The program's one copy, loaded by the first call from any thread and kept to the end.
const ZintLibrary& zint();

}  // namespace label
