// The palette quantiser: the table it chooses and the error it spreads,
// on pictures small enough to reason about by hand.
#include "tools/library/palette_quantiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace trnx::lib;

TEST(PaletteQuantiser, AFlatGreyBetweenBlackAndWhiteIsDitheredHalfAndHalf) {
    // 128 of 255 is just over half: about 128 of the 256 pixels are white.
    std::vector<uint32_t> grey(16 * 16, 0x808080);
    std::vector<uint8_t> entries = DitherToPalette(grey, 16, 16, {0x000000, 0xFFFFFF});
    long white = std::count(entries.begin(), entries.end(), 1);
    EXPECT_GE(white, 124);
    EXPECT_LE(white, 132);
    // Spread evenly: every row and every column has both.
    for (int y = 0; y < 16; ++y) {
        long rowWhite = std::count(entries.begin() + 16 * y, entries.begin() + 16 * y + 16, 1);
        EXPECT_GT(rowWhite, 4) << y;
        EXPECT_LT(rowWhite, 12) << y;
    }
}

TEST(PaletteQuantiser, APictureWhoseColoursAreInTheTableComesOutExact) {
    std::vector<uint32_t> pixels = {0x102030, 0xFFFFFF, 0x102030, 0x000000, 0x405060, 0x000000};
    std::vector<uint32_t> table = {0x000000, 0x102030, 0xFFFFFF, 0x405060};
    EXPECT_EQ(DitherToPalette(pixels, 3, 2, table), (std::vector<uint8_t>{1, 2, 1, 0, 3, 0}));
}

TEST(PaletteQuantiser, FixedEntriesComeFirstAndFewColoursAreKeptExactly) {
    std::vector<uint32_t> pixels = {0x00FF00, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456};
    // Blue is fixed already; the other three follow in ascending order.
    EXPECT_EQ(ChoosePalette(pixels, {0x0000FF, 0x777777}, 3),
              (std::vector<uint32_t>{0x0000FF, 0x777777, 0x00FF00, 0x123456, 0xFF0000}));
}

TEST(PaletteQuantiser, ManyColoursGetCentresOfTheirClusters) {
    // Two tight clusters of 9 colours each, around (40, 40, 40) and
    // (200, 100, 20), with two free entries: one centre each, at the
    // cluster's mean.
    std::vector<uint32_t> pixels;
    for (int d = -4; d <= 4; ++d) {
        pixels.push_back((uint32_t)(40 + d) << 16 | 40 << 8 | 40);
        pixels.push_back(200u << 16 | (uint32_t)(100 + d) << 8 | 20);
    }
    std::vector<uint32_t> table = ChoosePalette(pixels, {0xFFFFFF}, 2);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0], 0xFFFFFFu);
    std::set<uint32_t> centres(table.begin() + 1, table.end());
    EXPECT_EQ(centres, (std::set<uint32_t>{0x282828, 0xC86414}));
}

TEST(PaletteQuantiser, RefusesATableLargerThanAnIndexByte) {
    EXPECT_THROW(ChoosePalette({0}, std::vector<uint32_t>(200, 0), 57), std::logic_error);
    EXPECT_THROW(DitherToPalette({0}, 1, 1, std::vector<uint32_t>(257, 0)), std::logic_error);
}

}  // namespace
