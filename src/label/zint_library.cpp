#include "label/zint_library.h"

namespace label {

ZintLibrary::ZintLibrary() : ZintLibrary(CW_ZINT_FILE_NAME) {}

ZintLibrary::ZintLibrary(const std::string& fileName) : LoadedLibrary(fileName) {
    platform::LibraryFunctions functions(library_, "the barcode library " + fileName,
                                         CW_ZINT_PACKAGE);
    functions.resolve("ZBarcode_Create", create);
    functions.resolve("ZBarcode_Delete", destroy);
    functions.resolve("ZBarcode_Encode", encode);
    functions.resolve("ZBarcode_Encode_Segs", encodeSegments);
    error_ = functions.error();
}

const ZintLibrary& zint() {
    static const ZintLibrary library;
    return library;
}

}  // namespace label
