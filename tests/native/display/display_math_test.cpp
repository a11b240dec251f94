// The display arithmetic on the host: gradient bands, font height, splash
// placement, and the reading of the splash bitmap and header strings within
// their buffers (every buffer here is exactly as long as the case says, so a
// sanitised build catches a read past it).
#include "display/display_math.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct LevelCase {
    short start, change;
    LONG band;
    int level;
};

TEST(BandLevel, TruncatesTowardZeroAndClamps) {
    const LevelCase cases[] = {
        // Blue to black, the example package's gradient.
        {255, -255, 0, 255}, {255, -255, 1, 253}, {255, -255, 2, 250}, {255, -255, 3, 247},
        {255, -255, 47, 129}, {255, -255, 48, 127}, {255, -255, 94, 3}, {255, -255, 95, 0},
        // Above the top.
        {200, 200, 25, 252}, {200, 200, 26, 254}, {200, 200, 27, 255}, {200, 200, 95, 255},
        // Below the bottom.
        {-100, 400, 0, 0}, {-100, 400, 23, 0}, {-100, 400, 24, 1}, {-100, 400, 25, 5},
        // Extremes of the 16-bit values still stay in range.
        {-32768, -32768, 95, 0}, {32767, 32767, 95, 255},
    };
    for (const LevelCase &c : cases) {
        EXPECT_EQ(BandLevel(c.start, c.change, c.band), c.level)
            << "start " << c.start << " change " << c.change << " band " << c.band;
    }
}

TEST(BandColor, PacksRedGreenBlueOrNamesThePaletteEntry) {
    const short blueToBlack[6] = {0, 0, 255, 0, 0, -255};
    EXPECT_EQ(BandColor(blueToBlack, 0, 0), 0x00FF0000u);
    EXPECT_EQ(BandColor(blueToBlack, 1, 0), 0x00FD0000u);
    const short mixed[6] = {10, 20, 30, 95, 190, -30};
    EXPECT_EQ(BandColor(mixed, 1, 0), 0x001E160Bu);  // 11, 22, 30: -30 / 95 is 0
    // With the splash palette in the context the band's own number counts.
    EXPECT_EQ(BandColor(blueToBlack, 5, 16), 0x01000005u);
    EXPECT_EQ(BandColor(mixed, 95, 256), 0x0100005Fu);
    // Past a 16-entry palette the bands keep their gradient colour: blue of
    // band 16 is 255 + (-255 x 16) / 95 = 255 + (-4080 / 95) = 255 - 42
    // (truncated toward zero from -42.9) = 213 = 0xD5.
    EXPECT_EQ(BandColor(blueToBlack, 15, 16), 0x0100000Fu);
    EXPECT_EQ(BandColor(blueToBlack, 16, 16), 0x00D50000u);
}

struct RowsCase {
    LONG height;
    std::vector<std::pair<LONG, LONG>> bands;  // {band, top}
};

TEST(BandTop, SplitsTheClientHeight) {
    const RowsCase cases[] = {
        {600, {{0, 0}, {1, 6}, {2, 12}, {3, 18}, {4, 25}, {5, 31}, {95, 593}, {96, 600}}},
        {768, {{1, 8}, {47, 376}, {95, 760}, {96, 768}}},
        {0, {{0, 0}, {50, 0}, {96, 0}}},
    };
    for (const RowsCase &c : cases) {
        for (auto [band, top] : c.bands) {
            EXPECT_EQ(BandTop(band, c.height), top) << "height " << c.height << " band " << band;
        }
    }
}

TEST(BandTop, ShortClientCoversEachRowOnce) {
    // 50 rows in 96 bands: 46 bands are empty, and no row is left out or
    // painted twice.
    std::vector<int> painted(50, 0);
    int empty = 0;
    for (LONG band = 0; band < GRADIENT_BANDS; band++) {
        LONG top = BandTop(band, 50), bottom = BandTop(band + 1, 50);
        if (top == bottom) empty++;
        for (LONG row = top; row < bottom; row++) painted[row]++;
    }
    EXPECT_EQ(empty, 46);
    EXPECT_EQ(painted, std::vector<int>(50, 1));
}

TEST(SplashFontHeight, IsTheCharacterHeightRoundedHalfAway) {
    const struct {
        LONG points, dpi, height;
    } cases[] = {
        {8, 96, -11}, {8, 120, -13}, {10, 96, -13}, {0, 96, 0},
        {1, 36, -1},   // exactly half a pixel rounds up
        {1, 35, 0},    // just below half rounds down
        {255, 96, -340},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SplashFontHeight(c.points, c.dpi), c.height) << c.points << " pt at " << c.dpi;
    }
}

