// The splash of a package: a bitmap file checked for what the stub can
// draw, or a PNG picture turned into such a bitmap (splash_png.h).
#ifndef TRNX_TOOLS_TRNX_SPLASH_H
#define TRNX_TOOLS_TRNX_SPLASH_H

#include "package/format.h"
#include "tools/trnx/splash_png.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace trnx {

// The packed bitmap (no file header) that the splash item holds, from the
// file at `path`:
// - a .bmp file is taken as it is, once checked: uncompressed, 1, 4, 8 or
//   24 bits per pixel, a header of 40 bytes or more, the pixel rows right
//   after the colour table and within the file;
// - a .png file is converted as `options` say (tools/trnx/splash_png.h):
//   24 bits per pixel, or 8 with the gradient's bands first in its palette.
// Throws InputError naming the file and the reason.
std::vector<uint8_t> LoadSplash(const std::filesystem::path &path, const SplashOptions &options);

// The same for the bytes of such a file; `path` names it and its extension
// tells a PNG picture from a bitmap.
std::vector<uint8_t> SplashFromFile(const std::vector<uint8_t> &file, const std::filesystem::path &path,
                                    const SplashOptions &options);

// Checks a packed bitmap as above; throws InputError naming `where`.
void CheckSplashDib(const std::vector<uint8_t> &dib, const std::string &where);

}  // namespace trnx

#endif
