// The preview's picture, pixel by pixel, against values worked out by
// hand from the stub's arithmetic: band rows (band x height) / 96, band
// levels start + (change x band) / 95 truncated, the splash centred by
// (extent - size) / 2, a palette's entries colouring the first bands.
#include "tools/library/bitmap.h"
#include "tools/trnx/preview_picture.h"

#include <gtest/gtest.h>

namespace {

using trnx::DrawPreview;
using trnx::PreviewPicture;
using trnx::PreviewScene;

// A scene over blue to black, with a 24-bit splash of `width` x `height`
// whose pixel x, y (from the top) is 0x00RRGGBB `colorOf(x, y)`.
PreviewScene Scene(int width, int height, uint32_t (*colorOf)(int, int)) {
    PreviewScene scene;
    scene.colors = {0, 0, 255, 0, 0, -255};
    trnx::lib::DibFormat format;
    format.width = width;
    format.height = height;  // bottom row first
    format.bitCount = 24;
    size_t rowBytes = trnx::lib::DibRowBytes((uint32_t)width, 24);
    std::vector<uint8_t> rows(rowBytes * (size_t)height, 0);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint32_t c = colorOf(x, y);
            uint8_t *p = &rows[rowBytes * (size_t)(height - 1 - y) + 3 * (size_t)x];
            p[0] = (uint8_t)c;
            p[1] = (uint8_t)(c >> 8);
            p[2] = (uint8_t)(c >> 16);
        }
    scene.splash = trnx::lib::PackedDib(format, {}, rows);
    return scene;
}

uint32_t Red(int, int) { return 0xFF0000; }
uint32_t Corners(int x, int y) { return x == 0 && y == 0 ? 0x112233 : x == 3 && y == 1 ? 0x445566 : 0x00FF00; }

struct Probe {
    int x, y;
    uint32_t color;
};

void ExpectPixels(const PreviewPicture &picture, const std::vector<Probe> &probes) {
    for (const Probe &p : probes)
        EXPECT_EQ(picture.At(p.x, p.y), p.color) << "at " << p.x << "," << p.y;
}

TEST(PreviewPicture, GradientBandsAndACentredSplash) {
    // 96 x 40: band b covers rows b x 40 / 96; the splash, 4 x 2, at
    // (96 - 4) / 2 = 46, (40 - 2) / 2 = 19.
    PreviewPicture picture = DrawPreview(Scene(4, 2, Corners), 96, 40);
    ASSERT_EQ(picture.width, 96);
    ASSERT_EQ(picture.height, 40);
    ExpectPixels(picture, {
                              {0, 0, 0x0000FA},    // bands 0 and 1 have no rows; band 2: 255 - 510 / 95
                              {95, 0, 0x0000FA},
                              {0, 19, 0x000081},   // band 47 (47 x 40 / 96 = 19): 255 - 11985 / 95 = 129
                              {0, 20, 0x000079},   // band 50 (2000 / 96 = 20): 255 - 12750 / 95 = 121
                              {0, 39, 0x000000},   // band 95: 255 - 255 = 0
                              {46, 19, 0x112233},  // the splash's top left pixel
                              {49, 20, 0x445566},  // its bottom right
                              {47, 19, 0x00FF00},
                              {45, 19, 0x000081},  // left of it, the band again
                              {50, 20, 0x000079},
                          });
}

TEST(PreviewPicture, TopThreeQuartersLeavesTheDesktopBelow) {
    PreviewScene scene = Scene(4, 2, Red);
    scene.flags[0] = PLACEMENT_TOP_THREE_QUARTERS;
    // The client area is 96 x 30: band 95 starts at row 95 x 30 / 96 = 29;
    // the splash stands at (30 - 2) / 2 = 14.
    PreviewPicture picture = DrawPreview(scene, 96, 40);
    ExpectPixels(picture, {
                              {0, 29, 0x000000},
                              {0, 30, trnx::kPreviewDesktop},
                              {95, 39, trnx::kPreviewDesktop},
                              {46, 14, 0xFF0000},
                              {46, 13, 0x000089},  // band 44 (1320 / 96 = 13): 255 - 11220 / 95 = 137
                          });
}

TEST(PreviewPicture, BackgroundFirstShowsNoSplash) {
    PreviewScene scene = Scene(4, 2, Red);
    scene.flags[3] = HF3_SHOW_BACKGROUND;
    PreviewPicture picture = DrawPreview(scene, 96, 40);
    EXPECT_EQ(picture.At(46, 19), 0x000081u);  // band 47, as without the flag
    EXPECT_TRUE(picture.textBoxes.empty());
}

TEST(PreviewPicture, APaletteColoursTheFirstBandsByNumber) {
    // A 2-colour splash: bands 0 and 1 take its entries, band 2 on keep
    // the gradient.  96 rows: one row a band.
    PreviewScene scene;
    scene.colors = {0, 0, 255, 0, 0, -255};
    trnx::lib::DibFormat format;
    format.width = 8;
    format.height = 1;
    format.bitCount = 1;
    format.colorsUsed = 2;
    scene.splash = trnx::lib::PackedDib(format, {0xAA0000, 0x00BB00}, {0xF0, 0, 0, 0});
    PreviewPicture picture = DrawPreview(scene, 96, 96);
    ExpectPixels(picture, {
                              {0, 0, 0xAA0000},
                              {0, 1, 0x00BB00},
                              {0, 2, 0x0000FA},  // 255 - 510 / 95 = 255 - 5
                              {44, 47, 0x00BB00},  // the splash: 4 set bits, then 4 clear
                              {47, 47, 0x00BB00},
                              {48, 47, 0xAA0000},
                          });
}

