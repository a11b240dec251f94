// A PNG splash as the bitmap the stub draws: pictures written here byte by
// byte (so that each form of PNG is exactly the one named), converted, and
// the bitmap's pixels checked against values written out by hand.
#include "tools/trnx/splash.h"

#include "package/bytes.h"
#include "package/dib.h"
#include "tools/trnx/errors.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace trnx;

// --- A PNG writer: one IDAT, every row unfiltered ---------------------------

enum PngColourType { kGrey = 0, kRgb = 2, kIndexed = 3, kGreyAlpha = 4, kRgba = 6 };

void StoreBe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (24 - 8 * i));
}

void Chunk(std::vector<uint8_t> &png, const char *type, const std::vector<uint8_t> &data) {
    uint8_t word[4];
    StoreBe32(word, (uint32_t)data.size());
    png.insert(png.end(), word, word + 4);
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    StoreBe32(word, (uint32_t)crc32(0, body.data(), (uInt)body.size()));
    png.insert(png.end(), word, word + 4);
}

// `rows` holds each row's bytes as the PNG stores them (without the filter
// byte); `palette` (PLTE) and `transparency` (tRNS) are written when given.
std::vector<uint8_t> Png(uint32_t width, uint32_t height, int bitDepth, PngColourType type,
                         const std::vector<std::vector<uint8_t>> &rows, const std::vector<uint8_t> &palette = {},
                         const std::vector<uint8_t> &transparency = {}) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header(13, 0);
    StoreBe32(&header[0], width);
    StoreBe32(&header[4], height);
    header[8] = (uint8_t)bitDepth;
    header[9] = (uint8_t)type;
    Chunk(png, "IHDR", header);
    if (!palette.empty()) Chunk(png, "PLTE", palette);
    if (!transparency.empty()) Chunk(png, "tRNS", transparency);
    std::vector<uint8_t> raw;
    for (const auto &row : rows) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), row.begin(), row.end());
    }
    uLongf packedSize = compressBound((uLong)raw.size());
    std::vector<uint8_t> packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), (uLong)raw.size(), 9), Z_OK);
    packed.resize(packedSize);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return png;
}

// --- Reading the bitmap back -------------------------------------------------

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream &operator<<(std::ostream &out, const Rgb &c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

struct Bitmap {
    std::vector<uint8_t> dib;
    int width() const { return (int)LoadLe32(&dib[DIB_AT_WIDTH]); }
    int height() const { return (int)LoadLe32(&dib[DIB_AT_HEIGHT]); }
    int bits() const { return LoadLe16(&dib[DIB_AT_BIT_COUNT]); }
    int tableEntries() const { return bits() == 24 ? 0 : 256; }
    Rgb Entry(int i) const {
        const uint8_t *e = &dib[DIB_HEADER_BYTES + DIB_COLOR_BYTES * i];
        return {e[2], e[1], e[0]};
    }
    // The stored byte(s) of pixel x, y (y from the top; rows stored bottom first).
    const uint8_t *At(int x, int y) const {
        size_t stride = ((size_t)width() * bits() + 31) / 32 * 4;
        size_t rows = DIB_HEADER_BYTES + (size_t)DIB_COLOR_BYTES * tableEntries();
        return &dib[rows + (size_t)(height() - 1 - y) * stride + (size_t)x * bits() / 8];
    }
    int Index(int x, int y) const { return *At(x, y); }
    Rgb Pixel(int x, int y) const {
        if (bits() == 8) return Entry(Index(x, y));
        const uint8_t *p = At(x, y);
        return {p[2], p[1], p[0]};
    }
};

Bitmap Convert(const std::vector<uint8_t> &png, const SplashOptions &options = {}) {
    return {SplashFromFile(png, "splash.png", options)};
}

// The test gradient: 39 x 26 pixels, red rising left to right, green top to
// bottom, blue falling along the diagonal; every pixel a colour of its own,
// 1,014 in all.
constexpr int kGradientWidth = 39, kGradientHeight = 26;
Rgb GradientAt(int x, int y) { return {10 + 6 * x, 5 + 9 * y, 255 - 3 * x - 2 * y}; }

std::vector<uint8_t> GradientPng() {
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < kGradientHeight; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < kGradientWidth; ++x) {
            Rgb c = GradientAt(x, y);
            row.insert(row.end(), {(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b});
        }
        rows.push_back(row);
    }
    return Png(kGradientWidth, kGradientHeight, 8, kRgb, rows);
}

