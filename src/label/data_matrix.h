#pragma once

#include <string>
#include <vector>

namespace label {

// A DataMatrix (ECC 200) symbol: rows of modules, true for a dark one. Drawn by the label with
// a quiet zone of one module around it.
struct DataMatrixSymbol {
    std::vector<std::vector<bool>> modules;
    int rows() const { return static_cast<int>(modules.size()); }
    int columns() const { return modules.empty() ? 0 : static_cast<int>(modules.front().size()); }
};

// Encodes UTF-8 text with libzint (ECC 200, the smallest square symbol that holds it). Throws
// PrintError when the text cannot be encoded (too long).
DataMatrixSymbol encodeDataMatrix(const std::string& utf8);

// The label's code for a device: UID, model, current and code, in that order, separated by ';'
// (UTF-8). A '%' or ';' inside a field is written as %25 or %3B, so a scanner's reader can
// always split the fields.
std::string deviceLabelCode(const std::string& uid, const std::string& model,
                            const std::string& current, const std::string& code);

}  // namespace label
