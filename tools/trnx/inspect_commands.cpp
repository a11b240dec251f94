// trnx info, list, test, extract: read a package without running it.
#include "tools/trnx/commands.h"
#include "tools/trnx/errors.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

namespace trnx {

void AddInspectCommands(CLI::App &app, int &status) {
    for (const char *name : {"info", "list", "test", "extract"}) {
        auto *sub = app.add_subcommand(name, std::string("package: ") + name);
        auto package = std::make_shared<std::string>();
        sub->add_option("PACKAGE", *package, "the package")->required();
        sub->callback([package, &status] {
            throw InputError("not built yet", *package);
            status = EXIT_ALL_GOOD;
        });
    }
}

}  // namespace trnx
