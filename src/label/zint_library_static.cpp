// libzint linked in (Windows: the static library of scripts/zint-mingw.sh, as Debian has none for
// MinGW): its calls are there from the start and nothing is loaded.
#include "label/zint_library.h"

namespace label {

// An empty name loads nothing; the calls are the linked ones.
ZintLibrary::ZintLibrary() : LoadedLibrary(std::string()) {
    create = &::ZBarcode_Create;
    destroy = &::ZBarcode_Delete;
    encode = &::ZBarcode_Encode;
    encodeSegments = &::ZBarcode_Encode_Segs;
}

ZintLibrary::ZintLibrary(const std::string& fileName) : LoadedLibrary(fileName) {
    error_ = "the barcode library is linked into this program, not loaded from " + fileName;
}

const ZintLibrary& zint() {
    static const ZintLibrary library;
    return library;
}

}  // namespace label
