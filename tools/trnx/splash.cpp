#include "tools/trnx/splash.h"

#include "display/display_math.h"
#include "tools/library/bitmap.h"
#include "package/bytes.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/input_file.h"

#include <png.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

namespace trnx {

using namespace lib;

namespace fs = std::filesystem;

namespace {

constexpr int kPaletteEntries = 256;       // an 8-bit bitmap's full table
// Picture colours beyond the gradient's bands: a cube of 6 reds, 6 greens
// and 4 blues (the eye tells blues apart least), 144 entries, when the
// picture has more distinct colours than the 160 free entries.
constexpr int kCubeRed = 6, kCubeGreen = 6, kCubeBlue = 4;
static_assert(GRADIENT_BANDS + kCubeRed * kCubeGreen * kCubeBlue <= kPaletteEntries, "the cube fits the table");
// Sides beyond this make bitmaps no screen shows and no stub draws.
constexpr uint32_t kMaxSide = 32767;
// Pixels beyond this (a 4096 x 4096 picture) are no splash but a mistake,
// and would take gigabytes to convert.
constexpr uint64_t kMaxPixels = 4096ull * 4096ull;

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

struct Rgb {
    uint8_t r, g, b;
    bool operator<(const Rgb &o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
};

std::vector<uint8_t> PngToDib(const std::vector<uint8_t> &file, const fs::path &path,
                              const std::array<int16_t, HEADER_COLORS> &colors) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        throw InputError(std::string("not a PNG picture the reader understands (") + image.message + ")", path.string());
    if (image.width > kMaxSide || image.height > kMaxSide || (uint64_t)image.width * image.height > kMaxPixels) {
        png_image_free(&image);
        throw InputError("splash picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                             " pixels; a splash has at most 32767 a side and 4096 x 4096 in all",
                         path.string());
    }
    // Transparent parts are laid over black, the colour behind a splash
    // that the stub has not painted yet.
    image.format = PNG_FORMAT_RGB;
    png_color black{0, 0, 0};
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, &black, rgb.data(), 0, nullptr))
        throw InputError(std::string("damaged PNG picture (") + image.message + ")", path.string());
    const uint32_t width = image.width, height = image.height;

    // The table: the gradient's bands first, then the picture's colours.
    std::vector<Rgb> table;
    for (int band = 0; band < GRADIENT_BANDS; ++band)
        table.push_back({BandLevel(colors[0], colors[3], band), BandLevel(colors[1], colors[4], band),
                         BandLevel(colors[2], colors[5], band)});
    std::map<Rgb, uint8_t> index;
    for (size_t i = 0; i < rgb.size() && index.size() <= (size_t)(kPaletteEntries - GRADIENT_BANDS); i += 3)
        index.emplace(Rgb{rgb[i], rgb[i + 1], rgb[i + 2]}, 0);
    if (index.size() <= (size_t)(kPaletteEntries - GRADIENT_BANDS)) {
        for (auto &[colour, entry] : index) {  // in colour order: the same table every time
            entry = (uint8_t)table.size();
            table.push_back(colour);
        }
    } else {
        index.clear();
        auto level = [](int step, int steps) { return (uint8_t)(step * 255 / (steps - 1)); };
        for (int r = 0; r < kCubeRed; ++r)
            for (int g = 0; g < kCubeGreen; ++g)
                for (int b = 0; b < kCubeBlue; ++b)
                    table.push_back({level(r, kCubeRed), level(g, kCubeGreen), level(b, kCubeBlue)});
    }
    auto nearest = [&](Rgb c) -> uint8_t {
        auto found = index.find(c);
        if (found != index.end()) return found->second;
        int best = 0;
        long bestDistance = -1;
        for (size_t i = 0; i < table.size(); ++i) {
            long dr = c.r - table[i].r, dg = c.g - table[i].g, db = c.b - table[i].b;
            long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (bestDistance < 0 || distance < bestDistance) bestDistance = distance, best = (int)i;
        }
        index.emplace(c, (uint8_t)best);
        return (uint8_t)best;
    };

    const size_t stride = DibRowBytes(width, 8);
    std::vector<uint8_t> rows(stride * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t *row = &rows[(size_t)(height - 1 - y) * stride];  // rows bottom first
        const uint8_t *in = &rgb[(size_t)y * width * 3];
        for (uint32_t x = 0; x < width; ++x) row[x] = nearest({in[3 * x], in[3 * x + 1], in[3 * x + 2]});
    }
    std::vector<uint32_t> colours(kPaletteEntries, 0);  // every entry in use, the unused ones black
    for (size_t i = 0; i < table.size(); ++i)
        colours[i] = (uint32_t)table[i].r << 16 | (uint32_t)table[i].g << 8 | table[i].b;
    DibFormat format;
    format.width = (int32_t)width;
    format.height = (int32_t)height;
    format.bitCount = 8;
    format.imageSize = (uint32_t)rows.size();
    format.colorsUsed = kPaletteEntries;
    return PackedDib(format, colours, rows);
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

std::vector<uint8_t> LoadSplash(const fs::path &path, const std::array<int16_t, HEADER_COLORS> &colors) {
    return SplashFromFile(ReadFile(path), path, colors);
}

std::vector<uint8_t> SplashFromFile(const std::vector<uint8_t> &file, const fs::path &path,
                                    const std::array<int16_t, HEADER_COLORS> &colors) {
    std::vector<uint8_t> dib;
    if (HasExtension(path, ".png") || (file.size() >= 8 && png_sig_cmp(file.data(), 0, 8) == 0)) {
        dib = PngToDib(file, path, colors);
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
