// The verbs of the trnx command.  Each Add...Command registers its
// subcommand and options on the application and returns the verb; main
// runs the one the command line chose.  A verb returns its exit status
// (EXIT_ALL_GOOD, or EXIT_PACKAGE_DAMAGED when info, list, test or extract
// found damage) and throws on failure: its own errors (errors.h) and the
// library's, which main reports once (error_report.h).
#ifndef TRNX_TOOLS_TRNX_COMMANDS_H
#define TRNX_TOOLS_TRNX_COMMANDS_H

#include "tools/trnx/errors.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace trnx {

// A registered verb: its subcommand, and the work it does once the command
// line is parsed.
struct Verb {
    CLI::App *command = nullptr;
    std::function<ExitStatus()> run;
};

Verb AddBuildCommand(CLI::App &app);    // build_command.cpp, native only
Verb AddSignCommand(CLI::App &app);     // sign_command.cpp, native only
Verb AddInfoCommand(CLI::App &app);     // info_command.cpp
Verb AddListCommand(CLI::App &app);     // list_command.cpp
Verb AddTestCommand(CLI::App &app);     // test_command.cpp
Verb AddExtractCommand(CLI::App &app);  // extract_command.cpp
Verb AddPreviewCommand(CLI::App &app);  // preview_command.cpp, native only
Verb AddCompletionCommand(CLI::App &app);  // completion_command.cpp, hidden; takes in `app`'s other verbs

// The subject of the signer's certificate in a PKCS#7 signature (DER), as
// "CN=...,O=..."; empty when it cannot be read.  Native only.
std::string SignerSubject(const std::vector<uint8_t> &pkcs7);

}  // namespace trnx

#endif
