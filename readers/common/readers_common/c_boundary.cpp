#include "readers_common/c_boundary.h"

#include <algorithm>
#include <cstring>

#include "readers_common/chip.h"

namespace readers_common {

void writeResponse(char* response, std::string_view text) {
    if (response == nullptr) {
        return;
    }
    const std::size_t length = std::min(text.size(), kResponseBufferSize - 1);
    std::memcpy(response, text.data(), length);
    response[length] = '\0';
}

std::int32_t answer(char* response, std::string_view text) {
    writeResponse(response, text);
    return kSuccess;
}

std::int32_t answerIfOk(char* response, std::string_view text) {
    writeResponse(response, text);
    return text == kChipOk ? kSuccess : kFailure;
}

std::string_view requestText(const char* request) {
    if (request == nullptr) {
        return {};
    }
    std::size_t length = 0;
    while (length <= kMaxRequestChars && request[length] != '\0') {
        ++length;
    }
    return std::string_view(request, length);
}

}  // namespace readers_common
