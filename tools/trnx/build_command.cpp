// trnx build: turns a description file (and the folder it names) into an
// installer.  The work is in builder.h; this file is the command line.
#include "tools/trnx/builder.h"
#include "tools/trnx/commands.h"
#include "tools/trnx/errors.h"

#include "tools/library/stub_image.h"
#include "tools/library/volumes.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace trnx {

using namespace lib;

namespace {

struct BuildArguments {
    std::string description, output, stub, engine;
    std::string volumeSize;  // empty: one file
    int level = 0;  // 0: the description's
    bool quiet = false;
};

// "1474560", "1440K", "100M", "2G": bytes, or binary kilo-, mega- and
// gigabytes.
uint32_t ParseVolumeSize(const std::string &text) {
    size_t digits = 0;
    while (digits < text.size() && std::isdigit((unsigned char)text[digits])) ++digits;
    std::string unit = text.substr(digits);
    uint64_t scale = unit.empty() || unit == "B" ? 1 : unit == "K" || unit == "k" ? 1024
                     : unit == "M" || unit == "m" ? 1024 * 1024 : unit == "G" || unit == "g" ? 1024 * 1024 * 1024 : 0;
    if (digits == 0 || digits > 12 || scale == 0)
        throw InputError("a volume size is a number of bytes, or of K, M or G (1440K, 100M)", text);
    uint64_t bytes = std::stoull(text.substr(0, digits)) * scale;
    if (bytes == 0 || bytes > 0x7FFFFFFF) throw InputError("a volume size must be 1 byte to 2 GiB - 1", text);
    return (uint32_t)bytes;
}

// Writes the package file and NAME.002, NAME.003, ... beside it, and
// removes volumes that an earlier, longer build left after the last.
void WriteVolumes(const std::string &output, const std::vector<uint8_t> &package, uint32_t volumeSize) {
    std::vector<std::vector<uint8_t>> volumes = CutIntoVolumes(package, volumeSize, output);
    // The package file changed (its header, its length): its checksum too.
    SealImage(volumes[0]);
    WritePackageFile(output, volumes[0]);
    int number = VOLUME_FIRST_NUMBER;
    for (size_t i = 1; i < volumes.size(); ++i) WritePackageFile(VolumePath(output, number++), volumes[i]);
    std::error_code ignored;
    while (std::filesystem::remove(VolumePath(output, number++), ignored)) {
    }
}

// The whole of `trnx build`: the package in memory, then its file or
// volumes, then a summary line.
ExitStatus RunBuild(const BuildArguments &args) {
    BuildRequest request;
    request.description = args.description;
    if (!args.stub.empty()) request.stub = args.stub;
    if (!args.engine.empty()) request.engine = args.engine;
    if (args.level) request.level = args.level;
    request.quiet = args.quiet;
    BuiltPackage built = BuildFromDescription(request);
    if (args.volumeSize.empty())
        WritePackageFile(args.output, built.bytes);
    else
        WriteVolumes(args.output, built.bytes, ParseVolumeSize(args.volumeSize));
    if (!args.quiet)
        std::printf("%s: %zu bytes, %zu %s of %llu bytes\n", args.output.c_str(), built.bytes.size(), built.files,
                    built.files == 1 ? "item" : "items", (unsigned long long)built.inputBytes);
    return EXIT_ALL_GOOD;
}

}  // namespace

Verb AddBuildCommand(CLI::App &app) {
    auto *sub = app.add_subcommand("build", "Build an installer from a description file (TOML)");
    auto args = std::make_shared<BuildArguments>();
    sub->add_option("DESCRIPTION", args->description, "the package description, e.g. package.toml")->required();
    sub->add_option("-o,--output", args->output, "the installer to write, e.g. setup.exe")->required();
    sub->add_option("--stub", args->stub, "the stub image (default: trnx-stub.exe beside trnx)");
    sub->add_option("--engine", args->engine,
                    "the reference engine for an [install] folder (default: trnx-engine.dll beside trnx)");
    sub->add_option("--level", args->level, "compression level, 1 fastest to 12 smallest (default: the "
                                            "description's package.level, else 12)")
        ->check(CLI::Range(1, 12));
    sub->add_option("--volume-size", args->volumeSize,
                    "cut the installer into volumes of SIZE (1440K, 100M): setup.exe with the stub's own items, "
                    "then setup.002, setup.003, ... beside it");
    sub->add_flag("-q,--quiet", args->quiet, "no progress bar and no summary");
    return {sub, [args] { return RunBuild(*args); }};
}

}  // namespace trnx
