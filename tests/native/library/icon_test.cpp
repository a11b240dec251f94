// The icon reader and the icon made from a picture: a table of damaged
// .ico files, each refused with what is wrong; a good one taken as it is;
// the four images of a picture, their layout and the area average.
#include "tools/library/icon.h"
#include "tools/library/icon_picture.h"
#include "package/bytes.h"

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

namespace {

using namespace trnx;
using namespace trnx::lib;
using Bytes = std::vector<uint8_t>;

// A 32-bit bitmap image of side x side, all one byte value, with its mask:
// 40 + side * side * 4 + 4 * side bytes (a mask row is 4 bytes up to 32
// pixels).
Bytes BitmapBytes(uint32_t side, uint16_t bits = 32) {
    // Each row is rounded up to a whole 32-bit word. For side 16 at 32 bits, pixelRow is 64 and
    // maskRow is 4, so the image is 40 + 1024 + 64 = 1128 bytes. At 8 bits, pixelRow is 16 and the
    // image is 360 bytes.
    const size_t maskRow = (side + 31) / 32 * 4, pixelRow = (side * bits + 31) / 32 * 4;
    // The fill gives the pixels and mask nonzero bytes. Header bytes not stored below also keep
    // 0x11, and the good-file test shows the reader accepts that.
    Bytes b(40 + pixelRow * side + maskRow * side, 0x11);
    StoreLe32(&b[0], 40);
    StoreLe32(&b[4], side);
    // The stored height counts the pixel rows and then the mask rows, so it is twice the side. The
    // "height not doubled" case rewrites it to the side.
    StoreLe32(&b[8], 2 * side);
    StoreLe16(&b[12], 1);
    StoreLe16(&b[14], bits);
    // Compression 0 and a colour count of 0 at offset 32 make a plain image; the "compressed" and
    // "too many colours" cases overwrite these two fields.
    StoreLe32(&b[16], 0);
    StoreLe32(&b[32], 0);
    return b;
}

// The start of a PNG file: signature, then an IHDR chunk of w x h.
Bytes PngStart(uint32_t w, uint32_t h) {
    // Signature, then the IHDR chunk's length 13 and its type. Width and height follow big-endian,
    // as PNG stores its numbers.
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back((uint8_t)(v >> shift));
    // The IHDR data ends with bit depth 8, colour type 6 and three zero method bytes. The last
    // four zeros fill the CRC field, so the start is 33 bytes.
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

// One directory entry and the image it points at. A width or height of 0 is reported as 256, as
// the "PNG of another size" message shows.
struct Entry {
    uint8_t width, height;
    uint16_t planes, bits;
    Bytes bytes;
    // When set, the directory states these instead of the bytes' own.
    int64_t size = -1, offset = -1;
};

// An .ico file of `entries`, their images one after another after the
// directory.
Bytes Ico(const std::vector<Entry> &entries, uint16_t type = 1, int count = -1) {
    // A 6-byte header and 16 bytes per entry, zeroed so that each entry's unset bytes stay 0. With
    // one entry the directory is 22 bytes, the "offset 22" and "22 bytes" of the messages below.
    Bytes file(6 + 16 * entries.size(), 0);
    // Type 1 is an icon; the cursor case passes 2.
    StoreLe16(&file[2], type);
    // A count above the number of entries makes the header claim images whose entries are absent,
    // as twoEntries does.
    StoreLe16(&file[4], (uint16_t)(count < 0 ? entries.size() : count));
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        uint8_t *d = &file[6 + 16 * i];
        d[0] = e.width;
        d[1] = e.height;
        StoreLe16(d + 4, e.planes);
        StoreLe16(d + 6, e.bits);
        // A stated size replaces the real one. For example, 1129 claims one byte more than the
        // 1128 a 16-pixel bitmap has.
        StoreLe32(d + 8, (uint32_t)(e.size >= 0 ? e.size : (int64_t)e.bytes.size()));
        // By default the offset is the file's length so far: past the directory and all earlier
        // images, since each image is appended after its entry is filled. With two entries the
        // first image starts at 38.
        StoreLe32(d + 12, (uint32_t)(e.offset >= 0 ? e.offset : (int64_t)file.size()));
        file.insert(file.end(), e.bytes.begin(), e.bytes.end());
    }
    return file;
}

// Gives the reader's message, or "(taken)" when nothing is thrown, so a file wrongly accepted
// fails as a mismatch. Exceptions of other types propagate out of the test.
std::string Refusal(const Bytes &file) {
    try {
        ReadIcoFile(file);
    } catch (const IconError &e) {
        return e.what();
    }
    return "(taken)";
}

TEST(IcoFile, DamagedFilesAreRefusedWithWhatIsWrong) {
    Bytes bmp16 = BitmapBytes(16);  // 1128 bytes
    // Copies the good bitmap, applies one change, and wraps it in a one-entry file. Each such case
    // thus differs from a valid icon in one field.
    auto with = [&](auto change) {
        Bytes b = bmp16;
        change(b);
        return Ico({{16, 16, 1, 32, b}});
    };
    // The header claims 2 images, needing 6 + 2 * 16 = 38 bytes of directory. Cutting the
    // 1150-byte file to 30 leaves too few.
    Bytes twoEntries = Ico({{16, 16, 1, 32, bmp16}}, 1, 2);
    twoEntries.resize(30);
    struct Case {
        const char *name;
        Bytes file;
        const char *message;
    } cases[] = {
        {"three bytes", Bytes{0, 0, 1}, "truncated: 3 bytes, fewer than the 6 of an icon's header"},
        {"a cursor", Ico({{16, 16, 1, 32, bmp16}}, 2), "not an icon file (its header does not begin 0, 1)"},
        {"no image", Ico({}), "the icon file holds no image"},
        {"directory cut short", twoEntries, "truncated: 2 images need a directory of 38 bytes, the file has 30"},
        {"empty image", Ico({{16, 16, 1, 32, bmp16, 0}}), "image 1 (16 x 16): an image of 0 bytes"},
        {"offset in the directory", Ico({{16, 16, 1, 32, bmp16, -1, 6}}),
         "image 1 (16 x 16): its offset 6 lies inside the icon's directory (22 bytes)"},
        {"past the end", Ico({{16, 16, 1, 32, bmp16, 1129}}),
         "image 1 (16 x 16): 1129 bytes at offset 22 run past the end of the file (1150 bytes)"},
        {"offset near 4 GiB", Ico({{16, 16, 1, 32, bmp16, 0x20, 0xFFFFFFF0}}),
         "image 1 (16 x 16): 32 bytes at offset 4294967280 run past the end of the file (1150 bytes)"},
        {"overlapping images", Ico({{16, 16, 1, 32, bmp16}, {16, 16, 1, 32, {}, 1128, 38}}),
         "image 2 (16 x 16): its bytes overlap those of image 1"},
        {"bitmap header of 12 bytes", with([](Bytes &b) { StoreLe32(&b[0], 12); }),
         "image 1 (16 x 16): a bitmap header of 12 bytes, not 40"},
        {"height not doubled", with([](Bytes &b) { StoreLe32(&b[8], 16); }),
         "image 1 (16 x 16): its bitmap is 16 x 16, not its entry's width and twice its height (the mask's rows)"},
        {"two planes", with([](Bytes &b) { StoreLe16(&b[12], 2); }), "image 1 (16 x 16): its bitmap has 2 planes, not 1"},
        {"three bits", with([](Bytes &b) { StoreLe16(&b[14], 3); }), "image 1 (16 x 16): its bitmap has 3 bits per pixel (1, 4, 8, 24 or 32)"},
        {"compressed", with([](Bytes &b) { StoreLe32(&b[16], 1); }), "image 1 (16 x 16): its bitmap is compressed"},
        {"too many colours", Ico({{16, 16, 1, 8, [] {
                                      // An 8-bit index reaches only 256 colours, so a stated 300
                                      // is refused.
                                      Bytes b = BitmapBytes(16, 8);
                                      StoreLe32(&b[32], 300);
                                      return b;
                                  }()}}),
         "image 1 (16 x 16): its bitmap claims 300 colours at 8 bits per pixel"},
        {"pixels cut short", with([](Bytes &b) { b.resize(1000); }),
         "image 1 (16 x 16): 1000 bytes, where its colours, pixels and mask need 1128"},
        {"header cut short", with([](Bytes &b) { b.resize(39); }),
         "image 1 (16 x 16): 39 bytes, too few for a bitmap header (40)"},
        {"PNG of another size", Ico({{0, 0, 1, 32, PngStart(32, 32)}}),
         "image 1 (256 x 256): its PNG image is 32 x 32 pixels, not the size its entry gives"},
        {"PNG without its header", Ico({{0, 0, 1, 32, [] {
                                            // 20 bytes hold the signature, the chunk's length and
                                            // type, and only the first four bytes of the width.
                                            Bytes b = PngStart(256, 256);
                                            b.resize(20);
                                            return b;
                                        }()}}),
         "image 1 (256 x 256): a PNG image without its header"},
    };
    // Each case's name travels with a failure, since the table gives no other clue to which row
    // failed.
    for (const Case &c : cases) EXPECT_EQ(Refusal(c.file), c.message) << c.name;
}

TEST(IcoFile, ImagesAreTakenAsTheyAreAndMissingSidesNamed) {
    Bytes bmp16 = BitmapBytes(16), png256 = PngStart(256, 256);
    // The second entry leaves planes and bits 0: they come from the bitmap.
    Bytes file = Ico({{0, 0, 1, 32, png256}, {16, 16, 0, 0, bmp16}});
    std::vector<IconImage> images = ReadIcoFile(file);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].Width(), 256u);
    // The PNG's bytes are kept unchanged, not decoded.
    EXPECT_EQ(images[0].bytes, png256);
    EXPECT_EQ(images[1].Width(), 16u);
    // Planes and bits were 0 in the directory; 1 and 32 come from the bitmap's header.
    EXPECT_EQ(images[1].planes, 1);
    EXPECT_EQ(images[1].bitCount, 32);
    EXPECT_EQ(images[1].bytes, bmp16);
    // The sides present are 256 and 16; the expected result names 32 and 48 as absent, in
    // ascending order.
    EXPECT_EQ(MissingCommonSides(images), (std::vector<unsigned>{32, 48}));
}

