// trnx preview: draws, as a PNG picture, what a package shows first: the
// gradient at a screen size, the splash where the stub places it and its
// title and text (in a stand-in font).  From a package, or from a
// description before anything is built.  The drawing is preview_picture's.
#include "tools/library/package_reader.h"
#include "tools/trnx/atomic_file.h"
#include "tools/trnx/commands.h"
#include "tools/trnx/description.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/preview_picture.h"
#include "tools/trnx/splash.h"
#include "tools/trnx/splash_sink.h"

#include <CLI/CLI.hpp>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace trnx {

namespace {

namespace fs = std::filesystem;
using lib::ItemOutcome;
using lib::ItemSink;
using lib::PackageItem;
using lib::PackageReader;

// The sides a screen may have: what a window's size holds.
constexpr int kLargestSide = 32767;

struct PreviewOptions {
    std::string input;                 // a package, or a description (.toml)
    std::string output;                // the PNG picture
    std::string screen = "1024x768";   // WxH
};

// "WxH" as two sides of 1..32767; throws InputError naming --screen.
std::pair<int, int> ParseScreen(const std::string &text) {
    size_t x = text.find('x');
    auto side = [&](const std::string &digits) {
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        int value = std::stoi(digits);
        return value >= 1 && value <= kLargestSide ? value : -1;
    };
    int width = x == std::string::npos ? -1 : side(text.substr(0, x));
    int height = x == std::string::npos ? -1 : side(text.substr(x + 1));
    if (width < 0 || height < 0)
        throw InputError("--screen takes WIDTHxHEIGHT, each 1 to 32767 pixels (e.g. 1024x768)", text);
    return {width, height};
}

// The scene of a description: its header values, its splash as the
// builder converts it.
PreviewScene SceneOfDescription(const fs::path &path) {
    PackageDescription d = ReadDescription(path);
    PreviewScene scene;
    scene.flags = d.headerFlags;
    scene.colors = d.colors;
    scene.pointSize = d.pointSize;
    scene.title = d.title;
    scene.text = d.text;
    if (d.splash) {
        scene.splash = LoadSplash(*d.splash, SplashOptionsOf(d));
    }
    return scene;
}

// The scene of a package: its header, its splash item decoded.  A damaged
// splash is refused (the stub would stop there too).
PreviewScene SceneOfPackage(const std::string &path) {
    PackageReader reader(path);
    const lib::PackageHeaderFields &header = reader.Header();
    PreviewScene scene;
    scene.flags = header.flags;
    scene.colors = header.colors;
    scene.pointSize = header.pointSize;
    scene.title = header.title;
    scene.text = header.text;
    SplashSink sink;
    std::string damage;
    // The splash is the first item: the walk decodes it and is left there,
    // the rest of the package unread.
    struct SplashDone {};
    try {
        reader.Walk(
            PackageReader::Decode::Always,
            [&](const PackageItem &item) -> ItemSink * { return item.index == 1 ? &sink : nullptr; },
            [&](const PackageItem &item, const ItemOutcome &outcome) {
                if (item.index != 1) return;
                if (!outcome.Ok()) damage = outcome.problems.front();
                throw SplashDone{};
            });
    } catch (const SplashDone &) {
    }
    if (!damage.empty()) throw CommandError("the splash is damaged: " + damage, path, EXIT_PACKAGE_DAMAGED);
    scene.splash = std::move(sink.bytes_);
    return scene;
}

// The picture as PNG bytes (8-bit RGB).
std::vector<uint8_t> PngOf(const PreviewPicture &picture, const std::string &where) {
    std::vector<uint8_t> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (uint32_t p : picture.pixels) {
        rgb.push_back((uint8_t)(p >> 16));
        rgb.push_back((uint8_t)(p >> 8));
        rgb.push_back((uint8_t)p);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)picture.width;
    image.height = (png_uint_32)picture.height;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
        throw InputError(std::string("cannot make the picture: ") + image.message, where);
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr))
        throw InputError(std::string("cannot make the picture: ") + image.message, where);
    png.resize(size);
    return png;
}

ExitStatus RunPreview(const PreviewOptions &options) {
    auto [width, height] = ParseScreen(options.screen);
    std::error_code ec;
    if (fs::exists(options.output, ec) && fs::equivalent(options.input, options.output, ec))
        throw InputError("the picture would replace its own input (name another with -o)", options.output);
    fs::path input(options.input);
    std::string extension = input.extension().string();
    for (char &c : extension) c = (char)std::tolower((unsigned char)c);
    PreviewScene scene = extension == ".toml" ? SceneOfDescription(input) : SceneOfPackage(options.input);
    PreviewPicture picture = DrawPreview(scene, width, height);

    AtomicFile file(options.output, "the picture");
    file.WriteAll(PngOf(picture, options.output));
    file.Commit(AtomicFile::Existing::Replace);
    std::printf("%s: %dx%d\n", options.output.c_str(), width, height);
    for (const std::string &note : picture.notes) std::printf("  %s\n", note.c_str());
    for (const PreviewBox &box : picture.textBoxes)
        std::printf("  text area: %d,%d %dx%d\n", box.left, box.top, box.width, box.height);
    return EXIT_ALL_GOOD;
}

}  // namespace

Verb AddPreviewCommand(CLI::App &app) {
    auto options = std::make_shared<PreviewOptions>();
    CLI::App *command = app.add_subcommand("preview", "Draw what an installer shows first, as a PNG picture: the "
                                                      "gradient, the splash and its texts (in a stand-in font)");
    command->add_option("INPUT", options->input, "a package, or a description (.toml) not yet built")->required();
    command->add_option("-o,--output", options->output, "the PNG picture to write, e.g. look.png")->required();
    command->add_option("--screen", options->screen, "the screen size, WIDTHxHEIGHT (default: 1024x768)");
    return {command, [options] { return RunPreview(*options); }};
}

}  // namespace trnx
