// trnx: builds installers from a folder and a description, and inspects,
// tests and extracts packages without running them.
//
//   trnx build DESCRIPTION.toml -o setup.exe
//   trnx info|list|test PACKAGE
//   trnx extract PACKAGE [-o DIR] [ITEM...]
//   trnx sign PACKAGE --cert CERT --key KEY [--timestamp-url URL] [-o OUT]
//
// The verb the command line names runs and returns the exit status.  Every
// failure, the command's own or the library's, is caught here once,
// printed as "trnx: <what>: <where>" and mapped to its exit status
// (error_report.h); a mistyped command line is said in the same form
// (usage_error.h) and exits 2.
#include "tools/trnx/commands.h"
#include "tools/trnx/error_report.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/usage_error.h"
#include "tools/trnx/utf8_console.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#ifdef TRNX_WITH_BUILD
#include "tools/trnx/companion_files.h"
#endif

// The version comes from CMake's project(VERSION), its one place.
#ifndef TRNX_VERSION
#error "TRNX_VERSION is defined by the build (tools/trnx/CMakeLists.txt)"
#endif

int main(int argc, char **argv) {
    CLI::App app{"trnx: builds self-extracting installers for 32-bit Windows, and inspects, tests and "
                 "extracts them on any system",
                 "trnx"};
    // Answered before the parse (below); declared here for the help.
    app.set_version_flag("--version", "trnx " TRNX_VERSION);
    app.require_subcommand(1);
    // Options are "-x" and "--name" on every system: a "/name" argument is a
    // path (a package named with a Unix path under Wine, say), never an
    // option.  Subcommands made after this inherit it.
    app.allow_windows_style_options(false);
    std::vector<trnx::Verb> verbs;
#ifdef TRNX_WITH_BUILD
    verbs.push_back(trnx::AddBuildCommand(app));
    verbs.push_back(trnx::AddSignCommand(app));
#endif
    verbs.push_back(trnx::AddInfoCommand(app));
    verbs.push_back(trnx::AddListCommand(app));
    verbs.push_back(trnx::AddTestCommand(app));
    verbs.push_back(trnx::AddExtractCommand(app));
#ifdef TRNX_WITH_BUILD
    verbs.push_back(trnx::AddPreviewCommand(app));
#endif
    // Last: it describes the verbs above.
    verbs.push_back(trnx::AddCompletionCommand(app));
    // Every word in UTF-8, as item names are (utf8_console.h).
    trnx::UseUtf8Console();
    std::vector<std::string> arguments = trnx::Utf8Arguments(argc, argv);
    std::vector<char *> utf8Argv;
    for (std::string &argument : arguments) utf8Argv.push_back(&argument[0]);
    utf8Argv.push_back(nullptr);
    argv = utf8Argv.data();
    const std::vector<std::string> words(argv + 1, argv + argc);
    // --version is answered wherever it stands ("trnx build --version"),
    // before anything else on the line is judged.
    if (trnx::AsksForVersion(words)) {
        std::printf("trnx %s\n", TRNX_VERSION);
#ifdef TRNX_WITH_BUILD
        // What `trnx build` would pack, and from where: a user mixing an
        // installed trnx with a build tree's can tell which is which.
        std::fputs(trnx::CompanionIdentity().c_str(), stdout);
#endif
        return trnx::EXIT_ALL_GOOD;
    }
    try {
        // The verb is checked before the parse, which would otherwise say
        // only that one is required, and not which word it did not know.
        bool help = false;
        for (const std::string &word : words) help = help || word == "-h" || word == "--help";
        std::vector<std::string> names, hidden;
        for (const trnx::Verb &verb : verbs)
            (verb.command->get_group().empty() ? hidden : names).push_back(verb.command->get_name());
        std::string verbProblem = trnx::VerbProblem(words, names, hidden);
        if (!verbProblem.empty() && !help) throw trnx::InputError(verbProblem);
        app.parse(argc, argv);
        for (const trnx::Verb &verb : verbs)
            if (verb.command->parsed()) return verb.run();
        // require_subcommand(1) has made parse throw before this.
        return trnx::EXIT_UNUSABLE_INPUT;
    } catch (const CLI::ParseError &e) {
        // Help is an "error" that exits 0, after printing it.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(e);
            return trnx::EXIT_ALL_GOOD;
        }
        std::fprintf(stderr, "trnx: %s\n", trnx::UsageMessage(e).c_str());
        return trnx::EXIT_UNUSABLE_INPUT;
    } catch (...) {
        trnx::ErrorReport report = trnx::ReportError(std::current_exception());
        // What the verb printed before it failed comes first.
        std::fflush(stdout);
        std::fprintf(stderr, "trnx: %s\n", report.message.c_str());
        return report.status;
    }
}
