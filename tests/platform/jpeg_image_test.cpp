#include "platform/jpeg_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

// A plain grey baseline JPEG of the given size, encoded with libjpeg.
Bytes encodeJpeg(int width, int height, bool progressive = false) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3, 0x80);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

// Rewrites the size in the frame header (SOF0 or SOF2): the rest of the file
// stays a small, valid picture of the original size.
Bytes claimSize(Bytes jpeg, unsigned width, unsigned height) {
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[i + 6] = static_cast<unsigned char>(height & 0xFF);
            jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[i + 8] = static_cast<unsigned char>(width & 0xFF);
            return jpeg;
        }
    }
    throw std::logic_error("no frame header");
}

const QSize kLogoBox(385, 83);

QImage decode(const Bytes& jpeg, const QSize& target = kLogoBox) {
    return platform::decodeJpeg(jpeg.data(), jpeg.size(), "logo.jpg", {.target = target});
}

std::string refusal(const Bytes& jpeg) {
    try {
        decode(jpeg);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "decoded";
}

TEST(JpegImage, DecodesScaledDownToTheSmallestSizeCoveringTheBox) {
    struct Case {
        int width, height;
        QSize decoded;
    };
    const Case cases[] = {
        {385, 83, {385, 83}},      // exactly the box: no scaling
        {200, 50, {200, 50}},      // smaller than the box: kept
        {800, 200, {400, 100}},    // 1/2 covers the box
        {1000, 166, {500, 83}},    // 1/2 covers it exactly in height
        {3080, 664, {385, 83}},    // 1/8 exactly
        {3000, 3000, {750, 750}},  // 1/8 would be narrower than the box
        {4000, 100, {4000, 100}},  // any scaling would fall short of the box's height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const QImage image = decode(encodeJpeg(c.width, c.height));
        EXPECT_EQ(image.size(), c.decoded);
        EXPECT_EQ(image.pixelColor(0, 0).red(), 0x80);
    }
    // Without a box the picture comes out whole.
    EXPECT_EQ(decode(encodeJpeg(800, 200), QSize()).size(), QSize(800, 200));
}

TEST(JpegImage, RefusesFromItsHeaderAPictureBeyondTheLimits) {
    struct Case {
        unsigned width, height;
    };
    // A few kilobytes each, whose headers claim sizes no logo has.
    const Case cases[] = {
        {65000, 65000},  // 4.2 gigapixels: about 12.7 GB decoded
        {65500, 16},     // wider than any side may be
        {16, 65500},     // taller
        {8000, 8000},    // 64 megapixels
        {65500, 65500},  // the largest size the format allows
    };
    for (const bool progressive : {false, true}) {
        const Bytes small = encodeJpeg(64, 64, progressive);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
            EXPECT_EQ(refusal(claimSize(small, c.width, c.height)),
                      "Picture too large: " + std::to_string(c.width) + " x " +
                          std::to_string(c.height) + " pixels (logo.jpg)");
        }
    }
}

TEST(JpegImage, ADecodedSizeBeyondTheLimitIsRefusedEvenWhenTheFileSizeIsAllowed) {
    // Too flat to scale down for the box, so it would come out 16000 wide.
    const Bytes jpeg = claimSize(encodeJpeg(64, 64), 16000, 80);
    EXPECT_EQ(refusal(jpeg), "Picture too large: 16000 x 80 pixels (logo.jpg)");
    EXPECT_EQ(platform::decodeJpeg(jpeg.data(), jpeg.size(), "logo.jpg",
                                   {.target = kLogoBox, .maxDecodedSide = 16000})
                  .size(),
              QSize(16000, 80));
}

TEST(JpegImage, TheDecodersOwnMemoryIsBounded) {
    // A progressive picture keeps every coefficient of the whole picture in
    // memory while decoding: about 3 MB here, whatever the scale.
    const Bytes jpeg = encodeJpeg(1000, 1000, true);
    EXPECT_EQ(decode(jpeg).size(), QSize(500, 500));
    // libjpeg says "Backing store not supported": it has no room left in memory.
    EXPECT_THROW(platform::decodeJpeg(jpeg.data(), jpeg.size(), "logo.jpg",
                                      {.target = kLogoBox, .maxDecoderMemory = 1024 * 1024}),
                 std::runtime_error);
}

TEST(JpegImage, BrokenFilesAreReportedWithLibjpegsMessage) {
    const Bytes good = encodeJpeg(64, 64);
    const std::vector<std::pair<std::string, Bytes>> broken = {
        {"empty", {}},
        {"not a JPEG", Bytes{'G', 'I', 'F', '8', '9', 'a'}},
        {"header cut short", Bytes(good.begin(), good.begin() + 40)},
        {"zero width", claimSize(good, 0, 64)},
    };
    for (const auto& [what, bytes] : broken) {
        SCOPED_TRACE(what);
        const std::string message = refusal(bytes);
        EXPECT_NE(message, "decoded");
        EXPECT_NE(message.find("(logo.jpg)"), std::string::npos) << message;
    }
}

TEST(JpegImage, LoadsFromAFileAndNamesTheFileInErrors) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("cw_jpeg_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto write = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return (dir / name).string();
    };
    EXPECT_EQ(
        platform::loadJpeg(write("logo.jpg", encodeJpeg(800, 200)), {.target = kLogoBox}).size(),
        QSize(400, 100));
    const std::string huge = write("huge.jpg", claimSize(encodeJpeg(64, 64), 65000, 65000));
    try {
        platform::loadJpeg(huge, {.target = kLogoBox});
        ADD_FAILURE() << "a 65000 x 65000 picture was decoded";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Picture too large: 65000 x 65000 pixels (" + huge + ")");
    }
    EXPECT_THROW(platform::loadJpeg((dir / "missing.jpg").string()), std::runtime_error);
    std::filesystem::remove_all(dir);
}

}  // namespace
