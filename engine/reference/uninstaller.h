// The uninstaller's run: a package whose script is `uninstall <id>`
// (uninstaller_image.h), written as uninstall.exe into the target folder
// of a product's installation.  Started by the user, by the system's list
// of installed programs (UninstallString, or QuietUninstallString with
// /S), it removes what the installation made and nothing else:
//
// - each file of the record (uninstall_record.h) whose length and CRC-32
//   are still those installed; a file changed since is the user's and
//   stays, named in the closing box (under /S, in the log);
// - each shortcut of the record still as made (shortcuts.h), and the
//   folders made for them once empty;
// - the product's registration (registration.h), the record, then the
//   uninstaller itself and the folders the installation made, each once
//   it is empty: a folder holding something of the user's stays.
//
// A running program cannot delete its own file, so the uninstaller in the
// target folder asks its question, copies itself into the temporary
// folder and runs the copy (its switches, a pipe for the result, and /D=
// with the target; its working folder the temporary one, so that it holds
// no folder of the target), and waits for the copy's result on the pipe,
// which it makes its own exit status: whoever started it learns the
// outcome.  The copy does the work, sends its result, deletes the first
// uninstaller as soon as that has exited, and removes the emptied folders.
// Its own file goes when it ends: the first uninstaller opened it with
// FILE_FLAG_DELETE_ON_CLOSE before starting it (a running program's file
// can no longer be opened so), and the copy inherited that handle; the
// copy's stub reads its package from the first uninstaller's file (the
// stub's redirect), since it cannot open a file held for deletion.  In
// case the system keeps the file past that handle, the copy also asks for
// its deletion at the next restart (MOVEFILE_DELAY_UNTIL_REBOOT).  A copy that
// cannot be made or started, or that never reached the engine (it ends
// with a stub's status), leaves the work to the first uninstaller, which
// then leaves its own file to the next restart.
//
// Results: engine_results.h (RESULT_REMOVED, RESULT_CANCELLED,
// RESULT_CHANGED_FILES_KEPT, RESULT_UNINSTALL_FAILED).
#ifndef TRNX_ENGINE_REFERENCE_UNINSTALLER_H
#define TRNX_ENGINE_REFERENCE_UNINSTALLER_H

#include "engine/reference/install_script.h"

namespace reference_engine {

// Runs the uninstaller of gEngine.script's product with the switches of
// `tail`; returns a result of engine_results.h.
int RunUninstaller(const EngineTail &tail);

}  // namespace reference_engine

#endif
