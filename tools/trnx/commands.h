// The subcommands of the trnx command.  Each Add...Command registers its
// subcommand with its options on the application; the subcommand's callback
// does the work, throws trnx::CommandError (errors.h) on failure, and on
// success stores its exit status in `status` (0, or 1 when `test` found
// damaged items).
#ifndef TRNX_TOOLS_TRNX_COMMANDS_H
#define TRNX_TOOLS_TRNX_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace trnx {

void AddBuildCommand(CLI::App &app, int &status);     // build_command.cpp, native only
void AddInspectCommands(CLI::App &app, int &status);  // info, list, test, extract
void AddSignCommand(CLI::App &app, int &status);      // sign_command.cpp, native only
// The subject of the signer's certificate in a PKCS#7 signature (DER), as
// "CN=...,O=..."; empty when it cannot be read.  Native only.
std::string SignerSubject(const std::vector<uint8_t> &pkcs7);

}  // namespace trnx

#endif
