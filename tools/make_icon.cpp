// Builds the stub's 32x32, 16-colour icon file from its text source
// (resources/icon.txt: 32 rows of hexadecimal palette indexes, '.' for a
// transparent pixel, '#' lines are comments).
#include "tools/library/bitmap.h"
#include "package/bytes.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// The icon's side in pixels.
const size_t kSide = 32;

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ICON.TXT OUT.ICO\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') rows.push_back(line);
    if (rows.size() != kSide) {
        std::fprintf(stderr, "%s: need 32 rows, found %zu\n", argv[1], rows.size());
        return 1;
    }
    // The standard 16-colour palette, as 0x00RRGGBB.
    static const std::vector<uint32_t> kPalette = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // The image: a packed bitmap twice the icon's height, the colour
    // pixels (4 bits each) and then the transparency mask (1 bit each).
    const size_t kXorBytes = trnx::lib::DibRowBytes(kSide, 4) * kSide, kAndBytes = trnx::lib::DibRowBytes(kSide, 1) * kSide;
    std::vector<uint8_t> pixels(kXorBytes + kAndBytes, 0);
    uint8_t *xorBits = pixels.data(), *andBits = xorBits + kXorBytes;
    const size_t xorRow = trnx::lib::DibRowBytes(kSide, 4), andRow = trnx::lib::DibRowBytes(kSide, 1);
    for (size_t y = 0; y < kSide; ++y) {
        const std::string &row = rows[kSide - 1 - y];  // bottom-up rows
        if (row.size() != kSide) {
            std::fprintf(stderr, "%s: row %zu is not 32 pixels\n", argv[1], kSide - 1 - y);
            return 1;
        }
        for (size_t x = 0; x < kSide; ++x) {
            char c = row[x];
            unsigned index = 0;
            if (c == '.') {
                andBits[y * andRow + x / 8] |= (uint8_t)(0x80 >> (x % 8));
            } else if (c >= '0' && c <= '9') {
                index = (unsigned)(c - '0');
            } else if (c >= 'A' && c <= 'F') {
                index = (unsigned)(c - 'A' + 10);
            } else {
                std::fprintf(stderr, "%s: bad pixel '%c'\n", argv[1], c);
                return 1;
            }
            xorBits[y * xorRow + x / 2] |= (uint8_t)(x % 2 ? index : index << 4);
        }
    }
    trnx::lib::DibFormat format;
    format.width = kSide;
    format.height = 2 * kSide;
    format.bitCount = 4;
    format.imageSize = (uint32_t)pixels.size();
    std::vector<uint8_t> image = trnx::lib::PackedDib(format, kPalette, pixels);

    // The icon file: its directory (reserved, type 1 for icons, one image),
    // the image's entry, then the image.
    const size_t kDirectoryBytes = 6, kEntryBytes = 16;
    std::vector<uint8_t> ico(kDirectoryBytes + kEntryBytes, 0);
    trnx::StoreLe16(&ico[2], 1);
    trnx::StoreLe16(&ico[4], 1);
    uint8_t *e = &ico[kDirectoryBytes];
    e[0] = kSide, e[1] = kSide, e[2] = 16;  // width, height, colours
    trnx::StoreLe16(e + 4, 1);              // planes
    trnx::StoreLe16(e + 6, 4);              // bits per pixel
    trnx::StoreLe32(e + 8, (uint32_t)image.size());
    trnx::StoreLe32(e + 12, (uint32_t)ico.size());  // where the image begins
    ico.insert(ico.end(), image.begin(), image.end());
    trnx::WriteWholeFile(argv[2], ico);
    return 0;
}
