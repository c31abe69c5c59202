#include "label/data_matrix.h"
#include "label/label_report.h"

namespace label {

// Debian has no libzint for MinGW: a Windows build made here prints labels without the code.
DataMatrixSymbol encodeDataMatrix(const std::string&) {
    throw PrintError(
        "No label was printed: this build cannot draw DataMatrix codes (no libzint); set "
        "DataMatrix=0 in [PRINT].");
}

}  // namespace label