TEST(Placement, CentresAndTruncatesTowardZero) {
    EXPECT_EQ(CentreOffset(1024, 300), 362);
    EXPECT_EQ(CentreOffset(768, 110), 329);
    EXPECT_EQ(CentreOffset(1023, 300), 361);
    EXPECT_EQ(CentreOffset(767, 110), 328);
    EXPECT_EQ(CentreOffset(639, 700), -30);
    EXPECT_EQ(CentreOffset(479, 500), -10);
    EXPECT_EQ(TopThreeQuarters(768), 576);
    EXPECT_EQ(TopThreeQuarters(601), 450);
}

TEST(SplashPaletteEntries, CountsTheFullTableUpToEightBits) {
    const struct {
        WORD bits;
        UINT entries;
    } cases[] = {{0, 1}, {1, 2}, {4, 16}, {8, 256}, {16, 0}, {24, 0}, {32, 0}};
    for (const auto &c : cases) EXPECT_EQ(SplashPaletteEntries(c.bits), c.entries) << c.bits;
}

TEST(PixelBitsOffset, FollowsHeaderAndColourCount) {
    const struct {
        DWORD headerSize;
        WORD bits;
        DWORD colorsUsed, offset;
    } cases[] = {
        {40, 4, 0, 104}, {40, 8, 20, 120}, {40, 24, 0, 40}, {108, 8, 0, 1132}, {40, 32, 0, 40},
        {40, 8, 0x10002, 48},   // only the low 16 bits of biClrUsed count
        {12, 8, 20, 1036},      // a short header does not hold biClrUsed
        {36, 1, 3, 48},         // a 36-byte header does
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PixelBitsOffset(c.headerSize, c.bits, c.colorsUsed), c.offset)
            << c.headerSize << "/" << c.bits << "/" << c.colorsUsed;
    }
}

// A packed bitmap: header fields as given, then `tail` further bytes.
std::vector<BYTE> Dib(DWORD headerSize, LONG width, LONG height, WORD bits, DWORD colorsUsed,
                      size_t tail, DWORD compression = 0) {
    std::vector<BYTE> dib(40 + tail, 0x5A);
    auto put32 = [&](size_t at, DWORD v) { std::memcpy(&dib[at], &v, 4); };
    put32(0, headerSize);
    put32(4, (DWORD)width);
    put32(8, (DWORD)height);
    dib[12] = 1;
    dib[13] = 0;
    std::memcpy(&dib[14], &bits, 2);
    put32(16, compression);
    put32(20, 0);
    put32(32, colorsUsed);
    return dib;
}

// Rows of `width` pixels of `bits` bits are padded to 4 bytes.
size_t Row(LONG width, WORD bits) { return ((size_t)width * bits + 31) / 32 * 4; }

struct DibCase {
    const char *what;
    std::vector<BYTE> dib;
    BOOL read;
    BOOL drawable;
    LONG rows;
    UINT paletteEntriesHeld;
};

