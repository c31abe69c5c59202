#include "cli/json_writer.h"

#include <cmath>
#include <cstdio>

#include "platform/text.h"

namespace cli {
namespace {

std::string joined(const std::vector<std::string>& parts, char open, char close) {
    std::string out(1, open);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += parts[i];
    }
    out += close;
    return out;
}

}  // namespace

std::string jsonString(const std::string& bytes) {
    // JSON is UTF-8: names are shown as the window shows them.
    const std::string text = platform::shownText(bytes);
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

JsonObject& JsonObject::add(const std::string& key, const std::string& value) {
    fields_.emplace_back(key, jsonString(value));
    return *this;
}
JsonObject& JsonObject::add(const std::string& key, const char* value) {
    return add(key, std::string(value));
}
JsonObject& JsonObject::add(const std::string& key, bool value) {
    fields_.emplace_back(key, value ? "true" : "false");
    return *this;
}
JsonObject& JsonObject::add(const std::string& key, std::int64_t value) {
    fields_.emplace_back(key, std::to_string(value));
    return *this;
}
JsonObject& JsonObject::addDecimal(const std::string& key, std::optional<double> value) {
    if (!value || !std::isfinite(*value)) {
        fields_.emplace_back(key, "null");
        return *this;
    }
    // In tenths, whole: the C library's formatting follows the locale's decimal comma.
    const long long tenths = std::llround(*value * 10);
    const long long whole = (tenths < 0 ? -tenths : tenths);
    fields_.emplace_back(key, std::string(tenths < 0 ? "-" : "") + std::to_string(whole / 10) +
                                  "." + std::to_string(whole % 10));
    return *this;
}
JsonObject& JsonObject::add(const std::string& key, const JsonObject& value) {
    fields_.emplace_back(key, value.text());
    return *this;
}
JsonObject& JsonObject::add(const std::string& key, const JsonArray& value) {
    fields_.emplace_back(key, value.text());
    return *this;
}

JsonObject& JsonObject::merge(const JsonObject& other) {
    fields_.insert(fields_.end(), other.fields_.begin(), other.fields_.end());
    return *this;
}

std::string JsonObject::text() const {
    std::vector<std::string> parts;
    parts.reserve(fields_.size());
    for (const auto& [key, value] : fields_) {
        parts.push_back(jsonString(key) + ":" + value);
    }
    return joined(parts, '{', '}');
}

JsonArray& JsonArray::append(const std::string& value) {
    items_.push_back(jsonString(value));
    return *this;
}
JsonArray& JsonArray::append(const JsonObject& value) {
    items_.push_back(value.text());
    return *this;
}
std::string JsonArray::text() const {
    return joined(items_, '[', ']');
}

}  // namespace cli
