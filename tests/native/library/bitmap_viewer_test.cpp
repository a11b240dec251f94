// Bitmap files from the writer as a reader of our own does not see them:
// ImageMagick's `identify` opens each file and reports its size, its bits
// per pixel and the colour of every pixel, from the top row down.  It
// shares none of our offsets, so a header field, a colour table or a bits
// offset that the stub's reader and the writer get wrong alike shows here,
// and so does a picture stored upside down.
#include "tests/native/common/command_test.h"
#include "tools/library/bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace trnx::lib;
using command_test::RunShell;
using command_test::ScratchFolder;
using command_test::ShellQuoted;
using Bytes = std::vector<uint8_t>;

// A packed bitmap of one plane, its image size the rows' length.
Bytes Dib(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression, uint32_t colorsUsed,
          const std::vector<uint32_t> &colors, const Bytes &rows) {
    DibFormat format;
    format.width = width;
    format.height = height;
    format.bitCount = bitCount;
    format.compression = compression;
    format.imageSize = (uint32_t)rows.size();
    format.colorsUsed = colorsUsed;
    return PackedDib(format, colors, rows);
}

// identify's -format for a picture `width` x `rows` pixels: the file
// format, width, height and depth (bits per pixel up to 8, else bits per
// colour), then each pixel's colour as RRGGBB, rows from the top, pixels
// from the left.
std::string Format(int width, int rows) {
    std::string format = "%m %w %h %z";
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x)
            format += " %[hex:p{" + std::to_string(x) + "," + std::to_string(y) + "}]";
    }
    return format;
}

struct ViewerCase {
    const char *what;
    Bytes dib;
    int width, rows;
    const char *seen;  // identify's report, written out by hand
};

TEST(BitmapFileInAnotherReader, SizeDepthAndEveryPixelAsWritten) {
    ScratchFolder scratch;
    if (RunShell("command -v identify", scratch.path()).status != 0)
        GTEST_SKIP() << "ImageMagick's identify is not installed (Debian package imagemagick, which "
                        "scripts/bootstrap installs): the writer is not checked against another reader";

    const std::vector<uint32_t> grey16 = {0x000000, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555,
                                          0x666666, 0x777777, 0x888888, 0x999999, 0xAAAAAA, 0xBBBBBB,
                                          0xCCCCCC, 0xDDDDDD, 0xEEEEEE, 0xFFFFFF};
    const ViewerCase cases[] = {
        // Indices 1 0 1 / 0 1 0, rows padded to 4 bytes, the top row first
        // (negative height).
        {"8 bits, two colours used, rows top first",
         Dib(3, -2, 8, DIB_BI_RGB, 2, {0x112233, 0xA0B0C0}, {1, 0, 1, 0, 0, 1, 0, 0}), 3, 2,
         "BMP3 3 2 8 A0B0C0 112233 A0B0C0 112233 A0B0C0 112233"},
        // Pixels stored blue, green, red; the bottom row first (positive
        // height), so the second stored row is the top one; 6 bytes of
        // pixels and 2 of padding a row.
        {"24 bits, rows bottom first",
         Dib(2, 2, 24, DIB_BI_RGB, 0, {},
             {0x33, 0x22, 0x11, 0xFF, 0x00, 0x00, 0, 0, 0x00, 0xFF, 0x00, 0x10, 0x20, 0x30, 0, 0}),
         2, 2, "BMP3 2 2 8 00FF00 302010 112233 0000FF"},
        // No colour count: the full table of 16 entries lies before the
        // pixels.  Nibbles F, 0, 7 from the high one.
        {"4 bits, the full table", Dib(3, 1, 4, DIB_BI_RGB, 0, grey16, {0xF0, 0x70, 0, 0}), 3, 1,
         "BMP3 3 1 4 FFFFFF 000000 777777"},
        // Bits 1 0 1 0 0 0 0 0 | 1 from the high bit: the ninth pixel in
        // the second byte.
        {"1 bit, a row across two bytes",
         Dib(9, 1, 1, DIB_BI_RGB, 0, {0x800000, 0x00FF80}, {0xA0, 0x80, 0, 0}), 9, 1,
         "BMP3 9 1 1 00FF80 800000 00FF80 800000 800000 800000 800000 800000 00FF80"},
        // The three colour masks (red, green, blue) stand where a colour
        // table would, each a little-endian word; pixels 0x00123456 and
        // 0x00ABCDEF.
        {"32 bits with colour masks",
         Dib(2, 1, 32, DIB_BI_BITFIELDS, 0, {0xFF0000, 0x00FF00, 0x0000FF},
             {0x56, 0x34, 0x12, 0x00, 0xEF, 0xCD, 0xAB, 0x00}),
         2, 1, "BMP3 2 1 8 123456 ABCDEF"},
    };
    int number = 0;
    for (const ViewerCase &c : cases) {
        std::string file = (scratch.path() / ("case" + std::to_string(++number) + ".bmp")).string();
        command_test::WriteBytes(file, BitmapFile(c.dib));
        command_test::Outcome identify =
            RunShell("identify -format " + ShellQuoted(Format(c.width, c.rows)) + " " + ShellQuoted(file),
                     scratch.path());
        EXPECT_EQ(identify.status, 0) << c.what << ": " << identify.err;
        EXPECT_EQ(identify.out, c.seen) << c.what;
    }
}

}  // namespace
