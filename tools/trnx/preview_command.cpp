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
#include <optional>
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
    std::string frame = "0,0,0,0";     // LEFT,TOP,RIGHT,BOTTOM
    std::string shown;                 // X,Y,WxH; empty: the placed client area
};

// The numbers of `text` cut at each of `separators` in turn ("x" for
// WxH, ",,x" for X,Y,WxH): values[i] of 1 to 5 digits, least[i] to 32767.
// False when the text has another shape or a number is out of range.
bool ReadNumbers(const std::string &text, const std::string &separators, const int *least, int *values) {
    size_t at = 0;
    for (size_t i = 0; i <= separators.size(); i++) {
        size_t end = i < separators.size() ? text.find(separators[i], at) : text.size();
        if (end == std::string::npos) return false;
        std::string digits = text.substr(at, end - at);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        values[i] = std::stoi(digits);
        if (values[i] < least[i] || values[i] > kLargestSide) return false;
        at = end + 1;
    }
    return true;
}

// "WxH" as two sides of 1..32767; throws InputError naming --screen.
std::pair<int, int> ParseScreen(const std::string &text) {
    const int least[2] = {1, 1};
    int sides[2];
    if (!ReadNumbers(text, "x", least, sides))
        throw InputError("--screen takes WIDTHxHEIGHT, each 1 to 32767 pixels (e.g. 1024x768)", text);
    return {sides[0], sides[1]};
}

// "LEFT,TOP,RIGHT,BOTTOM" as four widths of 0..32767 that leave a client
// area on a `width` x `height` screen; throws InputError naming --frame.
PreviewFrame ParseFrame(const std::string &text, int width, int height) {
    const int least[4] = {0, 0, 0, 0};
    int sides[4];
    if (!ReadNumbers(text, ",,,", least, sides))
        throw InputError("--frame takes LEFT,TOP,RIGHT,BOTTOM, each 0 to 32767 pixels (e.g. 3,3,3,3)", text);
    if (sides[0] + sides[2] >= width || sides[1] + sides[3] >= height)
        throw InputError("--frame leaves no client area on a " + std::to_string(width) + "x" +
                             std::to_string(height) + " screen",
                         text);
    return {sides[0], sides[1], sides[2], sides[3]};
}

// "X,Y,WIDTHxHEIGHT", the client area of the background once shown, at
// 0..32767 with sides of 1..32767; throws InputError naming --shown.
PreviewBox ParseShown(const std::string &text) {
    const int least[4] = {0, 0, 1, 1};
    int values[4];
    if (!ReadNumbers(text, ",,x", least, values))
        throw InputError("--shown takes X,Y,WIDTHxHEIGHT: a place of 0 to 32767 and sides of 1 to 32767 "
                         "pixels (e.g. 3,3,1024x768)",
                         text);
    return {values[0], values[1], values[2], values[3]};
}

// A rectangle as the output names it: LEFT,TOP WIDTHxHEIGHT.
std::string BoxText(const PreviewBox &box) {
    return std::to_string(box.left) + "," + std::to_string(box.top) + " " + std::to_string(box.width) + "x" +
           std::to_string(box.height);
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
    PreviewFrame frame = ParseFrame(options.frame, width, height);
    std::optional<PreviewBox> shown;
    if (!options.shown.empty()) shown = ParseShown(options.shown);
    std::error_code ec;
    if (fs::exists(options.output, ec) && fs::equivalent(options.input, options.output, ec))
        throw InputError("the picture would replace its own input (name another with -o)", options.output);
    fs::path input(options.input);
    std::string extension = input.extension().string();
    for (char &c : extension) c = (char)std::tolower((unsigned char)c);
    PreviewScene scene = extension == ".toml" ? SceneOfDescription(input) : SceneOfPackage(options.input);
    PreviewPicture picture = DrawPreview(scene, width, height, frame, shown);

    AtomicFile file(options.output, "the picture");
    file.WriteAll(PngOf(picture, options.output));
    file.Commit(AtomicFile::Existing::Replace);
    std::printf("%s: %dx%d\n", options.output.c_str(), width, height);
    for (const std::string &note : picture.notes) std::printf("  %s\n", note.c_str());
    std::printf("  background: %s, client area %s\n", BoxText(picture.background).c_str(),
                BoxText(picture.client).c_str());
    std::printf("  gradient: %s\n", BoxText(picture.gradient).c_str());
    if (picture.splash.width > 0) std::printf("  splash: %s\n", BoxText(picture.splash).c_str());
    for (const PreviewBox &box : picture.textBoxes) std::printf("  text area: %s\n", BoxText(box).c_str());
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
    command->add_option("--frame", options->frame,
                        "what the system's frame takes from the background's sides, LEFT,TOP,RIGHT,BOTTOM "
                        "(default: 0,0,0,0; Wine: 3,3,3,3, framed 4,30,4,4)");
    command->add_option("--shown", options->shown,
                        "the background's client area once the engine shows it, X,Y,WIDTHxHEIGHT, where the "
                        "gradient is painted (default: as placed; Wine maximised: 3,3,1024x768 on 1024x768)");
    return {command, [options] { return RunPreview(*options); }};
}

}  // namespace trnx
