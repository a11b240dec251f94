// The bitmap writer: the packed bitmap's header and colour table where the
// stub reads them, and the file header's bits offset for every kind of
// colour table, the odd bitmaps of a damaged package included.
#include "display/display_math.h"
#include "tools/library/bitmap.h"
#include "package/bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace trnx;
using namespace trnx::lib;
using Bytes = std::vector<uint8_t>;

// Width 3 at 8 bits pads each row to 4 bytes, so two rows give the 8 bytes of `rows` and the image
// size. The negative height marks rows stored top first, and the reader still counts 2 rows.
TEST(PackedDib, HeaderTableAndRowsLieWhereTheStubReadsThem) {
    DibFormat format;
    format.width = 3;
    format.height = -2;
    format.bitCount = 8;
    format.imageSize = 8;
    format.colorsUsed = 2;
    Bytes rows = {1, 0, 1, 0, 0, 1, 0, 0};
    Bytes dib = PackedDib(format, {0x112233, 0xA0B0C0}, rows);
    // The packed bitmap is the header, one colour entry for each of the 2 colours used, then the
    // rows, with no file header in front.
    ASSERT_EQ(dib.size(), DIB_HEADER_BYTES + 2 * DIB_COLOR_BYTES + rows.size());
    SplashDib read{};
    ASSERT_TRUE(ReadSplashDib(dib.data(), (LONG)dib.size(), &read));
    EXPECT_TRUE(read.drawable);
    EXPECT_EQ(read.headerSize, (DWORD)DIB_HEADER_BYTES);
    EXPECT_EQ(read.width, 3);
    EXPECT_EQ(read.height, -2);
    EXPECT_EQ(read.rows, 2);
    EXPECT_EQ(read.bitCount, 8);
    EXPECT_EQ(read.colorsUsed, 2u);
    EXPECT_EQ(read.bitsOffset, DIB_HEADER_BYTES + 2u * DIB_COLOR_BYTES);
    EXPECT_EQ(LoadLe16(&dib[DIB_AT_PLANES]), 1u);
    EXPECT_EQ(LoadLe32(&dib[DIB_AT_IMAGE_SIZE]), 8u);
    // Colours stored blue, green, red, then a zero byte.
    EXPECT_EQ(Bytes(dib.begin() + DIB_HEADER_BYTES, dib.begin() + read.bitsOffset),
              (Bytes{0x33, 0x22, 0x11, 0, 0xC0, 0xB0, 0xA0, 0}));
    EXPECT_EQ(Bytes(dib.begin() + read.bitsOffset, dib.end()), rows);
}

// Each row is rounded up to whole 32-bit words. For example, 300 pixels at 4 bits are 1200 bits,
// or 150 bytes, which pads to 152; 3 pixels at 24 bits are 9 bytes, which pads to 12.
TEST(DibRowBytes, RowsArePaddedToFourBytes) {
    EXPECT_EQ(DibRowBytes(1, 1), 4u);
    EXPECT_EQ(DibRowBytes(32, 1), 4u);
    EXPECT_EQ(DibRowBytes(33, 1), 8u);
    EXPECT_EQ(DibRowBytes(300, 4), 152u);
    EXPECT_EQ(DibRowBytes(3, 24), 12u);
    EXPECT_EQ(DibRowBytes(7, 8), 8u);
}

// A bitmap whose 40-byte header says `bits`, `compression` and
// `colorsUsed`, followed by `tail` bytes.
Bytes Dib(uint16_t bits, uint32_t compression, uint32_t colorsUsed, size_t tail) {
    DibFormat format;
    format.width = 1;
    format.height = 1;
    format.bitCount = bits;
    format.compression = compression;
    format.colorsUsed = colorsUsed;
    // No colours are passed, so the tail of 0x5A bytes stands for the colour table, the masks and
    // the pixels alike, and only the header's fields decide where the writer puts the bits.
    return PackedDib(format, {}, Bytes(tail, 0x5A));
}

struct OffsetCase {
    const char *what;
    Bytes dib;
    uint32_t bitsOffset;  // in the file
};

TEST(BitmapFile, BitsOffsetPassesTheHeaderMasksAndColourTable) {
    // `head` is where the bits begin when nothing lies between the 40-byte header and the pixels.
    const uint32_t head = BMP_FILE_HEADER_BYTES + DIB_HEADER_BYTES;
    // A count of 0 colours at 4 bits means the full 16 entries. At 8 bits it would mean 256
    // entries, or 1024 bytes, which an 8-byte tail cannot hold, so the offset stays at `head`. The
    // 32-bit bitfields case puts its masks where a table would be.
    const OffsetCase cases[] = {
        {"4 bits, the full table", Dib(4, DIB_BI_RGB, 0, 16 * 4 + 4), head + 16 * DIB_COLOR_BYTES},
        {"8 bits, 20 colours used", Dib(8, DIB_BI_RGB, 20, 20 * 4 + 4), head + 20 * DIB_COLOR_BYTES},
        {"24 bits, no table", Dib(24, DIB_BI_RGB, 0, 4), head},
        {"32 bits with colour masks", Dib(32, DIB_BI_BITFIELDS, 0, 12 + 4), head + DIB_BITFIELD_MASK_BYTES},
        {"a table beyond the bitmap's end", Dib(8, DIB_BI_RGB, 0, 8), head},
    };
    for (const OffsetCase &c : cases) {
        Bytes file = BitmapFile(c.dib);
        ASSERT_EQ(file.size(), BMP_FILE_HEADER_BYTES + c.dib.size()) << c.what;
        EXPECT_EQ(std::string(file.begin(), file.begin() + 2), "BM") << c.what;
        EXPECT_EQ(LoadLe32(&file[BMP_AT_FILE_SIZE]), file.size()) << c.what;
        EXPECT_EQ(LoadLe32(&file[BMP_AT_BITS_OFFSET]), c.bitsOffset) << c.what;
        // Dropping the file header again must give back the packed bitmap unchanged.
        EXPECT_EQ(DibOfBitmapFile(file), c.dib) << c.what << ": the file header dropped again";
    }
}

// When the 40-byte header is incomplete, or its size field says less than 40 or more than the
// bitmap holds, the input is returned as it is, with no file header added.
TEST(BitmapFile, BitmapsWithoutAWholeHeaderStayAsTheyAre) {
    Bytes short39(DIB_HEADER_BYTES - 1, 0);
    EXPECT_EQ(BitmapFile(short39), short39);
    Bytes core = Dib(8, DIB_BI_RGB, 0, 0);
    StoreLe32(&core[DIB_AT_SIZE], 12);
    EXPECT_EQ(BitmapFile(core), core) << "a header shorter than 40 bytes";
    Bytes claims = Dib(8, DIB_BI_RGB, 0, 0);
    StoreLe32(&claims[DIB_AT_SIZE], 0xFFFFFFF0u);
    EXPECT_EQ(BitmapFile(claims), claims) << "a header longer than the bitmap";
}

// Bytes too short to hold a file header followed by a whole 40-byte header come back unchanged
// rather than being stripped.
TEST(DibOfBitmapFile, BytesWithoutAFileHeaderAreTakenAsPacked) {
    Bytes dib = Dib(24, DIB_BI_RGB, 0, 4);
    EXPECT_EQ(DibOfBitmapFile(dib), dib);
    Bytes cut = BitmapFile(dib);
    cut.resize(BMP_FILE_HEADER_BYTES + DIB_HEADER_BYTES - 1);
    EXPECT_EQ(DibOfBitmapFile(cut), cut) << "too short for a header behind the file header";
}

}  // namespace
