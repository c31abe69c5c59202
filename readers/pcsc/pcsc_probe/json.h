#pragma once

// One JSON object on one line, as the tool's command line prints with --json.

#include <string>
#include <string_view>

namespace pcsc_probe {

class JsonObject {
public:
    JsonObject& text(std::string_view key, std::string_view value);
    JsonObject& number(std::string_view key, long long value);
    JsonObject& boolean(std::string_view key, bool value);
    // `json` is already JSON (an object or an array).
    JsonObject& raw(std::string_view key, std::string_view json);
    std::string str() const { return "{" + body_ + "}"; }

private:
    void key(std::string_view name);
    std::string body_;
};

std::string jsonString(std::string_view text);

}  // namespace pcsc_probe
