// The installer's icon made from a square PNG picture: the four sizes
// Windows shows.  Apart from icon.cpp because it needs libpng, which only
// the native build has.
#ifndef TRNX_TOOLS_LIBRARY_ICON_PICTURE_H
#define TRNX_TOOLS_LIBRARY_ICON_PICTURE_H

#include "tools/library/icon.h"

#include <cstdint>
#include <vector>

namespace trnx::lib {

// The sides made from a picture, and the smallest picture taken.
constexpr unsigned kPictureSides[] = {16, 32, 48, 256};
constexpr unsigned kSmallestPictureSide = 256;
// Larger pictures are no icon but a mistake, and would take long to shrink.
constexpr unsigned kLargestPictureSide = 4096;

// The four images of a square picture given as 8-bit RGBA pixels (rows top
// first, alpha not premultiplied) of `side` x `side`, kSmallestPictureSide
// to kLargestPictureSide: 16, 32 and 48 as 32-bit bitmaps with alpha and
// an AND mask (set where alpha is below half), 256 as a PNG file.  Shrunk
// by the area average, weighted by alpha so that transparent pixels lend
// no colour to their neighbours.  Throws IconError for a side out of range.
std::vector<IconImage> IconFromPixels(const std::vector<uint8_t> &rgba, unsigned side);

// The same from the bytes of a PNG file.  Throws IconError for a file that
// is not a PNG picture, or one that is not square or out of range.
std::vector<IconImage> IconFromPng(const std::vector<uint8_t> &png);

}  // namespace trnx::lib

#endif
