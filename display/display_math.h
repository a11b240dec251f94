// The arithmetic behind the stub's two windows, kept apart from the window
// code so that it runs and is checked on any host: the gradient's band rows
// and colours, the splash font height, the placement sizes, and the reading
// of the splash bitmap and the header strings within their buffers.
//
// Every routine here is pure: it reads only its arguments and touches no
// global and no window.  All of it is 32-bit signed arithmetic with the
// quotient truncated toward zero, so that every host computes the same
// pixels; nothing here needs 64-bit division, so it links into the stub,
// which has no run-time library to supply one, unchanged.
#ifndef TRNX_DISPLAY_DISPLAY_MATH_H
#define TRNX_DISPLAY_DISPLAY_MATH_H

#include "package/dib.h"
#include "package/header_strings.h"
#include "platform/win32.h"

// The gradient is 96 solid bands; its colour runs from band 0 to band 95,
// so the colour step divides by 95.
#define GRADIENT_BANDS 96
#define GRADIENT_LAST_BAND (GRADIENT_BANDS - 1)

// A brush colour that names entry i of the selected logical palette
// instead of an RGB value (the PALETTEINDEX form of a COLORREF).
#define BAND_PALETTE_INDEX_FLAG 0x01000000u

// The first row of band `band` (0..96; 96 gives the bottom edge) in a client
// area `height` rows high: (band x height) / 96, truncated.  Band i covers
// rows BandTop(i) up to, not including, BandTop(i + 1).
LONG BandTop(LONG band, LONG height);

// One colour component of band `band`: start + (change x band) / 95, the
// quotient truncated toward zero, then clamped to 0..255.
BYTE BandLevel(short start, short change, LONG band);

// The brush colour of band `band`, as a COLORREF.  `colors` holds the six
// gradient values (start red, green, blue, then their change).  With a splash
// palette of `paletteEntries` entries in the context (0: none) a band whose
// number is one of its entries takes that entry itself, not its gradient
// colour; the bands past the palette's end keep their gradient colour rather
// than an index the palette does not have.
DWORD BandColor(const short colors[6], LONG band, LONG paletteEntries);

// The logical height of a font `points` high at `dpi` pixels per inch:
// -(points x dpi / 72), rounded to the nearest pixel with halves away from
// zero, negative so that it asks for a character height, not a cell height.
LONG SplashFontHeight(LONG points, LONG dpi);

// The top left corner that centres `size` on `extent`: (extent - size) / 2,
// truncated toward zero, so an oversized splash hangs over both edges
// equally (-61 / 2 is -30, not -31).
LONG CentreOffset(LONG extent, LONG size);

// Placement mode 1 gives the background the top three quarters of the
// screen: (height x 3) / 4, truncated.
LONG TopThreeQuarters(LONG height);

// The number of palette entries made from a splash bitmap of `bitCount`
// bits per pixel: 2^bitCount up to 8 bits (0 bits gives 1), else 0.
UINT SplashPaletteEntries(WORD bitCount);

// What the window code needs of the splash bitmap, read once within its
// buffer.  Sizes are the header's; `rows` is the height without its sign,
// since a negative height only says that the rows are stored top first.
struct SplashDib {
    DWORD headerSize;        // biSize
    LONG width;              // biWidth
    LONG height;             // biHeight, as stored
    LONG rows;               // |biHeight|, the height the window and text use
    WORD bitCount;           // biBitCount
    DWORD compression;       // biCompression
    DWORD colorsUsed;        // biClrUsed
    DWORD bitsOffset;        // where the pixel rows begin (PixelBitsOffset)
    UINT paletteEntries;     // entries of the splash palette
    UINT paletteEntriesHeld; // of those, how many lie within the buffer
    BOOL drawable;           // header, colour table and every pixel row lie
                             // within the buffer, in a layout we draw
};

// The byte offset of the pixel rows, where the painting finds them:
// biSize + 4 x c, where c is the low 16 bits of biClrUsed when the header is
// long enough to hold it (36 bytes or more), and when that is 0 the full
// table of 2^biBitCount entries up to 8 bits per pixel, none above.
DWORD PixelBitsOffset(DWORD headerSize, WORD bitCount, DWORD colorsUsed);

// Reads the splash bitmap of `size` bytes at `dib` into `out`, never past
// the buffer.  FALSE, with `out` cleared, when there is no bitmap or the
// buffer cannot hold the 40-byte header: then no splash is made.  Otherwise
// TRUE, and `out->drawable` tells whether the bitmap itself may be handed to
// the drawing call (an uncompressed bitmap of 1, 4, 8, 16, 24 or 32 bits per
// pixel with a header of at least 40 bytes, sides of at most 32767 pixels,
// and its header, colour table and rows all within the buffer).  A splash
// that is not drawable still gets its window, its title and its text.
BOOL ReadSplashDib(const BYTE *dib, LONG size, SplashDib *out);

#endif
