// The layout of a packed device-independent bitmap, as the splash item
// holds it: a header, a colour table of 4-byte entries, the pixel rows; no
// file header.  The stub's painting reads it, the tools write it.  Plain
// macros: the freestanding stub includes this header too.
#ifndef TRNX_PACKAGE_DIB_H
#define TRNX_PACKAGE_DIB_H

// A bitmap's header is read in the 40-byte BITMAPINFOHEADER layout,
// and its palette always from the byte behind such a header.
#define DIB_HEADER_BYTES 40
#define DIB_COLOR_BYTES 4        // one RGBQUAD: blue, green, red, reserved
#define DIB_BI_RGB 0             // uncompressed rows, the only kind we draw

// Byte offsets of the header's fields (BITMAPINFOHEADER layout); the
// fields not named here are 0 in every bitmap we write and unread.
#define DIB_AT_SIZE 0            // 4 bytes: biSize, the header's length
#define DIB_AT_WIDTH 4           // 4 bytes: biWidth
#define DIB_AT_HEIGHT 8          // 4 bytes: biHeight, negative for rows top first
#define DIB_AT_PLANES 12         // 2 bytes: biPlanes, 1
#define DIB_AT_BIT_COUNT 14      // 2 bytes: biBitCount
#define DIB_AT_COMPRESSION 16    // 4 bytes: biCompression
#define DIB_AT_IMAGE_SIZE 20     // 4 bytes: biSizeImage, 0 or the rows' length
#define DIB_AT_COLORS_USED 32    // 4 bytes: biClrUsed, 0 for the full table
static_assert(DIB_AT_COLORS_USED + 8 == DIB_HEADER_BYTES, "biClrImportant ends the header");

#endif
