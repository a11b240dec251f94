// trnx build: turns a description file and a folder into an installer.
#include "tools/trnx/commands.h"
#include "tools/trnx/errors.h"

#include <CLI/CLI.hpp>

#include <string>

namespace trnx {

void AddBuildCommand(CLI::App &app, int &status) {
    auto *sub = app.add_subcommand("build", "Build an installer from a description file");
    auto description = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    sub->add_option("DESCRIPTION", *description, "the package description (TOML)")->required();
    sub->add_option("-o,--output", *output, "the installer to write")->required();
    sub->callback([description, output, &status] {
        throw InputError("not built yet", *description);
        status = EXIT_ALL_GOOD;
    });
}

}  // namespace trnx