// A picture of side x side whose pixel (x, y) is `colour(x, y)` (RGBA).
template <typename F> Bytes Picture(unsigned side, F colour) {
    // Rows run top first, four bytes a pixel, so a side of 256 gives 262144 bytes.
    Bytes rgba;
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) {
            std::array<uint8_t, 4> c = colour(x, y);
            rgba.insert(rgba.end(), c.begin(), c.end());
        }
    return rgba;
}

// Pixel (x, y) of a 32-bit bitmap image of the icon, as RGBA.
std::array<uint8_t, 4> BitmapPixel(const IconImage &image, unsigned x, unsigned y) {
    unsigned side = image.Width();
    // Rows are stored bottom first, so row y of side 16 is row 15 - y in the file. Each pixel is
    // stored blue, green, red, alpha and is returned reordered as RGBA.
    const uint8_t *p = &image.bytes[40 + ((size_t)(side - 1 - y) * side + x) * 4];
    return {p[2], p[1], p[0], p[3]};
}
bool MaskBit(const IconImage &image, unsigned x, unsigned y) {
    unsigned side = image.Width(), maskRow = (side + 31) / 32 * 4;
    // The mask follows the pixels, one bit per pixel, most significant bit first. Its rows are
    // also bottom first and padded to 4 bytes. A set bit marks a masked pixel, as the transparent
    // corner test shows.
    const uint8_t *mask = &image.bytes[40 + (size_t)side * side * 4];
    return mask[(side - 1 - y) * maskRow + x / 8] & (0x80 >> (x % 8));
}

