// The stand-in font of `trnx preview`: 5 x 7 pixel glyphs of printable
// ASCII, our own, drawn where Windows would draw the package's font.  The
// preview says so; it shows where the texts go and how they wrap, not how
// the real font looks.
#ifndef TRNX_TOOLS_TRNX_STAND_IN_FONT_H
#define TRNX_TOOLS_TRNX_STAND_IN_FONT_H

#include <cstdint>

namespace trnx {

// A glyph's ink, and the cell it takes on a line: one column of space
// after it, one row below.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kCellWidth = kGlyphWidth + 1;
constexpr int kCellHeight = kGlyphHeight + 1;

// The glyph of byte `c`: five columns, left first, bit 0 the top row.
// A byte outside printable ASCII (32-126) gets a hollow box.
const uint8_t *StandInGlyph(unsigned char c);

}  // namespace trnx

#endif
