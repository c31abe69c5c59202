#pragma once

#include <string>
#include <vector>

#include "platform/text.h"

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
// always split the fields. In the header: the device cycle builds it for every front end's
// label without linking the label's drawing (Qt's GUI).
inline std::string deviceLabelCode(const std::string& uid, const std::string& model,
                                   const std::string& current, const std::string& code) {
    const auto escaped = [](const std::string& field) {
        std::string out;
        for (const char c : field) {
            if (c == '%') {
                out += "%25";
            } else if (c == ';') {
                out += "%3B";
            } else {
                out += c;
            }
        }
        return out;
    };
    // Names keep the settings file's bytes; the code carries them as the operator reads them.
    return escaped(uid) + ";" + escaped(platform::shownText(model)) + ";" +
           escaped(platform::shownText(current)) + ";" + escaped(platform::shownText(code));
}

}  // namespace label
