// trnx: builds installers from a folder and a description, and inspects,
// tests and extracts packages without running them.
//
//   trnx build DESCRIPTION.toml -o setup.exe
//   trnx info|list|test PACKAGE
//   trnx extract PACKAGE [-o DIR] [ITEM...]
//   trnx sign PACKAGE --cert CERT --key KEY [--timestamp-url URL] [-o OUT]
//
// Every failure is a trnx::CommandError caught here once, printed as
// "trnx: <what>: <where>", and mapped to its exit status (errors.h).
#include "tools/trnx/commands.h"
#include "tools/trnx/errors.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#ifndef TRNX_VERSION
#define TRNX_VERSION "0.1.0"
#endif

int main(int argc, char **argv) {
    CLI::App app{"trnx: builds self-extracting installers for 32-bit Windows, and inspects, tests and "
                 "extracts them on any system",
                 "trnx"};
    app.set_version_flag("--version", "trnx " TRNX_VERSION);
    app.require_subcommand(1);
    // Options are "-x" and "--name" on every system: a "/name" argument is a
    // path (a package named with a Unix path under Wine, say), never an
    // option.  Subcommands made after this inherit it.
    app.allow_windows_style_options(false);
    int status = trnx::EXIT_ALL_GOOD;
#ifdef TRNX_WITH_BUILD
    trnx::AddBuildCommand(app, status);
    trnx::AddSignCommand(app, status);
#endif
    trnx::AddInspectCommands(app, status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // Help and version are "errors" that exit 0; usage mistakes exit 2.
        int code = app.exit(e);
        return code == 0 ? trnx::EXIT_ALL_GOOD : trnx::EXIT_UNUSABLE_INPUT;
    } catch (const trnx::CommandError &e) {
        std::fflush(stdout);
        std::fprintf(stderr, "trnx: %s\n", e.what());
        return e.Status();
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fprintf(stderr, "trnx: out of memory\n");
        return trnx::EXIT_UNUSABLE_INPUT;
    } catch (const std::exception &e) {
        // Anything else is a fault of ours; still no abort.
        std::fflush(stdout);
        std::fprintf(stderr, "trnx: internal error: %s\n", e.what());
        return trnx::EXIT_UNUSABLE_INPUT;
    }
    return status;
}
