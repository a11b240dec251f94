// trnx-make-splash: draws the example splash bitmap, 300 x 110 pixels at 4
// bits per pixel, and writes it as a bitmap file.  Used by the tests and
// the demo package, so that no binary image needs to live in the sources.
#include "package/bytes.h"

#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.BMP\n", argv[0]);
        return 2;
    }
    const int width = 300, height = 110, stride = ((width * 4 + 31) / 32) * 4;  // 152
    // Colour table, as blue, green, red: a ramp of blues, then white,
    // yellow and black for the frame and the marks.
    std::vector<uint8_t> palette(16 * 4, 0);
    for (int i = 0; i < 12; ++i) {
        palette[i * 4 + 0] = (uint8_t)(96 + i * 14);  // blue
        palette[i * 4 + 1] = (uint8_t)(i * 8);        // green
        palette[i * 4 + 2] = (uint8_t)(i * 4);        // red
    }
    const uint8_t extra[4][3] = {{255, 255, 255}, {0, 220, 255}, {0, 0, 0}, {40, 40, 40}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) palette[(12 + i) * 4 + c] = extra[i][c];

    std::vector<uint8_t> bits((size_t)stride * height, 0);
    for (int y = 0; y < height; ++y) {      // y counts from the top
        for (int x = 0; x < width; ++x) {
            int index = (x * 12) / width;   // horizontal ramp
            if (x < 3 || y < 3 || x >= width - 3 || y >= height - 3) index = 12;  // white frame
            if (y >= 40 && y < 44 && x >= 8 && x < width - 8) index = 13;       // yellow rule
            if (x >= width - 40 && x < width - 16 && y >= height - 40 && y < height - 16) index = 14;
            int row = height - 1 - y;       // bottom-up rows
            uint8_t &b = bits[(size_t)row * stride + x / 2];
            b |= (uint8_t)(x % 2 ? index : index << 4);
        }
    }
    std::vector<uint8_t> file(14 + 40 + palette.size() + bits.size(), 0);
    file[0] = 'B', file[1] = 'M';
    trnx::StoreLe32(&file[2], (uint32_t)file.size());
    trnx::StoreLe32(&file[10], (uint32_t)(14 + 40 + palette.size()));
    uint8_t *h = &file[14];
    trnx::StoreLe32(h, 40);
    trnx::StoreLe32(h + 4, width);
    trnx::StoreLe32(h + 8, height);
    trnx::StoreLe16(h + 12, 1);
    trnx::StoreLe16(h + 14, 4);
    trnx::StoreLe32(h + 20, (uint32_t)bits.size());
    std::copy(palette.begin(), palette.end(), file.begin() + 14 + 40);
    std::copy(bits.begin(), bits.end(), file.begin() + 14 + 40 + palette.size());
    trnx::WriteWholeFile(argv[1], file);
    return 0;
}
