// A PNG picture as the splash bitmap: by default a 24-bit bitmap that keeps
// every colour, or on request an 8-bit bitmap whose palette leaves the
// background gradient as it is on a 256-colour display.
#ifndef TRNX_TOOLS_TRNX_SPLASH_PNG_H
#define TRNX_TOOLS_TRNX_SPLASH_PNG_H

#include "package/format.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trnx {

// What the package says about the picture's surroundings and its form.
struct SplashOptions {
    // The gradient's start and change (red, green, blue), as in the header.
    std::array<int16_t, HEADER_COLORS> colors{0, 0, 255, 0, 0, -255};
    bool gradient = true;  // false: the stub paints no gradient behind the splash
    bool palette = false;  // true: an 8-bit bitmap with the gradient's bands first
};

// The packed bitmap (no file header) of the PNG picture `file`, which
// `where` names in messages:
// - any PNG (palette, grey, true colour, 1 to 16 bits, with or without
//   alpha or a transparent colour) is read as 8-bit sRGB;
// - partly transparent pixels are laid over the gradient's colour at the
//   middle of the screen (band 48, where the splash's centre lies whatever
//   the screen's height), with plain sRGB weights as image editors show
//   them; over black when the package paints no gradient;
// - by default the bitmap has 24 bits per pixel and every colour of the
//   picture;
// - with `palette`, 8 bits per pixel: entries 0 to 95 are the gradient's
//   bands (from `colors`, as the stub computes them), so that on a
//   256-colour display the splash palette leaves the gradient as it is,
//   and the picture takes the other 160 entries: its own colours when it
//   has no more, else a palette chosen from its colours with the error
//   diffused (tools/library/palette_quantiser.h).
// Throws InputError naming `where` and the reason.
std::vector<uint8_t> PngSplash(const std::vector<uint8_t> &file, const std::string &where, const SplashOptions &options);

// The colour transparent parts are laid over, 0x00RRGGBB.
uint32_t SplashBackdrop(const SplashOptions &options);

}  // namespace trnx

#endif
