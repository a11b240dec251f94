#include "tools/trnx/splash.h"

#include "display/display_math.h"
#include "tools/library/bitmap.h"
#include "tools/trnx/splash_png.h"
#include "package/bytes.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/input_file.h"

#include <png.h>

#include <algorithm>
#include <string>

namespace trnx {

using namespace lib;

namespace fs = std::filesystem;

namespace {

// The stub takes a splash bitmap of at most 2 GiB - 1 bytes (its size
// table holds signed 32-bit sizes); a bitmap file adds its file header.
// A PNG picture is held to the same bound.
constexpr InputLimit kSplashFileLimit = {BMP_FILE_HEADER_BYTES + 0x7FFFFFFFull,
                                         "a splash file is at most 2 GiB + 13 bytes (2147483661): a bitmap of at "
                                         "most 2 GiB - 1 bytes, the most the stub takes, and its 14-byte file header"};

bool HasExtension(const fs::path &path, const char *ext) {
    std::string e = path.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return e == ext;
}

// The splash file's bytes.  Throws InputError for a folder, for anything
// but a regular file, for a file beyond kSplashFileLimit and for one that
// cannot be read.
std::vector<uint8_t> ReadFile(const fs::path &path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw InputError("a folder, not a splash file", path.string());
    return ReadInputFile(path, "the splash", kSplashFileLimit);
}

}  // namespace

void CheckSplashDib(const std::vector<uint8_t> &dib, const std::string &where) {
    if (dib.size() < DIB_HEADER_BYTES) throw InputError("splash bitmap shorter than its 40-byte header", where);
    if (dib.size() > 0x7FFFFFFF) throw InputError("splash bitmap larger than 2 GiB", where);
    SplashDib s{};
    ReadSplashDib(dib.data(), (LONG)dib.size(), &s);
    if (s.headerSize < DIB_HEADER_BYTES)
        throw InputError("splash bitmap header of " + std::to_string(s.headerSize) +
                             " bytes; the stub reads a header of 40 bytes or more",
                         where);
    if (s.compression != DIB_BI_RGB)
        throw InputError("compressed splash bitmap (compression " + std::to_string(s.compression) +
                             "); the stub draws only uncompressed rows",
                         where);
    if (s.bitCount != 1 && s.bitCount != 4 && s.bitCount != 8 && s.bitCount != 24)
        throw InputError("splash bitmap of " + std::to_string(s.bitCount) +
                             " bits per pixel; the stub draws 1, 4, 8 or 24",
                         where);
    if (!s.drawable)
        throw InputError("splash bitmap whose colour table or pixel rows run past its end, or whose sides "
                         "exceed 32767 pixels",
                         where);
}

std::vector<uint8_t> LoadSplash(const fs::path &path, const SplashOptions &options) {
    return SplashFromFile(ReadFile(path), path, options);
}

std::vector<uint8_t> SplashFromFile(const std::vector<uint8_t> &file, const fs::path &path,
                                    const SplashOptions &options) {
    std::vector<uint8_t> dib;
    if (HasExtension(path, ".png") || (file.size() >= 8 && png_sig_cmp(file.data(), 0, 8) == 0)) {
        dib = PngSplash(file, path.string(), options);
    } else {
        dib = DibOfBitmapFile(file);
        if (dib.size() == file.size())
            throw InputError("not a bitmap file (no \"BM\" file header) nor a PNG picture", path.string());
        CheckSplashDib(dib, path.string());
        // The package holds the bitmap without its file header, and the
        // stub finds the rows right after the colour table; a file whose
        // rows lie elsewhere would be drawn shifted.
        SplashDib s{};
        ReadSplashDib(dib.data(), (LONG)dib.size(), &s);
        uint32_t bitsAt = LoadLe32(&file[BMP_AT_BITS_OFFSET]);
        if (bitsAt != BMP_FILE_HEADER_BYTES + s.bitsOffset)
            throw InputError("splash bitmap whose pixel rows do not follow its colour table (rows at byte " +
                                 std::to_string(bitsAt) + ", table ends at byte " +
                                 std::to_string(BMP_FILE_HEADER_BYTES + s.bitsOffset) + ")",
                             path.string());
    }
    CheckSplashDib(dib, path.string());
    return dib;
}

}  // namespace trnx
