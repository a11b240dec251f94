// Bitmaps for the tools and the tests: the one writer of packed bitmaps
// and bitmap files, in the layout the stub reads (package/dib.h).
// A packed bitmap (what a splash item holds) is a 40-byte header, a colour
// table of 4-byte entries (blue, green, red, 0) and the pixel rows, each
// padded to a multiple of 4 bytes; a bitmap file puts a 14-byte file
// header in front of it.  Numbers are little-endian.
#ifndef TRNX_TOOLS_LIBRARY_BITMAP_H
#define TRNX_TOOLS_LIBRARY_BITMAP_H

#include "package/dib.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The bitmap file header.
#define BMP_AT_SIGNATURE 0           // 2 bytes: 'B', 'M'
#define BMP_AT_FILE_SIZE 2           // 4 bytes: the file's length
#define BMP_AT_BITS_OFFSET 10        // 4 bytes: where the pixel rows begin
#define BMP_FILE_HEADER_BYTES 14     // the packed bitmap follows here
static_assert(BMP_AT_BITS_OFFSET == BMP_AT_FILE_SIZE + 8, "4 reserved bytes precede the bits offset");
static_assert(BMP_FILE_HEADER_BYTES == BMP_AT_BITS_OFFSET + 4, "the bits offset ends the file header");

#define DIB_BI_BITFIELDS 3           // rows with three colour masks behind a 40-byte header
#define DIB_BITFIELD_MASK_BYTES 12   // those masks

namespace trnx::lib {

// The header fields a bitmap of ours sets; the header has one plane and
// the fields not named here are 0.
struct DibFormat {
    int32_t width = 0;
    int32_t height = 0;               // positive: rows stored bottom first; negative: top first
    uint16_t bitCount = 0;
    uint32_t compression = DIB_BI_RGB;
    uint32_t imageSize = 0;           // biSizeImage: 0, or the rows' length
    uint32_t colorsUsed = 0;          // biClrUsed: 0 for the full table up to 8 bits
};

// Bytes of one pixel row: `width` pixels of `bitCount` bits, padded to a
// multiple of 4.
size_t DibRowBytes(uint32_t width, uint16_t bitCount);

// A packed bitmap: the header of `format`, then `colors` as its colour
// table (0x00RRGGBB each, stored blue, green, red, 0), then `rows` as they
// are.  The caller gives the table and the rows their lengths, so that a
// test can write a bitmap that is short or odd on purpose.
std::vector<uint8_t> PackedDib(const DibFormat &format, const std::vector<uint32_t> &colors,
                               const std::vector<uint8_t> &rows);

// The bitmap file of a packed bitmap, so that any viewer opens it: the
// file header, whose bits offset points past the bitmap's header, its
// colour masks (BI_BITFIELDS behind a 40-byte header) and its colour table
// (biClrUsed entries, or 2^biBitCount up to 8 bits), then the bitmap
// unchanged.  A bits offset beyond the file points right behind the
// header.  A bitmap too short for a 40-byte header, or whose header claims
// less than that or more than the bitmap holds, is returned unchanged.
std::vector<uint8_t> BitmapFile(const std::vector<uint8_t> &dib);

// The packed bitmap of a bitmap file (its file header dropped); bytes that
// do not start with "BM" and a whole 40-byte header after the file header
// are taken to be packed already and returned unchanged.
std::vector<uint8_t> DibOfBitmapFile(const std::vector<uint8_t> &bytes);

}  // namespace trnx::lib

#endif
