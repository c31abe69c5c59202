#include "cli/json_writer.h"

#include <cstdio>

namespace cli {
namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the byte there
// does not start one (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t utf8SequenceLength(const std::string& s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    if (i + length > s.size() || byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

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
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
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
                    if (c < 0x20 || c == 0x7F) {
                        char escaped[8];
                        std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
                        out += escaped;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(bytes, i);
        if (length == 0) {
            out += "\\uFFFD";
            ++i;
        } else {
            out.append(bytes, i, length);
            i += length;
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