// --- The default form: 24 bits, every colour kept ---------------------------

TEST(PngSplash, AGradientOfAThousandColoursKeepsEveryPixelInATrueColourBitmap) {
    Bitmap bitmap = Convert(GradientPng());
    ASSERT_EQ(bitmap.bits(), 24);
    EXPECT_EQ(bitmap.width(), 39);
    EXPECT_EQ(bitmap.height(), 26);
    EXPECT_EQ(LoadLe32(&bitmap.dib[DIB_AT_SIZE]), 40u);
    EXPECT_EQ(LoadLe32(&bitmap.dib[DIB_AT_COMPRESSION]), (uint32_t)DIB_BI_RGB);
    // 40-byte header, no table, 26 rows of 39 x 3 = 117 bytes padded to 120.
    ASSERT_EQ(bitmap.dib.size(), 40u + 26u * 120u);
    std::set<int> colours;
    for (int y = 0; y < kGradientHeight; ++y)
        for (int x = 0; x < kGradientWidth; ++x) {
            EXPECT_EQ(bitmap.Pixel(x, y), GradientAt(x, y)) << x << ", " << y;
            Rgb c = bitmap.Pixel(x, y);
            colours.insert(c.r << 16 | c.g << 8 | c.b);
        }
    EXPECT_EQ(colours.size(), 1014u);
    // The corners as the rows store them: the bottom row first, blue first.
    EXPECT_EQ(bitmap.Pixel(0, 0), (Rgb{10, 5, 255}));
    EXPECT_EQ(bitmap.Pixel(38, 25), (Rgb{238, 230, 91}));
    EXPECT_EQ(bitmap.dib[40 + 0], 255 - 50);  // x 0, y 25: blue, green, red
    EXPECT_EQ(bitmap.dib[40 + 1], 230);
    EXPECT_EQ(bitmap.dib[40 + 2], 10);
}

// --- The palette form ----------------------------------------------------------

