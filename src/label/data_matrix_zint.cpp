#include <algorithm>
#include <memory>

#include "label/data_matrix.h"
#include "label/label_report.h"
#include "label/zint_library.h"

namespace label {
namespace {

struct SymbolDelete {
    void operator()(zint_symbol* symbol) const noexcept { zint().destroy(symbol); }
};

bool dark(const zint_symbol& symbol, int row, int column) {
    // libzint keeps eight modules to a byte, the first module in the lowest bit.
    return ((symbol.encoded_data[row][column >> 3] >> (column & 7)) & 1) != 0;
}

}  // namespace

DataMatrixSymbol encodeDataMatrix(const std::string& utf8) {
    // The first code loads libzint; a station without it prints no label rather than one
    // without its code.
    const ZintLibrary& library = zint();
    if (!library.usable()) {
        throw PrintError("No label was printed: the DataMatrix code could not be made: " +
                         library.error() + "; install it or set DataMatrix=0 in [PRINT].");
    }
    std::unique_ptr<zint_symbol, SymbolDelete> symbol(library.create());
    if (!symbol) {
        throw PrintError("No label was printed: the DataMatrix code could not be made.");
    }
    symbol->symbology = BARCODE_DATAMATRIX;
    symbol->input_mode = UNICODE_MODE;
    symbol->option_3 = DM_SQUARE;  // square symbols only: what every scanner expects
    // Text beyond ASCII says in the symbol that it is UTF-8 (ECI 26); plain ASCII goes without,
    // so that any scanner, also one that knows no ECI, reads it byte for byte.
    if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) != 0; })) {
        symbol->eci = 26;
    }
    const int failed =
        library.encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.data()),
                       static_cast<int>(utf8.size()));
    if (failed >= ZINT_ERROR) {
        throw PrintError(std::string("No label was printed: the DataMatrix code could not be "
                                     "made (") +
                         symbol->errtxt + ").");
    }
    DataMatrixSymbol out;
    out.modules.assign(static_cast<std::size_t>(symbol->rows),
                       std::vector<bool>(static_cast<std::size_t>(symbol->width)));
    for (int row = 0; row < symbol->rows; ++row) {
        for (int column = 0; column < symbol->width; ++column) {
            out.modules[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
                dark(*symbol, row, column);
        }
    }
    return out;
}

}  // namespace label
