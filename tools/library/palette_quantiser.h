// A picture of any number of colours shown through a table of at most 256:
// the table's free entries chosen from the picture's own colours, then
// every pixel given an entry with its error spread to its neighbours.
//
// Colours are 0x00RRGGBB.  Distances weigh green most and blue least (the
// eye tells greens apart best and blues least), a cheap step towards a
// perceptual space that keeps sums in whole numbers.  Everything is integer
// arithmetic or IEEE double with one fixed order of operations, and every
// tie goes to the lower entry or colour: the same picture gives the same
// table and pixels on every run and every host.
#ifndef TRNX_TOOLS_LIBRARY_PALETTE_QUANTISER_H
#define TRNX_TOOLS_LIBRARY_PALETTE_QUANTISER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trnx::lib {

// The table for `pixels`: `fixed` first, unchanged, then at most
// `freeEntries` colours of the picture's choosing.  A picture with no more
// colours (not already in `fixed`) than there are free entries gets exactly
// its colours, in ascending order; any other gets centres of its colours
// by variance-minimising cuts, refined by a few rounds of k-means in which
// the fixed entries take their share of the pixels but do not move.
std::vector<uint32_t> ChoosePalette(const std::vector<uint32_t> &pixels, const std::vector<uint32_t> &fixed,
                                    size_t freeEntries);

// The entry of `table` (at most 256 entries) for every pixel of the
// `width` x `height` picture `pixels` (rows top first), with serpentine
// Floyd-Steinberg error diffusion: each pixel's error goes 7/16 to the next
// pixel of its row, 3/16, 5/16 and 1/16 to the three below, and rows run
// alternately left to right and right to left so that the error leaves no
// diagonal grain.  A picture whose every colour is in the table comes out
// exact, with no error to spread.
std::vector<uint8_t> DitherToPalette(const std::vector<uint32_t> &pixels, uint32_t width, uint32_t height,
                                     const std::vector<uint32_t> &table);

}  // namespace trnx::lib

#endif
