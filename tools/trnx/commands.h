// The subcommands of the trnx command.  Each Add...Command registers its
// subcommand with its options on the application; the subcommand's callback
// does the work, throws trnx::CommandError (errors.h) on failure, and on
// success stores its exit status in `status` (0, or 1 when `test` found
// damaged items).
#ifndef TRNX_TOOLS_TRNX_COMMANDS_H
#define TRNX_TOOLS_TRNX_COMMANDS_H

namespace CLI {
class App;
}

namespace trnx {

void AddBuildCommand(CLI::App &app, int &status);     // build_command.cpp, native only
void AddInspectCommands(CLI::App &app, int &status);  // info, list, test, extract

}  // namespace trnx

#endif
