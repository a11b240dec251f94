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

struct PreviewPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top first
    std::vector<PreviewBox> textBoxes;  // where the real font may draw: the title's line, the text's box
    std::vector<std::string> notes;     // what the picture leaves out or assumes, for the user

    uint32_t At(int x, int y) const { return pixels[(size_t)y * (size_t)width + (size_t)x]; }
};

// The colour the screen shows where no window of the stub is: the desktop.
constexpr uint32_t kPreviewDesktop = 0x808080;

// The screen the Win32 tests run at, and the preview's default.
constexpr int kPreviewDefaultWidth = 1024;
constexpr int kPreviewDefaultHeight = 768;

// The pixels per inch the font height is worked out at: Windows' and
// Wine's default.
constexpr int kPreviewDpi = 96;

// Draws `scene` on a screen of `width` x `height` pixels (1..32767 each).
// The background's client area is taken as the screen (a top three
// quarters placement as its top three quarters): a frame and a caption,
// when the package asks for them, are Windows' own and not drawn.  Under
// the background-first flag the stub makes no splash, and none is drawn.
PreviewPicture DrawPreview(const PreviewScene &scene, int width, int height);

}  // namespace trnx

#endif
