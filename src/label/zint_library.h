#pragma once

#include <zint.h>

#include <string>

#include "platform/library_functions.h"

namespace label {

// The DataMatrix encoder's calls, loaded at run time: a start that prints no code never maps
// libzint. Its name changes with each release (libzint.so.2.11), so the build takes it from
// the library it was configured with.
class ZintLibrary : public platform::LoadedLibrary {
public:
    // The library this program was built with.
    ZintLibrary();
    // Another name only where a test needs a library that is missing.
    explicit ZintLibrary(const std::string& fileName);

    decltype(&::ZBarcode_Create) create = nullptr;
    decltype(&::ZBarcode_Delete) destroy = nullptr;
    decltype(&::ZBarcode_Encode) encode = nullptr;
    decltype(&::ZBarcode_Encode_Segs) encodeSegments = nullptr;
};

// The program's one copy, loaded by the first call from any thread and kept to the end.
const ZintLibrary& zint();

}  // namespace label
