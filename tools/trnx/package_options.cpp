/*
 * Adds the required PACKAGE argument and an optional --offset to a subcommand, writing the parsed
 * values into the caller's PackageOptions.
 */
#include "tools/trnx/package_options.h"

#include <CLI/CLI.hpp>

namespace trnx {

void AddPackageOptions(CLI::App &command, PackageOptions &options) {
    command.add_option("PACKAGE", options.package, "the package (an installer made by trnx build)")->required();
    // The callback sets offset only when --offset appears, so without it the optional stays empty.
    command.add_option_function<int64_t>(
        "--offset", [&options](const int64_t &n) { options.offset = n; },
        "the header lies at byte N of PACKAGE (a payload in another file, as the stub's redirect reads it)");
}

}  // namespace trnx