TEST(IconPicture, FourImagesBitmapsAndOnePng) {
    // Top half red, bottom half blue, opaque.
    Bytes rgba = Picture(256, [](unsigned, unsigned y) {
        return y < 128 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
    });
    // The result holds 16-, 32- and 48-pixel bitmaps, then a 256-pixel PNG.
    std::vector<IconImage> images = IconFromPixels(rgba, 256);
    ASSERT_EQ(images.size(), 4u);
    const unsigned sides[] = {16, 32, 48, 256};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(sides[i]);
        EXPECT_EQ(images[i].Width(), sides[i]);
        EXPECT_EQ(images[i].Height(), sides[i]);
        EXPECT_EQ(images[i].planes, 1);
        EXPECT_EQ(images[i].bitCount, 32);
    }
    // The directory byte holds 0 for 256, while Width() reports 256.
    EXPECT_EQ(images[3].width, 0) << "256 is written 0";
    const uint8_t kSignature[] = {0x89, 'P', 'N', 'G'};
    ASSERT_GE(images[3].bytes.size(), 4u);
    EXPECT_TRUE(std::equal(kSignature, kSignature + 4, images[3].bytes.begin()));
    // The 16-pixel bitmap: header, rows bottom first, a mask of zeros.
    const IconImage &small = images[0];
    ASSERT_EQ(small.bytes.size(), 40u + 16 * 16 * 4 + 16 * 4);
    EXPECT_EQ(LoadLe32(&small.bytes[0]), 40u);
    EXPECT_EQ(LoadLe32(&small.bytes[4]), 16u);
    // Twice 16, for the pixel rows and the mask rows.
    EXPECT_EQ(LoadLe32(&small.bytes[8]), 32u);
    EXPECT_EQ(LoadLe16(&small.bytes[14]), 32u);
    EXPECT_EQ(LoadLe32(&small.bytes[16]), 0u);
    // Byte 40 is the blue byte of the first pixel stored. That pixel is in the bottom row, which
    // is blue; byte 42, its red, is 0.
    EXPECT_EQ(small.bytes[40], 255) << "the first row stored is the bottom one: blue";
    EXPECT_EQ(small.bytes[42], 0);
    EXPECT_EQ(BitmapPixel(small, 3, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(BitmapPixel(small, 3, 15), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    // Opaque pixels leave the mask bit clear.
    EXPECT_FALSE(MaskBit(small, 0, 0));
    // The PNG reads back as the picture.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // libpng's simplified reader decodes the PNG to RGBA. Exact equality with the source shows the
    // 256 image is the picture unscaled and losslessly stored.
    ASSERT_TRUE(png_image_begin_read_from_memory(&png, images[3].bytes.data(), images[3].bytes.size()));
    png.format = PNG_FORMAT_RGBA;
    Bytes back(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, rgba);
}

TEST(IconPicture, ShrinksByTheAreaAverageWeightedByAlpha) {
    // Columns alternately black and white.  A 48-pixel image's pixel covers
    // 5 1/3 columns: pixel 0 is 0 255 0 255 0 and 1/3 of 255, 595 / (16/3)
    // = 111.56; pixel 1 is 2/3 of 255, 0 255 0 255, 2/3 of 0: 127.5.
    Bytes stripes = Picture(256, [](unsigned x, unsigned) {
        uint8_t v = x % 2 ? 255 : 0;
        return std::array<uint8_t, 4>{v, v, v, 255};
    });
    std::vector<IconImage> images = IconFromPixels(stripes, 256);
    // 111.56 rounds to 112 and 127.5 to 128. Row 7 is arbitrary, since every row of stripes is the
    // same.
    EXPECT_EQ(BitmapPixel(images[2], 0, 7), (std::array<uint8_t, 4>{112, 112, 112, 255}));
    EXPECT_EQ(BitmapPixel(images[2], 1, 7), (std::array<uint8_t, 4>{128, 128, 128, 255}));
    // A 16-pixel image's pixel covers 16 columns, 8 black and 8 white: 127.5, rounded to 128.
    EXPECT_EQ(BitmapPixel(images[0], 5, 5), (std::array<uint8_t, 4>{128, 128, 128, 255}));

    // Transparent green beside opaque red: the average is red, half
    // opaque, and the mask leaves it shown; a wholly transparent corner is
    // masked.
    Bytes halves = Picture(256, [](unsigned x, unsigned y) {
        if (x >= 240 && y >= 240) return std::array<uint8_t, 4>{0, 255, 0, 0};
        return x % 16 < 8 ? std::array<uint8_t, 4>{0, 255, 0, 0} : std::array<uint8_t, 4>{255, 0, 0, 255};
    });
    images = IconFromPixels(halves, 256);
    // Pixel (2, 3) of the 16-pixel image covers source x 32 to 47, half transparent green and half
    // opaque red. Weighting by alpha takes the colour from the red alone, and alpha averages to
    // 127.5, written as 128.
    EXPECT_EQ(BitmapPixel(images[0], 2, 3), (std::array<uint8_t, 4>{255, 0, 0, 128}));
    EXPECT_FALSE(MaskBit(images[0], 2, 3));
    // Pixel (15, 15) covers source 240 to 255 on both axes, all transparent. Its colour comes out
    // all zero and its mask bit set.
    EXPECT_EQ(BitmapPixel(images[0], 15, 15), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(MaskBit(images[0], 15, 15));
}

Bytes EncodePng(unsigned width, unsigned height) {
    Bytes rgba((size_t)width * height * 4, 0x80);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call, with no buffer, only reports the size needed; the second writes into a
    // buffer of that size. The final resize keeps what was written.
    png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

TEST(IconPicture, PicturesOfTheWrongShapeAreRefused) {
    auto refusal = [](const Bytes &file) -> std::string {
        try {
            IconFromPng(file);
        } catch (const IconError &e) {
            return e.what();
        }
        return "(taken)";
    };
    EXPECT_EQ(refusal(EncodePng(256, 300)), "an icon picture of 256 x 300 pixels; it must be square, 256 to 4096 a side");
    EXPECT_EQ(refusal(EncodePng(128, 128)), "an icon picture of 128 x 128 pixels; it must be square, 256 to 4096 a side");
    // Only the start of the message is compared.
    EXPECT_EQ(refusal(Bytes{'G', 'I', 'F', '8'}).rfind("not a PNG picture the reader understands", 0), 0u);
    // 512 lies within 256 to 4096 and still gives the same four images.
    EXPECT_EQ(IconFromPng(EncodePng(512, 512)).size(), 4u);
    try {
        // The pixel entry point takes a single side, so its message speaks only of the side's
        // range, not of squareness.
        IconFromPixels(Bytes(255 * 255 * 4), 255);
        ADD_FAILURE() << "a 255-pixel picture taken";
    } catch (const IconError &e) {
        EXPECT_STREQ(e.what(), "an icon picture of 255 x 255 pixels; it must have 256 to 4096 a side");
    }
}

}  // namespace
