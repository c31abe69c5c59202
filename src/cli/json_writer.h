#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

class JsonArray;

// A JSON object that keeps its fields in the order they were added, so the
// output reads the same way every time. Texts are bytes, shown as the window
// shows them: valid UTF-8 as it is, anything else decoded as Windows-1252.
class JsonObject {
public:
    JsonObject& add(const std::string& key, const std::string& value);
    JsonObject& add(const std::string& key, const char* value);
    JsonObject& add(const std::string& key, bool value);
    JsonObject& add(const std::string& key, std::int64_t value);
    JsonObject& add(const std::string& key, const JsonObject& value);
    JsonObject& add(const std::string& key, const JsonArray& value);
    // A number with one decimal (a percentage), or null when there is none to give.
    JsonObject& addDecimal(const std::string& key, std::optional<double> value);
    // Adds every field of `other`, in its order.
    JsonObject& merge(const JsonObject& other);

    std::string text() const;  // on one line

private:
    std::vector<std::pair<std::string, std::string>> fields_;  // key, encoded value
};

class JsonArray {
public:
    JsonArray& append(const std::string& value);
    JsonArray& append(const JsonObject& value);
    std::string text() const;

private:
    std::vector<std::string> items_;  // encoded
};

// The text as a JSON string literal, quotes included.
std::string jsonString(const std::string& bytes);

}  // namespace cli
