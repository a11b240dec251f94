// Builds the stub's 32x32, 16-colour icon file from its text source
// (resources/icon.txt: 32 rows of hexadecimal palette indexes, '.' for a
// transparent pixel, '#' lines are comments).
#include "package/bytes.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ICON.TXT OUT.ICO\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') rows.push_back(line);
    if (rows.size() != 32) {
        std::fprintf(stderr, "%s: need 32 rows, found %zu\n", argv[1], rows.size());
        return 1;
    }
    // The standard 16-colour palette, as blue, green, red, reserved.
    static const uint8_t kPalette[16][3] = {
        {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
        {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
        {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    const size_t kXorBytes = 32 * 16, kAndBytes = 32 * 4, kImage = 40 + 64 + kXorBytes + kAndBytes;
    std::vector<uint8_t> ico(6 + 16 + kImage, 0);
    trnx::StoreLe16(&ico[2], 1);  // type: icon
    trnx::StoreLe16(&ico[4], 1);  // one image
    uint8_t *e = &ico[6];
    e[0] = 32, e[1] = 32, e[2] = 16;
    trnx::StoreLe16(e + 4, 1);  // planes
    trnx::StoreLe16(e + 6, 4);  // bits per pixel
    trnx::StoreLe32(e + 8, (uint32_t)kImage);
    trnx::StoreLe32(e + 12, 22);
    uint8_t *h = &ico[22];
    trnx::StoreLe32(h, 40);
    trnx::StoreLe32(h + 4, 32);
    trnx::StoreLe32(h + 8, 64);  // the colour and the mask image together
    trnx::StoreLe16(h + 12, 1);
    trnx::StoreLe16(h + 14, 4);
    trnx::StoreLe32(h + 20, (uint32_t)(kXorBytes + kAndBytes));
    for (int i = 0; i < 16; ++i) {
        // Palette entries are stored blue, green, red: kPalette lists red first.
        h[40 + 4 * i] = kPalette[i][2];
        h[41 + 4 * i] = kPalette[i][1];
        h[42 + 4 * i] = kPalette[i][0];
    }
    uint8_t *xorBits = h + 40 + 64, *andBits = xorBits + kXorBytes;
    for (int y = 0; y < 32; ++y) {
        const std::string &row = rows[31 - y];  // bottom-up rows
        if (row.size() != 32) {
            std::fprintf(stderr, "%s: row %d is not 32 pixels\n", argv[1], 31 - y);
            return 1;
        }
        for (int x = 0; x < 32; ++x) {
            char c = row[(size_t)x];
            unsigned index = 0;
            if (c == '.') {
                andBits[y * 4 + x / 8] |= (uint8_t)(0x80 >> (x % 8));
            } else if (c >= '0' && c <= '9') {
                index = (unsigned)(c - '0');
            } else if (c >= 'A' && c <= 'F') {
                index = (unsigned)(c - 'A' + 10);
            } else {
                std::fprintf(stderr, "%s: bad pixel '%c'\n", argv[1], c);
                return 1;
            }
            xorBits[y * 16 + x / 2] |= (uint8_t)(x % 2 ? index : index << 4);
        }
    }
    trnx::WriteWholeFile(argv[2], ico);
    return 0;
}
