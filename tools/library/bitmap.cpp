// The bitmap writer; contracts in bitmap.h.
#include "tools/library/bitmap.h"

#include "package/bytes.h"

namespace trnx::lib {

// Bits round up to whole 32-bit words, then to bytes: 5 pixels at 4 bits are 20 bits, (20 + 31) /
// 32 = 1 word, so 4 bytes.
size_t DibRowBytes(uint32_t width, uint16_t bitCount) { return ((size_t)width * bitCount + 31) / 32 * 4; }

std::vector<uint8_t> PackedDib(const DibFormat &format, const std::vector<uint32_t> &colors,
                               const std::vector<uint8_t> &rows) {
    // The buffer starts zeroed, so header fields not set below and the fourth byte of each colour
    // entry stay 0.
    std::vector<uint8_t> dib(DIB_HEADER_BYTES + DIB_COLOR_BYTES * colors.size(), 0);
    StoreLe32(&dib[DIB_AT_SIZE], DIB_HEADER_BYTES);
    StoreLe32(&dib[DIB_AT_WIDTH], (uint32_t)format.width);
    StoreLe32(&dib[DIB_AT_HEIGHT], (uint32_t)format.height);
    StoreLe16(&dib[DIB_AT_PLANES], 1);
    StoreLe16(&dib[DIB_AT_BIT_COUNT], format.bitCount);
    StoreLe32(&dib[DIB_AT_COMPRESSION], format.compression);
    StoreLe32(&dib[DIB_AT_IMAGE_SIZE], format.imageSize);
    StoreLe32(&dib[DIB_AT_COLORS_USED], format.colorsUsed);
    for (size_t i = 0; i < colors.size(); ++i) {
        uint8_t *quad = &dib[DIB_HEADER_BYTES + DIB_COLOR_BYTES * i];
        quad[0] = (uint8_t)colors[i];          // blue
        quad[1] = (uint8_t)(colors[i] >> 8);   // green
        quad[2] = (uint8_t)(colors[i] >> 16);  // red
    }
    // The rows go in as given, unpadded and unchecked against the header.
    dib.insert(dib.end(), rows.begin(), rows.end());
    return dib;
}

std::vector<uint8_t> BitmapFile(const std::vector<uint8_t> &dib) {
    if (dib.size() < DIB_HEADER_BYTES) return dib;
    uint32_t headerSize = LoadLe32(&dib[DIB_AT_SIZE]);
    if (headerSize < DIB_HEADER_BYTES || headerSize > dib.size()) return dib;
    uint16_t bitCount = LoadLe16(&dib[DIB_AT_BIT_COUNT]);
    uint32_t compression = LoadLe32(&dib[DIB_AT_COMPRESSION]);
    uint64_t colours = LoadLe32(&dib[DIB_AT_COLORS_USED]);
    // With biClrUsed 0, bitmaps of up to 8 bits get the full table, e.g. 8 bits gives 256 entries;
    // deeper bitmaps get none.
    if (colours == 0 && bitCount <= 8) colours = 1u << bitCount;
    uint64_t masks =
        (compression == DIB_BI_BITFIELDS && headerSize == DIB_HEADER_BYTES) ? DIB_BITFIELD_MASK_BYTES : 0;
    // The sum is 64-bit so a huge biClrUsed cannot wrap; 8 bits, a 40-byte header and no masks
    // give 14 + 40 + 1024 = 1078.
    uint64_t bitsAt = BMP_FILE_HEADER_BYTES + (uint64_t)headerSize + masks + DIB_COLOR_BYTES * colours;
    // A table the bitmap does not hold moves the offset to right behind the header.
    if (bitsAt > BMP_FILE_HEADER_BYTES + dib.size()) bitsAt = BMP_FILE_HEADER_BYTES + headerSize;

    std::vector<uint8_t> file(BMP_FILE_HEADER_BYTES, 0);
    file[BMP_AT_SIGNATURE] = 'B';
    file[BMP_AT_SIGNATURE + 1] = 'M';
    StoreLe32(&file[BMP_AT_FILE_SIZE], (uint32_t)(BMP_FILE_HEADER_BYTES + dib.size()));
    StoreLe32(&file[BMP_AT_BITS_OFFSET], (uint32_t)bitsAt);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

std::vector<uint8_t> DibOfBitmapFile(const std::vector<uint8_t> &bytes) {
    // 54 bytes are needed: the file header and a whole 40-byte header.
    if (bytes.size() >= BMP_FILE_HEADER_BYTES + DIB_HEADER_BYTES && bytes[BMP_AT_SIGNATURE] == 'B' &&
        bytes[BMP_AT_SIGNATURE + 1] == 'M')
        return std::vector<uint8_t>(bytes.begin() + BMP_FILE_HEADER_BYTES, bytes.end());
    return bytes;
}

}  // namespace trnx::lib
