// trnx build: turns a description file (and the folder it names) into an
// installer.  The work is in builder.h; this file is the command line.
#include "tools/trnx/atomic_file.h"
#include "tools/trnx/builder.h"
#include "tools/trnx/commands.h"
#include "tools/trnx/compression_pool.h"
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

namespace fs = std::filesystem;

namespace {

struct BuildArguments {
    std::string description, output, stub, engine;
    std::string volumeSize;  // empty: one file
    int level = 0;  // 0: the description's
    int jobs = 0;   // 0: one thread a core
    bool quiet = false;
    bool force = false;  // replace files in the volumes' way, remove stale volumes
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

// True when `output` is named like one of its own volumes ("setup.002",
// "setup.1000"), so that a volume would take the package file's name.
bool NamedLikeItsVolume(const std::string &output) {
    size_t slash = output.find_last_of("/\\");
    size_t dot = output.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string digits = output.substr(dot + 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int number = std::stoi(digits);
    return number >= VOLUME_FIRST_NUMBER && VolumePath(output, number) == output;
}

// What a volume build wrote: the package file's length, the volumes'
// number and every byte.
struct VolumeSummary {
    size_t packageFile = 0, volumes = 0, total = 0;
};

// Writes NAME.002, NAME.003, ... and then the package file, each through a
// temporary file, the package file last so that a failure never leaves a
// new package file beside old volumes.  A name a volume needs that a file
// already has is refused before anything is written, unless `force`; the
// tools never write over, or remove, a file they were not asked to.  Only
// regular files are ever replaced.  Volumes an earlier, longer build left
// after the last are removed with `force`, and named otherwise.
VolumeSummary WriteVolumes(const std::string &output, const std::vector<uint8_t> &package, uint32_t volumeSize,
                           bool force, const BuildInputs &inputs) {
    if (NamedLikeItsVolume(output))
        throw InputError("the output is named like one of its own volumes (NAME.002, NAME.003, ...), which would "
                         "overwrite it; give it another extension, such as .exe",
                         output);
    std::vector<std::vector<uint8_t>> volumes = CutIntoVolumes(package, volumeSize, output);
    // The package file changed (its header, its length): its checksum too.
    SealImage(volumes[0]);
    std::vector<std::string> names;
    for (size_t i = 1; i < volumes.size(); ++i) {
        std::string name = VolumePath(output, VOLUME_FIRST_NUMBER + (int)i - 1);
        std::string what = "volume " + std::to_string(VOLUME_FIRST_NUMBER + (int)i - 1);
        CheckNotAnInput(name, inputs, what);
        std::error_code ec;
        fs::file_status status = fs::symlink_status(name, ec);
        if (fs::exists(status) && !fs::is_regular_file(status))
            throw InputError("a name that " + what + " needs is taken by something other than a regular file", name);
        if (fs::exists(status) && !force)
            throw InputError("a name that " + what + " needs is taken by a file (--force replaces it)", name);
        names.push_back(name);
    }
    const AtomicFile::Existing existing = force ? AtomicFile::Existing::Replace : AtomicFile::Existing::Refuse;
    VolumeSummary summary;
    for (size_t i = 1; i < volumes.size(); ++i) {
        WritePackageFile(names[i - 1], volumes[i], "volume " + std::to_string(VOLUME_FIRST_NUMBER + (int)i - 1),
                         existing);
        summary.total += volumes[i].size();
    }
    WritePackageFile(output, volumes[0]);
    summary.packageFile = volumes[0].size();
    summary.total += volumes[0].size();
    summary.volumes = volumes.size() - 1;

    // Later names are no part of this package.  The installer stops at its
    // last volume, so what is left there does no harm to an installation,
    // but `trnx test` names it as a stray: the note says how to remove it.
    for (int number = VOLUME_FIRST_NUMBER + (int)summary.volumes;; ++number) {
        std::string stale = VolumePath(output, number);
        std::error_code ec;
        fs::file_status status = fs::symlink_status(stale, ec);
        if (!fs::exists(status)) break;
        bool removable = force && fs::is_regular_file(status);
        if (removable) {
            try {
                CheckNotAnInput(stale, inputs, "a stale volume");
            } catch (const InputError &) {
                removable = false;
            }
        }
        if (removable && fs::remove(stale, ec)) continue;
        std::fprintf(stderr, "trnx: note: %s is no volume of this package, which has %zu; left as it is%s\n",
                     stale.c_str(), summary.volumes, force ? "" : " (--force removes it)");
    }
    return summary;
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
    request.threads = args.jobs ? args.jobs : CompressionPool::DefaultThreads();
    request.output = args.output;
    // A volume size is checked before the long work.
    uint32_t volumeSize = args.volumeSize.empty() ? 0 : ParseVolumeSize(args.volumeSize);
    BuiltPackage built = BuildFromDescription(request);
    for (const std::string &warning : built.warnings) std::fprintf(stderr, "trnx: warning: %s\n", warning.c_str());
    const char *items = built.files == 1 ? "item" : "items";
    if (volumeSize == 0) {
        WritePackageFile(args.output, built);
        if (!args.quiet)
            std::printf("%s: %llu bytes, %zu %s of %llu bytes\n", args.output.c_str(),
                        (unsigned long long)built.length, built.files, items, (unsigned long long)built.inputBytes);
    } else {
        // Volumes are cut from the whole package in memory.
        VolumeSummary written =
            WriteVolumes(args.output, PackageBytes(built), volumeSize, args.force, built.inputs);
        if (!args.quiet)
            std::printf("%s: %zu bytes + %zu %s, %zu bytes in all, %zu %s of %llu bytes\n", args.output.c_str(),
                        written.packageFile, written.volumes, written.volumes == 1 ? "volume" : "volumes",
                        written.total, built.files, items, (unsigned long long)built.inputBytes);
    }
    return EXIT_ALL_GOOD;
}

}  // namespace

Verb AddBuildCommand(CLI::App &app) {
    auto *sub = app.add_subcommand("build", "Build an installer from a description file (TOML)");
    auto args = std::make_shared<BuildArguments>();
    sub->add_option("DESCRIPTION", args->description, "the package description, e.g. package.toml")->required();
    sub->add_option("-o,--output", args->output, "the installer to write, e.g. setup.exe")->required();
    sub->add_option("--stub", args->stub, "the stub image (default: trnx-stub.exe beside trnx, or in ../lib/trnx)");
    sub->add_option("--engine", args->engine,
                    "the reference engine for an [install] folder (default: trnx-engine.dll beside trnx, or in ../lib/trnx)");
    sub->add_option("--level", args->level, "compression level, 1 fastest to 12 smallest (default: the "
                                            "description's package.level, else 12)")
        ->check(CLI::Range(1, 12));
    sub->add_option("-j,--jobs", args->jobs,
                    "threads compressing the items (default: one a core); the installer is the same for any number")
        ->check(CLI::Range(1, 256));
    sub->add_option("--volume-size", args->volumeSize,
                    "cut the installer into volumes of SIZE (1440K, 100M): setup.exe with the stub's own items, "
                    "then setup.002, setup.003, ... beside it");
    sub->add_flag("--force", args->force,
                  "with --volume-size: replace files that have the volumes' names, and remove volumes an earlier, "
                  "longer build left");
    sub->add_flag("-q,--quiet", args->quiet, "no progress bar and no summary");
    return {sub, [args] { return RunBuild(*args); }};
}

}  // namespace trnx
