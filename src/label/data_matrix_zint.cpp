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
    // so that any scanner, also one that knows no ECI, reads it byte for byte. The marker goes
    // where the first field beyond ASCII begins: the fields before it (the UID first) come out
    // of every decoder as they are, also of one that hands the marker on as a byte.
    const auto beyondAscii =
        std::find_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) != 0; });
    std::size_t plain = utf8.size();  // the bytes before the marker
    if (beyondAscii != utf8.end()) {
        const std::size_t separator =
            utf8.rfind(';', static_cast<std::size_t>(beyondAscii - utf8.begin()));
        plain = separator == std::string::npos ? 0 : separator + 1;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    int failed = 0;
    if (plain == utf8.size()) {
        failed = library.encode(symbol.get(), bytes, static_cast<int>(utf8.size()));
    } else {
        zint_seg segments[2] = {
            {const_cast<unsigned char*>(bytes), static_cast<int>(plain), 0},
            {const_cast<unsigned char*>(bytes + plain), static_cast<int>(utf8.size() - plain), 26},
        };
        const int first = plain == 0 ? 1 : 0;  // no field before: the marker leads
        failed = library.encodeSegments(symbol.get(), segments + first, 2 - first);
    }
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
