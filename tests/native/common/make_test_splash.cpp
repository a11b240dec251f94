// Draws the Win32 test packages' splash, 300 x 110 pixels at 4 bits per
// pixel, and writes it as a bitmap file, so that no binary picture lives in
// the sources.  The handoff test compares what the stub decoded with it.
//
//     make_test_splash OUT.BMP
#include "tools/library/bitmap.h"
#include "package/bytes.h"

#include <cstdio>
#include <vector>

namespace {

const int kWidth = 300, kHeight = 110, kBits = 4;
const int kRamp = 12;                                  // entries 0..11: a ramp of blues
const int kWhite = 12, kYellow = 13, kBlack = 14;      // the frame and the marks
const int kFrame = 3;                                  // the white frame's width

// The colour table: the ramp, then white, yellow, black and dark grey.
std::vector<uint32_t> Palette() {
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < kRamp; ++i) colours.push_back((i * 4) << 16 | (i * 8) << 8 | (96 + i * 14));
    for (uint32_t c : {0xFFFFFFu, 0xFFDC00u, 0x000000u, 0x282828u}) colours.push_back(c);
    return colours;
}

// The palette index of the pixel at x, y (y counted from the top): the
// ramp from left to right, a white frame, a yellow rule and a black block.
unsigned Pixel(int x, int y) {
    unsigned index = (unsigned)(x * kRamp / kWidth);
    if (x < kFrame || y < kFrame || x >= kWidth - kFrame || y >= kHeight - kFrame) index = kWhite;
    if (y >= 40 && y < 44 && x >= 8 && x < kWidth - 8) index = kYellow;
    if (x >= kWidth - 40 && x < kWidth - 16 && y >= kHeight - 40 && y < kHeight - 16) index = kBlack;
    return index;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.BMP\n", argv[0]);
        return 2;
    }
    const size_t stride = trnx::lib::DibRowBytes(kWidth, kBits);
    std::vector<uint8_t> rows(stride * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t *row = &rows[(size_t)(kHeight - 1 - y) * stride];  // rows stored bottom first
        for (int x = 0; x < kWidth; ++x) row[x / 2] |= (uint8_t)(x % 2 ? Pixel(x, y) : Pixel(x, y) << 4);
    }
    trnx::lib::DibFormat format;
    format.width = kWidth;
    format.height = kHeight;
    format.bitCount = kBits;
    format.imageSize = (uint32_t)rows.size();
    trnx::WriteWholeFile(argv[1], trnx::lib::BitmapFile(trnx::lib::PackedDib(format, Palette(), rows)));
    return 0;
}