TEST(PreviewPicture, TextsInTheirPlacesAndTheirAreasReported) {
    PreviewScene scene = Scene(200, 100, [](int, int) -> uint32_t { return 0; });
    scene.title = "T";
    scene.text = "I";
    scene.pointSize = 8;  // 11 pixels at 96 per inch: the stand-in at its own size
    PreviewPicture picture = DrawPreview(scene, 400, 300);
    // The splash at (400 - 200) / 2 = 100, (300 - 100) / 2 = 100.  The
    // title's T: its bar across the top at 108..112, 106; its stem at 110.
    ExpectPixels(picture, {
                              {108, 106, 0xFFFFFF},
                              {112, 106, 0xFFFFFF},
                              {110, 112, 0xFFFFFF},
                              {109, 112, 0x000000},
                              // The text's I, centred in 108..292 from row 150:
                              // 184 wide less 5 gives 89, so x 197..201; its
                              // stem at 199.
                              {199, 153, 0xFFFFFF},
                              {198, 153, 0x000000},
                          });
    ASSERT_EQ(picture.textBoxes.size(), 2u);
    EXPECT_EQ(picture.textBoxes[0].left, 108);
    EXPECT_EQ(picture.textBoxes[0].top, 106);
    EXPECT_EQ(picture.textBoxes[0].width, 192);
    EXPECT_EQ(picture.textBoxes[0].height, 22);
    EXPECT_EQ(picture.textBoxes[1].left, 108);
    EXPECT_EQ(picture.textBoxes[1].top, 150);
    EXPECT_EQ(picture.textBoxes[1].width, 184);
    EXPECT_EQ(picture.textBoxes[1].height, 50);
}

TEST(PreviewPicture, AFrameMovesTheGradientInAndTheSplashWithTheClientSize) {
    // 96 x 60 with a frame of 3, 10, 5, 2: the client area is 88 x 48 at
    // 3, 10.  Band i starts at client row i x 48 / 96, so band 0 has no
    // rows and client row r is band 2r + 1.  The splash, 4 x 2, is centred
    // by the client's size but placed on the screen, as the stub places it:
    // at (88 - 4) / 2 = 42, (48 - 2) / 2 = 23, not at 45, 33.
    PreviewPicture picture = DrawPreview(Scene(4, 2, Corners), 96, 60, {3, 10, 5, 2});
    ExpectPixels(picture, {
                              {2, 10, trnx::kPreviewFrameColor},
                              {3, 9, trnx::kPreviewFrameColor},
                              {91, 57, trnx::kPreviewFrameColor},
                              {90, 58, trnx::kPreviewFrameColor},
                              {3, 10, 0x0000FD},   // band 1: 255 - 255 / 95
                              {90, 10, 0x0000FD},
                              {3, 11, 0x0000F7},   // band 3: 255 - 765 / 95
                              {3, 57, 0x000000},   // band 95
                              {42, 23, 0x112233},  // the splash's top left pixel
                              {45, 24, 0x445566},  // its bottom right
                              {46, 23, 0x0000B7},  // client row 13, band 27: 255 - 6885 / 95
                          });
    EXPECT_EQ(picture.client.left, 3);
    EXPECT_EQ(picture.client.top, 10);
    EXPECT_EQ(picture.client.width, 88);
    EXPECT_EQ(picture.client.height, 48);
    EXPECT_EQ(picture.splash.left, 42);
    EXPECT_EQ(picture.splash.top, 23);
}

TEST(PreviewPicture, TheShownClientAreaTakesTheGradientNotTheSplash) {
    // As above, but shown (maximised) with a client area of 96 x 50 at
    // 3, 10: the gradient is laid out on 50 rows and painted up to the
    // screen's right edge and past its bottom; the splash keeps the place
    // the placed client area (88 x 48) gave it.
    PreviewPicture picture = DrawPreview(Scene(4, 2, Corners), 96, 60, {3, 10, 5, 2}, trnx::PreviewBox{3, 10, 96, 50});
    ExpectPixels(picture, {
                              {2, 30, trnx::kPreviewFrameColor},
                              {95, 10, 0x0000FD},  // band 1 (50 / 96 rows a band: band 0 has none)
                              {95, 59, 0x000000},  // client row 49: band 95 (4750 / 96 = 49)
                              {42, 23, 0x112233},
                              {46, 23, 0x0000BA},  // client row 13, band 26 (band 25 has no rows): 255 - 6630 / 95
                          });
    EXPECT_EQ(picture.gradient.left, 3);
    EXPECT_EQ(picture.gradient.width, 96);
    EXPECT_EQ(picture.gradient.height, 50);
    EXPECT_EQ(picture.client.width, 88);
}

}  // namespace
