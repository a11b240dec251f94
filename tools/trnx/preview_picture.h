// The picture `trnx preview` draws: what a package's stub puts on a screen
// of a given size before the engine runs, the background's gradient with
// the splash over its centre, and the splash's title and text.  The
// arithmetic is the stub's own (display/display_math.h, the same source):
// the band rows and colours, the splash's place, the font height.  The
// texts are drawn in a stand-in font (stand_in_font.h), and the rectangles
// they may take in the real font are handed back, so that a comparison with
// the real screen can leave them out.
#ifndef TRNX_TOOLS_TRNX_PREVIEW_PICTURE_H
#define TRNX_TOOLS_TRNX_PREVIEW_PICTURE_H

#include "package/format.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trnx {

// What the stub's windows are drawn from: the header's values and the
// splash item.
struct PreviewScene {
    std::array<uint8_t, HEADER_FLAG_BYTES> flags{};
    std::array<int16_t, HEADER_COLORS> colors{};  // start r, g, b; change r, g, b
    uint8_t pointSize = 8;
    std::string title, text;    // single-byte, as the stub draws them
    std::vector<uint8_t> splash;  // the packed bitmap; empty: none
};

// A rectangle of the picture, in pixels.
struct PreviewBox {
    int left = 0, top = 0, width = 0, height = 0;
};

// What the system's frame (and caption, for a framed background) takes
// from each side of the background window, in pixels.  The stub reads its
// client size after placing the window, so the frame moves the gradient in
// and, since the splash is centred by the client's size but placed in
// screen coordinates, moves the splash too.  Wine draws 3 on every side of
// the caption-less background and 4, 30, 4, 4 around the framed one.
struct PreviewFrame {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct PreviewPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top first
    std::vector<PreviewBox> textBoxes;  // where the real font may draw: the title's line, the text's box
    PreviewBox background;  // the background window, its frame included
    PreviewBox client;      // its client area as placed, by whose size the splash is centred
    PreviewBox gradient;    // the client area the gradient is painted in, laid out on its height
                            // (it may reach past the screen's edges)
    PreviewBox splash;      // the splash window; empty when none is made
    std::vector<std::string> notes;     // what the picture leaves out or assumes, for the user

    uint32_t At(int x, int y) const { return pixels[(size_t)y * (size_t)width + (size_t)x]; }
};

// The colour the screen shows where no window of the stub is: the desktop.
constexpr uint32_t kPreviewDesktop = 0x808080;

// The colour the background's frame is drawn in: the system draws its own,
// which the picture does not imitate.
constexpr uint32_t kPreviewFrameColor = 0xC0C0C0;

// The screen the Win32 tests run at, and the preview's default.
constexpr int kPreviewDefaultWidth = 1024;
constexpr int kPreviewDefaultHeight = 768;

// The pixels per inch the font height is worked out at: Windows' and
// Wine's default.
constexpr int kPreviewDpi = 96;

// Draws `scene` on a screen of `width` x `height` pixels (1..32767 each).
// The background window covers the screen (a top three quarters placement
// its top three quarters); `frame` is taken from its sides and drawn in
// kPreviewFrameColor, the rest is its client area, by whose size the stub
// centres the splash.  The gradient is painted in `shown`, the client area
// the background has once the engine shows it (maximised, it may differ
// from the placed one), or when not given in the placed client area.  A
// frame that leaves no client area leaves no gradient either.  Under the
// background-first flag the stub makes no splash, and none is drawn.
PreviewPicture DrawPreview(const PreviewScene &scene, int width, int height, const PreviewFrame &frame = {},
                           const std::optional<PreviewBox> &shown = std::nullopt);

}  // namespace trnx

#endif