TEST(ReadSplashDib, StaysWithinTheBuffer) {
    const size_t example = 16 * 4 + 110 * Row(300, 4);  // 16824 bytes in all
    const DibCase cases[] = {
        {"the example package's bitmap", Dib(40, 300, 110, 4, 0, example), TRUE, TRUE, 110, 16},
        {"one byte short of its last row", Dib(40, 300, 110, 4, 0, example - 1), TRUE, FALSE, 110, 16},
        {"a header alone", Dib(40, 300, 110, 4, 0, 0), TRUE, FALSE, 110, 0},
        {"five colours of sixteen", Dib(40, 300, 110, 4, 0, 20), TRUE, FALSE, 110, 5},
        {"top-down rows", Dib(40, 300, -110, 4, 0, example), TRUE, TRUE, 110, 16},
        {"8 bits with 20 colours", Dib(40, 7, 2, 8, 20, 20 * 4 + 2 * Row(7, 8)), TRUE, TRUE, 2, 24},
        {"8 bits with biClrUsed beyond 16 bits", Dib(40, 7, 2, 8, 0x10002, 2 * 4 + 2 * Row(7, 8)),
         TRUE, FALSE, 2, 6},
        {"24 bits, padded rows", Dib(40, 3, 2, 24, 0, 2 * Row(3, 24)), TRUE, TRUE, 2, 0},
        {"24 bits, last row short", Dib(40, 3, 2, 24, 0, 2 * Row(3, 24) - 1), TRUE, FALSE, 2, 0},
        {"run-length compressed", Dib(40, 3, 2, 8, 0, 4096, 1), TRUE, FALSE, 2, 256},
        {"2 bits per pixel", Dib(40, 3, 2, 2, 0, 4096), TRUE, FALSE, 2, 4},
        {"a 12-byte header", Dib(12, 3, 2, 8, 0, 4096), TRUE, FALSE, 2, 256},
        {"a header larger than the buffer", Dib(0xFFFFFFF0u, 3, 2, 24, 0, 4096), TRUE, FALSE, 2, 0},
        {"no width", Dib(40, 0, 2, 24, 0, 4096), TRUE, FALSE, 2, 0},
        {"negative width", Dib(40, -3, 2, 24, 0, 4096), TRUE, FALSE, 2, 0},
        {"the most negative height", Dib(40, 3, (LONG)0x80000000u, 24, 0, 4096), TRUE, FALSE,
         0x7FFFFFFF, 0},
        {"a side beyond 32767", Dib(40, 40000, 1, 1, 0, 2 * 4 + Row(40000, 1)), TRUE, FALSE, 1, 2},
    };
    for (const DibCase &c : cases) {
        SplashDib dib;
        ASSERT_EQ(ReadSplashDib(c.dib.data(), (LONG)c.dib.size(), &dib), c.read) << c.what;
        EXPECT_EQ(dib.drawable, c.drawable) << c.what;
        EXPECT_EQ(dib.rows, c.rows) << c.what;
        EXPECT_EQ(dib.paletteEntriesHeld, c.paletteEntriesHeld) << c.what;
    }
}

TEST(ReadSplashDib, NoHeaderMeansNoSplash) {
    std::vector<BYTE> short39(Dib(40, 300, 110, 4, 0, 0));
    short39.resize(39);
    SplashDib dib;
    dib.width = 1;
    EXPECT_FALSE(ReadSplashDib(short39.data(), 39, &dib));
    EXPECT_EQ(dib.width, 0);
    EXPECT_FALSE(dib.drawable);
    EXPECT_FALSE(ReadSplashDib(nullptr, 16824, &dib));
    std::vector<BYTE> whole = Dib(40, 300, 110, 4, 0, 64);
    EXPECT_FALSE(ReadSplashDib(whole.data(), -1, &dib));
}

TEST(ReadSplashDib, ReadsTheFieldsTheWindowsUse) {
    std::vector<BYTE> bytes = Dib(40, 300, -110, 4, 0, 16 * 4 + 110 * Row(300, 4));
    SplashDib dib;
    ASSERT_TRUE(ReadSplashDib(bytes.data(), (LONG)bytes.size(), &dib));
    EXPECT_EQ(dib.width, 300);
    EXPECT_EQ(dib.height, -110);
    EXPECT_EQ(dib.bitCount, 4);
    EXPECT_EQ(dib.bitsOffset, 104u);
    EXPECT_EQ(dib.paletteEntries, 16u);
}

struct StringsCase {
    const char *what;
    std::string block;
    HeaderString expected[3];
};

TEST(SplitHeaderStrings, NeverLooksPastTheBlock) {
    using namespace std::string_literals;
    const StringsCase cases[] = {
        {"three strings", "Face\0Title\0Text\0"s, {{0, 4}, {5, 5}, {11, 4}}},
        {"bytes after the third string", "F\0T\0X\0junk"s, {{0, 1}, {2, 1}, {4, 1}}},
        {"text without terminator", "F\0T\0Tex"s, {{0, 1}, {2, 1}, {4, 3}}},
        {"title without terminator", "F\0Ti"s, {{0, 1}, {2, 2}, {4, 0}}},
        {"no terminator at all", "Face"s, {{0, 4}, {4, 0}, {4, 0}}},
        {"empty strings", "\0\0\0"s, {{0, 0}, {1, 0}, {2, 0}}},
        {"an empty block", ""s, {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const StringsCase &c : cases) {
        // A heap copy of exactly the block's length.
        std::vector<char> block(c.block.begin(), c.block.end());
        HeaderString out[3];
        SplitHeaderStrings(block.data(), (UINT)block.size(), out);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(out[i].offset, c.expected[i].offset) << c.what << ", string " << i;
            EXPECT_EQ(out[i].length, c.expected[i].length) << c.what << ", string " << i;
        }
    }
}

}  // namespace