// Peak signal-to-noise ratio of the bitmap against the gradient, in dB.
double GradientPsnr(const Bitmap &bitmap) {
    double squares = 0;
    for (int y = 0; y < kGradientHeight; ++y)
        for (int x = 0; x < kGradientWidth; ++x) {
            Rgb want = GradientAt(x, y), got = bitmap.Pixel(x, y);
            squares += std::pow(want.r - got.r, 2) + std::pow(want.g - got.g, 2) + std::pow(want.b - got.b, 2);
        }
    double mse = squares / (3.0 * kGradientWidth * kGradientHeight);
    return 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(PngSplash, ThePaletteFormKeepsTheBandsAndGivesThePictureAPaletteOfItsOwn) {
    SplashOptions options;
    options.colors = {10, 200, 30, 95, -190, 0};
    options.palette = true;
    Bitmap bitmap = Convert(GradientPng(), options);
    ASSERT_EQ(bitmap.bits(), 8);
    EXPECT_EQ(LoadLe32(&bitmap.dib[DIB_AT_COLORS_USED]), 256u);
    ASSERT_EQ(bitmap.dib.size(), 40u + 256u * 4u + 26u * 40u);
    // Entry i is band i: red 10 + 95 i / 95, green 200 - 190 i / 95, blue 30.
    for (int band = 0; band < 96; ++band) EXPECT_EQ(bitmap.Entry(band), (Rgb{10 + band, 200 - 2 * band, 30})) << band;
    EXPECT_EQ(bitmap.Entry(48), (Rgb{58, 104, 30}));

    std::set<int> used;
    for (int y = 0; y < kGradientHeight; ++y)
        for (int x = 0; x < kGradientWidth; ++x) used.insert(bitmap.Index(x, y));
    EXPECT_GT(used.size(), 120u);
    EXPECT_GT(GradientPsnr(bitmap), 33.0);  // ImageMagick's 160 colours with the same dithering: 32.1
}

TEST(PngSplash, ThePaletteFormIsTheSameOnEveryRun) {
    SplashOptions options;
    options.palette = true;
    EXPECT_EQ(Convert(GradientPng(), options).dib, Convert(GradientPng(), options).dib);
}

TEST(PngSplash, APictureOfFewColoursKeepsThemExactlyInThePaletteForm) {
    // Four colours, one of them band 0's own (pure blue with the default
    // gradient): the other three follow the bands in ascending order.
    std::vector<std::vector<uint8_t>> rows = {{255, 0, 0, 0, 0, 255}, {0, 128, 0, 250, 250, 250}};
    SplashOptions options;
    options.palette = true;
    Bitmap bitmap = Convert(Png(2, 2, 8, kRgb, rows), options);
    ASSERT_EQ(bitmap.bits(), 8);
    EXPECT_EQ(bitmap.Entry(96), (Rgb{0, 128, 0}));
    EXPECT_EQ(bitmap.Entry(97), (Rgb{250, 250, 250}));
    EXPECT_EQ(bitmap.Entry(98), (Rgb{255, 0, 0}));
    EXPECT_EQ(bitmap.Entry(99), (Rgb{0, 0, 0}));  // unused entries are black
    EXPECT_EQ(bitmap.Index(0, 0), 98);
    EXPECT_EQ(bitmap.Index(1, 0), 0);
    EXPECT_EQ(bitmap.Index(0, 1), 96);
    EXPECT_EQ(bitmap.Index(1, 1), 97);
}

// --- Transparency ------------------------------------------------------------

// Five pixels of an RGBA picture: clear white, half-clear white, opaque
// red-brown, a quarter-opaque red-brown and three-quarter green.
std::vector<uint8_t> TranslucentPng() {
    return Png(5, 1, 8, kRgba,
               {{255, 255, 255, 0, 255, 255, 255, 128, 200, 40, 10, 255, 200, 40, 10, 64, 0, 255, 0, 191}});
}

TEST(PngSplash, TransparentPartsLieOverTheGradientsColourAtTheMiddleOfTheScreen) {
    // The default gradient, blue 255 down to 0: band 48 is (0, 0, 127).
    Bitmap bitmap = Convert(TranslucentPng());
    ASSERT_EQ(bitmap.bits(), 24);
    EXPECT_EQ(bitmap.Pixel(0, 0), (Rgb{0, 0, 127}));
    EXPECT_EQ(bitmap.Pixel(1, 0), (Rgb{128, 128, 191}));
    EXPECT_EQ(bitmap.Pixel(2, 0), (Rgb{200, 40, 10}));
    EXPECT_EQ(bitmap.Pixel(3, 0), (Rgb{50, 10, 98}));
    EXPECT_EQ(bitmap.Pixel(4, 0), (Rgb{0, 191, 32}));

    // Another gradient: band 48 of (10, 200, 30) changing by (95, -190, 0).
    SplashOptions options;
    options.colors = {10, 200, 30, 95, -190, 0};
    EXPECT_EQ(Convert(TranslucentPng(), options).Pixel(0, 0), (Rgb{58, 104, 30}));
    // The palette form finds that colour in the band's own entry.
    options.palette = true;
    Bitmap palette = Convert(TranslucentPng(), options);
    EXPECT_EQ(palette.Index(0, 0), 48);

    // No gradient painted: over black.
    SplashOptions plain;
    plain.gradient = false;
    Bitmap overBlack = Convert(TranslucentPng(), plain);
    EXPECT_EQ(overBlack.Pixel(0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(overBlack.Pixel(1, 0), (Rgb{128, 128, 128}));
    EXPECT_EQ(overBlack.Pixel(3, 0), (Rgb{50, 10, 3}));
}

// --- Every form of PNG --------------------------------------------------------

struct FormCase {
    const char *name;
    std::vector<uint8_t> png;     // 3 x 1 pixels
    std::vector<Rgb> expected;    // over the default gradient's band 48, (0, 0, 127)
};

void PrintTo(const FormCase &c, std::ostream *out) { *out << c.name; }

class PngForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(PngForms, AreReadAsTheirColours) {
    Bitmap bitmap = Convert(GetParam().png);
    ASSERT_EQ(bitmap.bits(), 24);
    ASSERT_EQ(bitmap.width(), 3);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(bitmap.Pixel(x, 0), GetParam().expected[x]) << x;
}

const FormCase kForms[] = {
    {"Indexed8", Png(3, 1, 8, kIndexed, {{2, 0, 1}}, {10, 20, 30, 40, 50, 60, 70, 80, 90}),
     {{70, 80, 90}, {10, 20, 30}, {40, 50, 60}}},
    // Two bits an index: 2, 0, 1 packed from the high bits down.
    {"Indexed2", Png(3, 1, 2, kIndexed, {{0x84}}, {10, 20, 30, 40, 50, 60, 70, 80, 90}),
     {{70, 80, 90}, {10, 20, 30}, {40, 50, 60}}},
    // Entry 1 clear, entry 0 half-clear: over (0, 0, 127).
    {"IndexedWithTransparency", Png(3, 1, 8, kIndexed, {{2, 0, 1}}, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {128, 0}),
     {{70, 80, 90}, {5, 10, 78}, {0, 0, 127}}},
    {"Grey8", Png(3, 1, 8, kGrey, {{0, 77, 255}}), {{0, 0, 0}, {77, 77, 77}, {255, 255, 255}}},
    {"Grey1", Png(3, 1, 1, kGrey, {{0xA0}}), {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}}},
    {"GreyWithTransparentLevel", Png(3, 1, 8, kGrey, {{0, 77, 255}}, {}, {0, 77}),
     {{0, 0, 0}, {0, 0, 127}, {255, 255, 255}}},
    {"GreyAlpha", Png(3, 1, 8, kGreyAlpha, {{200, 255, 200, 0, 100, 128}}),
     {{200, 200, 200}, {0, 0, 127}, {50, 50, 113}}},
    // 16 bits a sample, sRGB like any picture without a gamma: n x 257 is n.
    {"Grey16", Png(3, 1, 16, kGrey, {{0x00, 0x00, 0x1E, 0x1E, 0xC8, 0xC8}}),
     {{0, 0, 0}, {30, 30, 30}, {200, 200, 200}}},
    {"Rgb16", Png(3, 1, 16, kRgb, {{0x12, 0x12, 0x80, 0x80, 0xFF, 0xFF, 0x05, 0x05, 0x00, 0x00, 0x40, 0x40,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}),
     {{18, 128, 255}, {5, 0, 64}, {255, 255, 255}}},
    {"Rgba16", Png(3, 1, 16, kRgba, {{0x64, 0x64, 0x32, 0x32, 0x0A, 0x0A, 0xFF, 0xFF,  //
                                     0x64, 0x64, 0x32, 0x32, 0x0A, 0x0A, 0x00, 0x00,  //
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}),
     {{100, 50, 10}, {0, 0, 127}, {255, 255, 255}}},
};
INSTANTIATE_TEST_SUITE_P(Cases, PngForms, ::testing::ValuesIn(kForms),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PngSplash, ADamagedPictureIsRefusedByName) {
    std::vector<uint8_t> png = GradientPng();
    png.resize(png.size() - 40);  // the compressed rows cut short
    try {
        Convert(png);
        FAIL() << "accepted";
    } catch (const InputError &e) {
        EXPECT_NE(std::string(e.what()).find("damaged PNG picture"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("splash.png"), std::string::npos) << e.what();
    }
}

}  // namespace
