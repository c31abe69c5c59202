#include "reader/tag_answer.h"

#include <algorithm>
#include <cctype>

namespace reader {
namespace {

int byteAt(const std::string& text, std::size_t index) {
    return std::stoi(text.substr(2 * index, 2), nullptr, 16);
}

}  // namespace

bool isGoodTagAnswer(const std::string& response, std::size_t dataBytes) {
    constexpr std::size_t kFlags = 1, kCrc = 2, kStatus = 1;
    if (response.size() < 4 || response.size() % 2 != 0 || response.compare(0, 2, "80") != 0 ||
        !std::all_of(response.begin(), response.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        return false;
    }
    const std::size_t length = static_cast<std::size_t>(byteAt(response, 1));
    const std::size_t following = response.size() / 2 - 2;
    if (length != following || length < kFlags + dataBytes + kCrc + kStatus) {
        return false;
    }
    const int flags = byteAt(response, 2);
    const int status = byteAt(response, response.size() / 2 - 1);
    constexpr int kTagError = 0x01, kCrcError = 0x02, kCollision = 0x01;
    return (flags & kTagError) == 0 && (status & (kCrcError | kCollision)) == 0;
}

}  // namespace reader
