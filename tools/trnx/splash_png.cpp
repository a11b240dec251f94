#include "tools/trnx/splash_png.h"

#include "display/display_math.h"
#include "tools/library/bitmap.h"
#include "tools/library/palette_quantiser.h"
#include "tools/trnx/errors.h"

#include <png.h>

#include <algorithm>

namespace trnx {

using namespace lib;

namespace {

constexpr int kPaletteEntries = 256;  // an 8-bit bitmap's full table
constexpr size_t kPictureEntries = kPaletteEntries - GRADIENT_BANDS;  // the 160 the bands leave
// The band at the middle of the screen: the splash is centred on the
// background, so its centre lies in this band on a screen of any height.
constexpr LONG kBackdropBand = GRADIENT_BANDS / 2;
// Sides beyond this make bitmaps no screen shows and no stub draws.
constexpr uint32_t kMaxSide = 32767;
// Pixels beyond this (a 4096 x 4096 picture) are no splash but a mistake,
// and would take gigabytes to convert.
constexpr uint64_t kMaxPixels = 4096ull * 4096ull;
constexpr int kOpaque = 255;

// The picture's pixels, rows top first, 0x00RRGGBB each, laid over
// `backdrop`.
std::vector<uint32_t> ReadPicture(const std::vector<uint8_t> &file, const std::string &where, uint32_t backdrop,
                                  uint32_t *width, uint32_t *height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        throw InputError(std::string("not a PNG picture the reader understands (") + image.message + ")", where);
    if (image.width > kMaxSide || image.height > kMaxSide || (uint64_t)image.width * image.height > kMaxPixels) {
        png_image_free(&image);
        throw InputError("splash picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                             " pixels; a splash has at most 32767 a side and 4096 x 4096 in all",
                         where);
    }
    // A 16-bit picture without a gamma of its own is sRGB like any other
    // (the reader would otherwise take it to be linear light and brighten
    // it); a picture that states its gamma is converted to sRGB.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    image.format = PNG_FORMAT_RGBA;  // 8-bit sRGB, alpha not premultiplied
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        throw InputError(std::string("damaged PNG picture (") + image.message + ")", where);
    *width = image.width;
    *height = image.height;

    const int under[3] = {(int)(backdrop >> 16 & 0xFF), (int)(backdrop >> 8 & 0xFF), (int)(backdrop & 0xFF)};
    std::vector<uint32_t> pixels((size_t)image.width * image.height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t *p = &rgba[4 * i];
        const int alpha = p[3];
        uint32_t colour = 0;
        for (int k = 0; k < 3; ++k) {
            int v = (p[k] * alpha + under[k] * (kOpaque - alpha) + kOpaque / 2) / kOpaque;
            colour = colour << 8 | (uint32_t)v;
        }
        pixels[i] = colour;
    }
    return pixels;
}

// A 24-bit bitmap of the pixels: rows bottom first, blue, green, red.
std::vector<uint8_t> TrueColourDib(const std::vector<uint32_t> &pixels, uint32_t width, uint32_t height) {
    const size_t stride = DibRowBytes(width, 24);
    std::vector<uint8_t> rows(stride * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t *row = &rows[(size_t)(height - 1 - y) * stride];
        const uint32_t *in = &pixels[(size_t)y * width];
        for (uint32_t x = 0; x < width; ++x) {
            row[3 * x] = (uint8_t)in[x];
            row[3 * x + 1] = (uint8_t)(in[x] >> 8);
            row[3 * x + 2] = (uint8_t)(in[x] >> 16);
        }
    }
    DibFormat format;
    format.width = (int32_t)width;
    format.height = (int32_t)height;
    format.bitCount = 24;
    format.imageSize = (uint32_t)rows.size();
    return PackedDib(format, {}, rows);
}

// An 8-bit bitmap of the pixels whose table starts with the gradient's
// bands.
std::vector<uint8_t> PaletteDib(const std::vector<uint32_t> &pixels, uint32_t width, uint32_t height,
                                const std::array<int16_t, HEADER_COLORS> &colors) {
    std::vector<uint32_t> bands;
    for (LONG band = 0; band < GRADIENT_BANDS; ++band)
        bands.push_back((uint32_t)BandLevel(colors[0], colors[3], band) << 16 |
                        (uint32_t)BandLevel(colors[1], colors[4], band) << 8 | BandLevel(colors[2], colors[5], band));
    std::vector<uint32_t> table = ChoosePalette(pixels, bands, kPictureEntries);
    std::vector<uint8_t> entries = DitherToPalette(pixels, width, height, table);
    table.resize(kPaletteEntries, 0);  // every entry present, the unused ones black

    const size_t stride = DibRowBytes(width, 8);
    std::vector<uint8_t> rows(stride * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        std::copy_n(&entries[(size_t)y * width], width, &rows[(size_t)(height - 1 - y) * stride]);
    DibFormat format;
    format.width = (int32_t)width;
    format.height = (int32_t)height;
    format.bitCount = 8;
    format.imageSize = (uint32_t)rows.size();
    format.colorsUsed = kPaletteEntries;
    return PackedDib(format, table, rows);
}

}  // namespace

uint32_t SplashBackdrop(const SplashOptions &options) {
    if (!options.gradient) return 0;  // no gradient: no background colour to meet, so black
    const auto &c = options.colors;
    return (uint32_t)BandLevel(c[0], c[3], kBackdropBand) << 16 | (uint32_t)BandLevel(c[1], c[4], kBackdropBand) << 8 |
           BandLevel(c[2], c[5], kBackdropBand);
}

std::vector<uint8_t> PngSplash(const std::vector<uint8_t> &file, const std::string &where, const SplashOptions &options) {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels = ReadPicture(file, where, SplashBackdrop(options), &width, &height);
    return options.palette ? PaletteDib(pixels, width, height, options.colors) : TrueColourDib(pixels, width, height);
}

}  // namespace trnx
