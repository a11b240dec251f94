// trnx build: turns a description file (and the folder it names) into an
// installer.  The work is in builder.h; this file is the command line.
#include "tools/trnx/builder.h"
#include "tools/trnx/commands.h"
#include "tools/trnx/errors.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace trnx {

namespace {

struct BuildArguments {
    std::string description, output, stub, engine;
    int level = 0;  // 0: the description's
    bool quiet = false;
};

}  // namespace

void AddBuildCommand(CLI::App &app, int &status) {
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
    sub->add_flag("-q,--quiet", args->quiet, "no progress bar and no summary");
    sub->callback([args, &status] {
        BuildRequest request;
        request.description = args->description;
        if (!args->stub.empty()) request.stub = args->stub;
        if (!args->engine.empty()) request.engine = args->engine;
        if (args->level) request.level = args->level;
        request.quiet = args->quiet;
        BuiltPackage built = BuildFromDescription(request);
        WritePackageFile(args->output, built.bytes);
        if (!args->quiet)
            std::printf("%s: %zu bytes, %zu %s of %llu bytes\n", args->output.c_str(), built.bytes.size(),
                        built.files, built.files == 1 ? "item" : "items", (unsigned long long)built.inputBytes);
        status = EXIT_ALL_GOOD;
    });
}

}  // namespace trnx
