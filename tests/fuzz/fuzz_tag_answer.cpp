// The judge of the reader's answer text. The first byte is the number of data
// bytes the caller expects; the rest is the answer as the library wrote it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "reader/tag_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t dataBytes = data[0] % 16;
    const std::string response(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (reader::isGoodTagAnswer(response, dataBytes)) {
        // A good answer is at least "80", length, flags, data, CRC and status.
        if (response.compare(0, 2, "80") != 0 || response.size() < 2 * (6 + dataBytes)) {
            std::abort();
        }
    }
    return 0;
}
