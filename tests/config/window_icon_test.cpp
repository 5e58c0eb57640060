/*
 * Compares the window icon compiled into the program with the PNG files in the source tree. One
 * helper decodes a file to RGBA bytes; the first test matches these against the embedded array,
 * and the second checks the size and opacity of each listed icon. A failed decode returns zero
 * dimensions, so the callers' size checks fail too.
 */
#include "config/window_icon.h"

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

namespace vespera {
namespace {

struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes with libpng's simplified reader, a different path from the build tool's.
Decoded decode_png(const std::string& path) {
    png_image image{};
    // libpng requires the version to be set before the read begins.
    image.version = PNG_IMAGE_VERSION;
    Decoded d;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return d;
    }
    // The format has to be chosen before the buffer size is computed from it: 32 * 32 * 4 = 4096
    // bytes.
    image.format = PNG_FORMAT_RGBA;
    d.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << image.message;
        png_image_free(&image);
        return d;
    }
    d.width = image.width;
    d.height = image.height;
    return d;
}

TEST(DefaultWindowIcon, IsTheOpaquePixelsOfTheFirstBundleIcon) {
    static_assert(DEFAULT_WINDOW_ICON_RGBA.size() == 4096);
    EXPECT_EQ(DEFAULT_WINDOW_ICON_WIDTH, 32u);
    EXPECT_EQ(DEFAULT_WINDOW_ICON_HEIGHT, 32u);
    // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
    for (std::size_t i = 3; i < DEFAULT_WINDOW_ICON_RGBA.size(); i += 4) {
        ASSERT_EQ(DEFAULT_WINDOW_ICON_RGBA[i], 255) << "pixel " << i / 4;
    }
    const Decoded png = decode_png(std::string(VESPERA_SOURCE_DIR) + "/icons/32x32.png");
    ASSERT_EQ(png.width, 32u);
    ASSERT_EQ(png.height, 32u);
    EXPECT_TRUE(std::equal(png.rgba.begin(), png.rgba.end(), DEFAULT_WINDOW_ICON_RGBA.begin(),
                           DEFAULT_WINDOW_ICON_RGBA.end()));
}

TEST(BundleIcons, ArePngsOfTheirSizeAndFullyOpaque) {
    struct Case {
        const char* file;
        std::uint32_t size;
    };
    const Case cases[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
    for (const Case& c : cases) {
        const Decoded png = decode_png(std::string(VESPERA_SOURCE_DIR) + "/icons/" + c.file);
        EXPECT_EQ(png.width, c.size) << c.file;
        EXPECT_EQ(png.height, c.size) << c.file;
        std::size_t translucent = 0;
        for (std::size_t i = 3; i < png.rgba.size(); i += 4) translucent += png.rgba[i] != 255;
        EXPECT_EQ(translucent, 0u) << c.file;
    }
}

}  // namespace
}  // namespace vespera
