// The stub's entry and its start-up error report.
#ifndef TRNX_STUB_STUB_H
#define TRNX_STUB_STUB_H

#include "platform/win32.h"

// Process entry, entered by the system directly with no run-time start-up.
// Never returns: every path ends the process with its exit status: the low
// 16 bits of the engine's result once the engine has run, else one of the
// stub's own statuses (exit_status.h).
extern "C" void WINAPI StubMain(void);

// Shows "Could not initialize installation. " + text (+ " " + the system's
// text for the thread's last error code, when that code is not 0) in a box
// captioned "Install" with one OK button, owned by the background window
// when it exists.  Returns when the box is closed.  Under /S (fSilent) no
// box is shown: nobody is there to close it, and the exit status tells the
// caller what failed.
void ReportInitError(LPCSTR text);

// Creates the temporary engine file exclusively: a new file (never one that
// exists already, nor a link planted under its name) named KWZxxxx.TMP in
// the temporary folder (the Windows folder when there is none), or the
// fixed name "C:\~KWZ1034.TMP" when that folder takes no new file.  Its
// name goes to `path` (STUB_PATH_SIZE bytes).  The handle writes and shares
// only reading, so no other process writes the file while the stub does.
// Returns INVALID_HANDLE_VALUE when no file could be made, with `*tooLong`
// set when that is because the temporary folder's path does not fit.
HANDLE CreateEngineFile(LPSTR path, BOOL *tooLong);

#endif
