#include "tools/library/icon_picture.h"

#include "package/bytes.h"

#include <png.h>

#include <algorithm>
#include <cmath>

namespace trnx::lib {

namespace {

// A bitmap's header (BITMAPINFOHEADER), 40 bytes; no compression.
constexpr size_t kBitmapHeader = 40;
// The AND mask marks a pixel transparent where its alpha is below half.
constexpr int kHalfAlpha = 128;

// Bytes of one row of a bitmap of `width` pixels at `bits` per pixel:
// rows are padded to 4 bytes.
size_t RowBytes(size_t width, size_t bits) { return (width * bits + 31) / 32 * 4; }

}  // namespace

namespace {

// Shrinks `rgba` (side x side) to `to` x `to` by the area average: each
// target pixel is the mean of the source area it covers, a source pixel
// cut by the target's edge counting by the part inside.  Colours are
// weighted by alpha, so a transparent pixel's colour counts for nothing.
std::vector<uint8_t> Shrink(const std::vector<uint8_t> &rgba, unsigned side, unsigned to) {
    // In units of 1/(side * to): target pixel i covers [i * side, (i+1) *
    // side), source pixel j covers [j * to, (j+1) * to).
    struct Weight {
        unsigned source;
        double weight;  // overlap / side
    };
    std::vector<std::vector<Weight>> weights(to);
    for (unsigned i = 0; i < to; ++i) {
        uint64_t begin = (uint64_t)i * side, end = begin + side;
        for (uint64_t j = begin / to; j * to < end && j < side; ++j) {
            uint64_t from = std::max<uint64_t>(begin, j * to), till = std::min<uint64_t>(end, (j + 1) * to);
            if (till > from) weights[i].push_back({(unsigned)j, (double)(till - from) / side});
        }
    }
    // Premultiplied channels, across then down.
    std::vector<double> across((size_t)side * to * 4, 0.0);
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < to; ++x) {
            double *out = &across[((size_t)y * to + x) * 4];
            for (const Weight &w : weights[x]) {
                const uint8_t *p = &rgba[((size_t)y * side + w.source) * 4];
                double a = p[3] * w.weight;
                out[0] += p[0] * a;
                out[1] += p[1] * a;
                out[2] += p[2] * a;
                out[3] += a;
            }
        }
    std::vector<uint8_t> out((size_t)to * to * 4);
    for (unsigned y = 0; y < to; ++y)
        for (unsigned x = 0; x < to; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (const Weight &w : weights[y]) {
                const double *p = &across[((size_t)w.source * to + x) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += p[c] * w.weight;
            }
            uint8_t *o = &out[((size_t)y * to + x) * 4];
            o[3] = (uint8_t)std::lround(std::min(255.0, sum[3]));
            for (int c = 0; c < 3; ++c)
                o[c] = sum[3] > 0 ? (uint8_t)std::lround(std::min(255.0, sum[c] / sum[3])) : 0;
        }
    return out;
}

// A 32-bit bitmap image: header, the pixels bottom row first as BGRA,
// then the AND mask, 1 where the pixel is mostly transparent.
IconImage BitmapImage(const std::vector<uint8_t> &rgba, unsigned side) {
    IconImage image;
    image.width = image.height = (uint8_t)side;
    image.planes = 1;
    image.bitCount = 32;
    const size_t maskRow = RowBytes(side, 1);
    std::vector<uint8_t> &b = image.bytes;
    b.assign(kBitmapHeader + (size_t)side * side * 4 + maskRow * side, 0);
    StoreLe32(&b[0], kBitmapHeader);
    StoreLe32(&b[4], side);
    StoreLe32(&b[8], 2 * side);
    StoreLe16(&b[12], 1);
    StoreLe16(&b[14], 32);
    StoreLe32(&b[20], (uint32_t)(b.size() - kBitmapHeader));
    uint8_t *pixels = &b[kBitmapHeader], *mask = pixels + (size_t)side * side * 4;
    for (unsigned row = 0; row < side; ++row) {
        unsigned y = side - 1 - row;
        for (unsigned x = 0; x < side; ++x) {
            const uint8_t *p = &rgba[((size_t)y * side + x) * 4];
            uint8_t *o = &pixels[((size_t)row * side + x) * 4];
            o[0] = p[2];
            o[1] = p[1];
            o[2] = p[0];
            o[3] = p[3];
            if (p[3] < kHalfAlpha) mask[row * maskRow + x / 8] |= (uint8_t)(0x80 >> (x % 8));
        }
    }
    return image;
}

// The 256-pixel image as a PNG file.
IconImage PngImage(const std::vector<uint8_t> &rgba, unsigned side) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = side;
    png.height = side;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr))
        throw IconError(std::string("the PNG image could not be written (") + png.message + ")");
    IconImage image;
    image.bytes.resize(size);
    if (!png_image_write_to_memory(&png, image.bytes.data(), &size, 0, rgba.data(), 0, nullptr))
        throw IconError(std::string("the PNG image could not be written (") + png.message + ")");
    image.bytes.resize(size);
    image.width = image.height = side >= 256 ? 0 : (uint8_t)side;
    image.planes = 1;
    image.bitCount = 32;
    return image;
}

}  // namespace

std::vector<IconImage> IconFromPixels(const std::vector<uint8_t> &rgba, unsigned side) {
    if (side < kSmallestPictureSide || side > kLargestPictureSide)
        throw IconError("an icon picture of " + std::to_string(side) + " x " + std::to_string(side) +
                        " pixels; it must have 256 to 4096 a side");
    if (rgba.size() != (size_t)side * side * 4) throw IconError("the picture's pixels do not fill its size");
    std::vector<IconImage> images;
    for (unsigned to : kPictureSides) {
        std::vector<uint8_t> shrunk = to == side ? rgba : Shrink(rgba, side, to);
        images.push_back(to == 256 ? PngImage(shrunk, to) : BitmapImage(shrunk, to));
    }
    return images;
}

std::vector<IconImage> IconFromPng(const std::vector<uint8_t> &file) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, file.data(), file.size()))
        throw IconError(std::string("not a PNG picture the reader understands (") + png.message + ")");
    if (png.width != png.height || png.width < kSmallestPictureSide || png.width > kLargestPictureSide) {
        std::string size = std::to_string(png.width) + " x " + std::to_string(png.height);
        png_image_free(&png);
        throw IconError("an icon picture of " + size + " pixels; it must be square, 256 to 4096 a side");
    }
    // As the splash: 8-bit sRGB, alpha not premultiplied.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr))
        throw IconError(std::string("damaged PNG picture (") + png.message + ")");
    return IconFromPixels(rgba, png.width);
}


}  // namespace trnx::lib
