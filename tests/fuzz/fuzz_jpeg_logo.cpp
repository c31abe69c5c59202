// The logo loader on arbitrary file content, with the logo box the window uses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "platform/jpeg_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::JpegLimits limits{.target = QSize(385, 83)};
    try {
        const QImage image = platform::decodeJpeg(data, size, "logo.jpg", limits);
        if (image.isNull() || image.width() > limits.maxDecodedSide ||
            image.height() > limits.maxDecodedSide) {
            std::abort();
        }
    } catch (const std::runtime_error&) {
        // a broken or oversized logo is reported: fine
    }
    return 0;
}
