#include "label/data_matrix.h"

#include "platform/text.h"

namespace label {
namespace {

std::string escaped(const std::string& field) {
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
}

}  // namespace

std::string deviceLabelCode(const std::string& uid, const std::string& model,
                            const std::string& current, const std::string& code) {
    // Names keep the settings file's bytes; the code carries them as the operator reads them.
    return escaped(uid) + ";" + escaped(platform::shownText(model)) + ";" +
           escaped(platform::shownText(current)) + ";" + escaped(platform::shownText(code));
}

}  // namespace label
