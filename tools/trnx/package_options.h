// The command-line options that info, list, test and extract share: the
// package, and where its header lies.
#ifndef TRNX_TOOLS_TRNX_PACKAGE_OPTIONS_H
#define TRNX_TOOLS_TRNX_PACKAGE_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace trnx {

struct PackageOptions {
    std::string package;
    std::optional<int64_t> offset;  // --offset: the header's place, else the stub's
    bool json = false;              // --json (info, list, test)
    bool quiet = false;             // -q (test, extract)
};

// Adds PACKAGE and --offset to `command`; the values go into `options`,
// which must outlive the parse.
void AddPackageOptions(CLI::App &command, PackageOptions &options);

}  // namespace trnx

#endif
