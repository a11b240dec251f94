// Starting the installed program and showing its readme once the
// installer's windows are gone.  An installer that runs elevated (an
// administrator's installation) must not pass that on to the program: the
// user's own session starts it, through the shell's desktop (its shell
// view's IShellDispatch2::ShellExecute), as the desktop's own process,
// unelevated.  When that route is not there (no shell, a shell that does
// not answer), and always when the installer is not elevated, the
// program is started with ShellExecuteW from the installer.
#ifndef TRNX_ENGINE_REFERENCE_PROGRAM_START_H
#define TRNX_ENGINE_REFERENCE_PROGRAM_START_H

namespace reference_engine {

// Opens `path` (UTF-8, a file of the installation) with the shell's
// default verb, in its own folder, as described above.  True when the
// shell took the request.
bool OpenAsUser(const char *path);

}  // namespace reference_engine

#endif
