#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>
#include <string>

namespace platform {

// Limits on what a JPEG may ask of the decoder. A logo is shown in a small box,
// so a picture is decoded scaled down (by 1/2, 1/4 or 1/8) to the smallest size
// that still covers the box; a picture that would still be larger, or whose
// header claims more pixels than any real logo has, is refused from its header
// alone, before anything is allocated for it.
struct JpegLimits {
    QSize target;                                // the box the picture fills; empty: full size
    int maxSide = 16384;                         // per side, in the file
    long long maxPixels = 40'000'000;            // in the file (a 40-megapixel photo)
    int maxDecodedSide = 4096;                   // per side, after scaling
    long maxDecoderMemory = 256L * 1024 * 1024;  // libjpeg's own working memory
};

// Decodes a JPEG file with libjpeg. Throws std::runtime_error carrying
// libjpeg's own message, or naming the size, when the file cannot be opened,
// cannot be decoded or is beyond the limits.
QImage loadJpeg(const std::string& path, const JpegLimits& limits = {});

// The same for a JPEG already in memory; `name` stands for it in messages.
QImage decodeJpeg(const unsigned char* data, std::size_t size, const std::string& name,
                  const JpegLimits& limits = {});

}  // namespace platform
