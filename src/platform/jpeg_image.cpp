#include "platform/jpeg_image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace platform {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's default handler exits the process; jump back to the decoder instead
// and turn the message into an exception there (no C++ unwinding through C).
void onError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void onMessage(j_common_ptr) {}  // warnings are not shown to the operator

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// Where the compressed bytes come from: an open file or a block of memory.
struct Source {
    std::FILE* file = nullptr;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The largest scale-down (1/8, 1/4, 1/2) that still covers the target box.
unsigned scaleDenominator(unsigned width, unsigned height, const QSize& target) {
    if (target.isEmpty()) {
        return 1;
    }
    for (unsigned denominator : {8u, 4u, 2u}) {
        const unsigned long long w = (width + denominator - 1) / denominator;
        const unsigned long long h = (height + denominator - 1) / denominator;
        if (w >= static_cast<unsigned>(target.width()) &&
            h >= static_cast<unsigned>(target.height())) {
            return denominator;
        }
    }
    return 1;
}

// Runs the decode; returns false with manager.message set on a libjpeg error or
// a picture beyond the limits. Kept free of C++ objects with destructors across
// the calls into libjpeg, because longjmp skips them.
bool decode(const Source& source, const JpegLimits& limits, QImage& image, ErrorManager& manager) {
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = onError;
    manager.base.output_message = onMessage;
    if (setjmp(manager.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // Beyond this libjpeg stops with "Insufficient memory" instead of growing.
    info.mem->max_memory_to_use = limits.maxDecoderMemory;
    if (source.file) {
        jpeg_stdio_src(&info, source.file);
    } else {
        jpeg_mem_src(&info, source.data, static_cast<unsigned long>(source.size));
    }
    jpeg_read_header(&info, TRUE);
    const bool sourceTooLarge =
        info.image_width > static_cast<unsigned>(limits.maxSide) ||
        info.image_height > static_cast<unsigned>(limits.maxSide) ||
        static_cast<long long>(info.image_width) * info.image_height > limits.maxPixels;
    info.scale_num = 1;
    info.scale_denom = scaleDenominator(info.image_width, info.image_height, limits.target);
    info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&info);
    const bool outputTooLarge = info.output_width > static_cast<unsigned>(limits.maxDecodedSide) ||
                                info.output_height > static_cast<unsigned>(limits.maxDecodedSide);
    if (sourceTooLarge || outputTooLarge) {
        std::snprintf(manager.message, sizeof manager.message, "Picture too large: %u x %u pixels",
                      info.image_width, info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   QImage::Format_RGB888);
    if (image.isNull()) {
        std::snprintf(manager.message, sizeof manager.message,
                      "Not enough memory for a picture of %u x %u pixels", info.output_width,
                      info.output_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

QImage decodeOrThrow(const Source& source, const std::string& name, const JpegLimits& limits) {
    ErrorManager manager{};
    QImage image;
    if (!decode(source, limits, image, manager)) {
        throw std::runtime_error(std::string(manager.message) + " (" + name + ")");
    }
    return image;
}

}  // namespace

QImage loadJpeg(const std::string& path, const JpegLimits& limits) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw std::runtime_error("Cannot open file " + path);
    }
    return decodeOrThrow(Source{file.get()}, path, limits);
}

QImage decodeJpeg(const unsigned char* data, std::size_t size, const std::string& name,
                  const JpegLimits& limits) {
    return decodeOrThrow(Source{nullptr, data, size}, name, limits);
}

}  // namespace platform
