#include "tools/trnx/preview_picture.h"

#include "display/display_math.h"
#include "package/bytes.h"
#include "package/dib.h"
#include "tools/trnx/stand_in_font.h"

#include <algorithm>

namespace trnx {

namespace {

// The stub's splash layout (display/window_proc.cpp): the title's line
// begins at 8, 6; the text keeps 8 pixels from the left and right edges,
// in the lower half; both white.
constexpr int kTitleX = 8;
constexpr int kTitleY = 6;
constexpr int kTextMargin = 8;
constexpr uint32_t kTextColor = 0xFFFFFF;

// A pixel of the picture, left alone outside it or outside `clip`.
void Plot(PreviewPicture &picture, const PreviewBox &clip, int x, int y, uint32_t color) {
    if (x < clip.left || y < clip.top || x >= clip.left + clip.width || y >= clip.top + clip.height) return;
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
    picture.pixels[(size_t)y * (size_t)picture.width + (size_t)x] = color;
}

// 0x00RRGGBB of a COLORREF (0x00BBGGRR).
uint32_t FromColorref(DWORD c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// Entry `i` of the colour table at `at` of `dib`, 0x00RRGGBB.
uint32_t TableColor(const std::vector<uint8_t> &dib, size_t at, size_t i) {
    const uint8_t *quad = &dib[at + i * DIB_COLOR_BYTES];
    return (uint32_t)quad[2] << 16 | (uint32_t)quad[1] << 8 | quad[0];
}

// The background: 96 bands over the client area `client`, laid out on its
// height and each filled across its width, as far as the picture goes.  A
// band whose brush names a splash palette entry shows that entry, as a
// true colour screen resolves it; the entries the splash's buffer does not
// reach are black (windows.cpp, CreateSplashPalette).
void DrawGradient(PreviewPicture &picture, const PreviewScene &scene, const SplashDib *dib, const PreviewBox &client) {
    LONG paletteEntries = dib ? (LONG)dib->paletteEntries : 0;
    const int left = std::max(client.left, 0), right = std::min(client.left + client.width, picture.width);
    for (LONG band = 0; band < GRADIENT_BANDS; band++) {
        LONG top = BandTop(band, client.height), bottom = BandTop(band + 1, client.height);
        DWORD brush = BandColor(scene.colors.data(), band, paletteEntries);
        uint32_t color;
        if (brush & BAND_PALETTE_INDEX_FLAG) {
            UINT entry = brush & 0xFFFF;
            color = entry < dib->paletteEntriesHeld ? TableColor(scene.splash, DIB_HEADER_BYTES, entry) : 0;
        } else {
            color = FromColorref(brush);
        }
        for (LONG y = client.top + top; y < client.top + bottom; y++)
            if (y >= 0 && y < picture.height && left < right)
                std::fill_n(picture.pixels.begin() + (ptrdiff_t)y * picture.width + left, right - left, color);
    }
}

// The colour of pixel x, y (y counted from the top) of a drawable bitmap.
uint32_t DibPixel(const std::vector<uint8_t> &bytes, const SplashDib &dib, LONG x, LONG y) {
    size_t row = (size_t)(dib.height > 0 ? dib.rows - 1 - y : y);
    size_t rowBytes = ((size_t)dib.width * dib.bitCount + 31) / 32 * 4;
    const uint8_t *line = &bytes[dib.bitsOffset + row * rowBytes];
    size_t tableEntries = dib.colorsUsed != 0 ? dib.colorsUsed : (size_t)1 << dib.bitCount;
    switch (dib.bitCount) {
    case 1:
    case 4:
    case 8: {
        size_t bit = (size_t)x * dib.bitCount;
        unsigned index = (line[bit / 8] >> (8 - dib.bitCount - bit % 8)) & ((1u << dib.bitCount) - 1);
        // The table follows the header, whatever its length.
        return index < tableEntries ? TableColor(bytes, dib.headerSize, index) : 0;
    }
    case 16: {
        // 5 bits each of red, green and blue, widened as the display does.
        unsigned v = LoadLe16(line + 2 * x);
        auto widen = [](unsigned c) { return (c << 3 | c >> 2) & 0xFF; };
        return widen(v >> 10 & 31) << 16 | widen(v >> 5 & 31) << 8 | widen(v & 31);
    }
    case 24:
        return (uint32_t)line[3 * x + 2] << 16 | (uint32_t)line[3 * x + 1] << 8 | line[3 * x];
    default:  // 32
        return (uint32_t)line[4 * x + 2] << 16 | (uint32_t)line[4 * x + 1] << 8 | line[4 * x];
    }
}

// One line of text in the stand-in font at `x`, `y` (its cell's top left),
// glyphs `scale` times their size.
void DrawLine(PreviewPicture &picture, const PreviewBox &clip, int x, int y, const std::string &line, int scale) {
    for (unsigned char c : line) {
        const uint8_t *glyph = StandInGlyph(c);
        for (int column = 0; column < kGlyphWidth; column++)
            for (int row = 0; row < kGlyphHeight; row++)
                if (glyph[column] >> row & 1)
                    for (int dy = 0; dy < scale; dy++)
                        for (int dx = 0; dx < scale; dx++)
                            Plot(picture, clip, x + column * scale + dx, y + row * scale + dy, kTextColor);
        x += kCellWidth * scale;
    }
}

// The text's lines as word-breaking draws them in a box `width` wide:
// words joined by single spaces while they fit, a line break where the
// text has one; a word wider than the box stands alone on its line.
std::vector<std::string> WrapLines(const std::string &text, int width, int cell) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        std::string line;
        size_t at = 0;
        bool any = false;
        while (at < paragraph.size()) {
            size_t wordEnd = paragraph.find(' ', at);
            if (wordEnd == std::string::npos) wordEnd = paragraph.size();
            std::string word = paragraph.substr(at, wordEnd - at);
            at = wordEnd + 1;
            if (word.empty()) continue;
            std::string joined = line.empty() ? word : line + " " + word;
            if (!line.empty() && (int)joined.size() * cell > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = joined;
            }
            any = true;
        }
        if (any || !paragraph.empty() || end < text.size()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

PreviewPicture DrawPreview(const PreviewScene &scene, int width, int height, const PreviewFrame &frame,
                           const std::optional<PreviewBox> &shown) {
    PreviewPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign((size_t)width * (size_t)height, kPreviewDesktop);
    picture.notes.push_back("texts in a stand-in 5x7 font; Windows draws them in the package's font");

    // The background window as PlaceBackground sizes it, and its client
    // area within the frame.
    int windowRows = height;
    if ((scene.flags[0] & HF0_PLACEMENT_MASK) == PLACEMENT_TOP_THREE_QUARTERS) windowRows = TopThreeQuarters(height);
    picture.background = {0, 0, width, windowRows};
    const int clientLeft = std::min(std::max(frame.left, 0), width);
    const int clientTop = std::min(std::max(frame.top, 0), windowRows);
    picture.client = {clientLeft, clientTop, std::max(0, width - clientLeft - std::max(frame.right, 0)),
                      std::max(0, windowRows - clientTop - std::max(frame.bottom, 0))};
    const PreviewBox &client = picture.client;
    picture.gradient = shown ? *shown : client;
    for (int y = 0; y < windowRows; y++)
        for (int x = 0; x < width; x++)
            if (x < client.left || y < client.top || x >= client.left + client.width || y >= client.top + client.height)
                picture.pixels[(size_t)y * (size_t)width + (size_t)x] = kPreviewFrameColor;
    if (client.width != width || client.height != windowRows)
        picture.notes.push_back("the background's frame is drawn plain grey: the system draws its own");
    else if (scene.flags[0] & HF0_FRAMED)
        picture.notes.push_back("the background's frame and caption are not drawn: its client area is taken as "
                                "the screen (--frame gives their sizes)");

    SplashDib dib{};
    bool splash = !scene.splash.empty() &&
                  ReadSplashDib(scene.splash.data(), (LONG)scene.splash.size(), &dib);
    if (scene.flags[1] & HF1_NO_GRADIENT) {
        picture.notes.push_back("no gradient: the background paints nothing, drawn as the desktop");
    } else {
        DrawGradient(picture, scene, splash ? &dib : nullptr, picture.gradient);
    }
    if (scene.flags[3] & HF3_SHOW_BACKGROUND) {
        picture.notes.push_back("the background is shown first, without the splash");
        return picture;
    }
    if (!splash) {
        picture.notes.push_back("no splash");
        return picture;
    }

    // The splash window centred by the client area's size, but placed in
    // screen coordinates, as CreateSplashWindow does: a frame moves it
    // up and left of the client area's centre by half the frame.
    const int left = CentreOffset(client.width, dib.width), top = CentreOffset(client.height, dib.rows);
    const PreviewBox window{left, top, (int)dib.width, (int)dib.rows};
    picture.splash = window;
    if (dib.drawable) {
        for (LONG y = 0; y < dib.rows; y++) {
            if (top + y < 0 || top + y >= height) continue;
            for (LONG x = 0; x < dib.width; x++)
                if (left + x >= 0 && left + x < width)
                    Plot(picture, window, left + (int)x, top + (int)y, DibPixel(scene.splash, dib, x, y));
        }
    } else {
        picture.notes.push_back("the splash bitmap cannot be drawn: its window shows only the texts");
        for (int y = 0; y < window.height; y++)
            for (int x = 0; x < window.width; x++) Plot(picture, window, left + x, top + y, 0);
    }

    // The texts, in the stub's places; the stand-in's glyphs are scaled to
    // come near the real font's height.
    const int fontHeight = std::abs((int)SplashFontHeight(scene.pointSize, kPreviewDpi));
    const int scale = std::max(1, fontHeight / kCellHeight);
    const int cell = kCellWidth * scale;
    DrawLine(picture, window, left + kTitleX, top + kTitleY, scene.title, scale);
    // The title's line as the real font may fill it: a line of twice the
    // font's height, to the splash's right edge.
    picture.textBoxes.push_back(
        {left + kTitleX, top + kTitleY, std::max(0, window.width - kTitleX), std::min(2 * fontHeight, window.height)});

    const PreviewBox box{left + kTextMargin, top + (int)dib.rows / 2, (int)dib.width - 2 * kTextMargin,
                         (int)dib.rows - (int)dib.rows / 2};
    picture.textBoxes.push_back(box);
    int y = box.top;
    PreviewBox clip = box;  // DrawText clips to its box
    for (const std::string &line : WrapLines(scene.text, box.width, cell)) {
        int lineWidth = (int)line.size() * cell - scale;  // no space after the last glyph
        DrawLine(picture, clip, box.left + (box.width - lineWidth) / 2, y, line, scale);
        y += kCellHeight * scale;
    }
    for (PreviewBox &b : picture.textBoxes) {
        // Within the picture.
        int right = std::min(b.left + b.width, width), bottom = std::min(b.top + b.height, height);
        b.left = std::max(b.left, 0);
        b.top = std::max(b.top, 0);
        b.width = std::max(0, right - b.left);
        b.height = std::max(0, bottom - b.top);
    }
    return picture;
}

}  // namespace trnx
