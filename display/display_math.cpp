// The display arithmetic; contracts in display_math.h.
#include "display/display_math.h"

// Largest side of a splash bitmap that we hand to the drawing call.  It keeps
// every row length and image size below 2^32 in plain 32-bit arithmetic
// (32767 pixels of 32 bits make 131068-byte rows, 32767 of those stay below
// 2^32), and no screen comes near it.
#define DIB_MAX_SIDE 32767

static DWORD ReadLe32(const BYTE *at) {
    return (DWORD)at[0] | (DWORD)at[1] << 8 | (DWORD)at[2] << 16 | (DWORD)at[3] << 24;
}

static WORD ReadLe16(const BYTE *at) {
    return (WORD)(at[0] | at[1] << 8);
}

LONG BandTop(LONG band, LONG height) {
    return (band * height) / GRADIENT_BANDS;
}

BYTE BandLevel(short start, short change, LONG band) {
    LONG level = start + ((LONG)change * band) / GRADIENT_LAST_BAND;
    if (level < 0) return 0;
    if (level > 255) return 255;
    return (BYTE)level;
}

DWORD BandColor(const short colors[6], LONG band, LONG paletteEntries) {
    if (band < paletteEntries) return BAND_PALETTE_INDEX_FLAG | (DWORD)band;
    DWORD red = BandLevel(colors[0], colors[3], band);
    DWORD green = BandLevel(colors[1], colors[4], band);
    DWORD blue = BandLevel(colors[2], colors[5], band);
    return red | green << 8 | blue << 16;
}

LONG SplashFontHeight(LONG points, LONG dpi) {
    // A point is 1/72 inch.  Rounds the magnitude, so halves go away from
    // zero whatever the signs; point sizes are one byte, so the product
    // stays far inside 32 bits for any real resolution.
    LONG product = points * dpi;
    LONG pixels = product < 0 ? -((-product + 36) / 72) : (product + 36) / 72;
    return -pixels;
}

LONG CentreOffset(LONG extent, LONG size) {
    return (extent - size) / 2;
}

LONG TopThreeQuarters(LONG height) {
    return (height * 3) / 4;
}

UINT SplashPaletteEntries(WORD bitCount) {
    return bitCount <= 8 ? 1u << bitCount : 0;
}

DWORD PixelBitsOffset(DWORD headerSize, WORD bitCount, DWORD colorsUsed) {
    // biClrUsed sits at bytes 32..35, so a header of 36 bytes holds it.
    DWORD colors = headerSize >= 36 ? (colorsUsed & 0xFFFF) : 0;
    if (colors == 0) colors = SplashPaletteEntries(bitCount);
    return headerSize + DIB_COLOR_BYTES * colors;
}

// The most colour-table entries the drawing call may read for a bitmap of
// `bitCount` bits: biClrUsed of them, capped at the full table (256 above
// 8 bits per pixel, where the table is only a hint), and the full table
// when biClrUsed is 0, which above 8 bits per pixel is no table at all.
static DWORD DrawnColorEntries(WORD bitCount, DWORD colorsUsed) {
    DWORD full = SplashPaletteEntries(bitCount);
    DWORD cap = full != 0 ? full : 256;
    if (colorsUsed == 0) return full;
    return colorsUsed > cap ? cap : colorsUsed;
}

// TRUE when the bitmap described by `dib` may be drawn from a buffer of
// `size` bytes; see ReadSplashDib.
static BOOL IsDrawable(const SplashDib *dib, DWORD size) {
    switch (dib->bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return FALSE;
    }
    if (dib->compression != DIB_BI_RGB) return FALSE;
    if (dib->headerSize < DIB_HEADER_BYTES || dib->headerSize > size) return FALSE;
    if (dib->width <= 0 || dib->width > DIB_MAX_SIDE) return FALSE;
    if (dib->rows <= 0 || dib->rows > DIB_MAX_SIDE) return FALSE;

    // The header and the colour table the drawing call reads.
    DWORD room = size - dib->headerSize;
    if (DrawnColorEntries(dib->bitCount, dib->colorsUsed) > room / DIB_COLOR_BYTES) return FALSE;

    // The pixel rows, from where the painting finds them; each row is
    // padded to a multiple of 4 bytes.
    if (dib->bitsOffset > size) return FALSE;
    DWORD rowBytes = (((DWORD)dib->width * dib->bitCount + 31) / 32) * 4;
    return (DWORD)dib->rows <= (size - dib->bitsOffset) / rowBytes;
}

BOOL ReadSplashDib(const BYTE *dib, LONG size, SplashDib *out) {
    SplashDib none = {};
    *out = none;
    if (dib == nullptr || size < DIB_HEADER_BYTES) return FALSE;

    out->headerSize = ReadLe32(dib + DIB_AT_SIZE);
    out->width = (LONG)ReadLe32(dib + DIB_AT_WIDTH);
    out->height = (LONG)ReadLe32(dib + DIB_AT_HEIGHT);
    // The most negative height has no positive twin; it is no picture
    // either way, so it is taken as the largest.
    if (out->height >= 0) out->rows = out->height;
    else out->rows = out->height == (LONG)0x80000000u ? 0x7FFFFFFF : -out->height;
    out->bitCount = ReadLe16(dib + DIB_AT_BIT_COUNT);
    out->compression = ReadLe32(dib + DIB_AT_COMPRESSION);
    out->colorsUsed = ReadLe32(dib + DIB_AT_COLORS_USED);
    out->bitsOffset = PixelBitsOffset(out->headerSize, out->bitCount, out->colorsUsed);

    out->paletteEntries = SplashPaletteEntries(out->bitCount);
    DWORD held = ((DWORD)size - DIB_HEADER_BYTES) / DIB_COLOR_BYTES;
    out->paletteEntriesHeld = out->paletteEntries < held ? out->paletteEntries : held;

    // A header size near 2^32 would wrap the offset sum; such a bitmap is
    // not drawn anyway, and IsDrawable turns it down before using the sum.
    out->drawable = IsDrawable(out, (DWORD)size);
    return TRUE;
}
