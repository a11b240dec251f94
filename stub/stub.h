// The stub's entry and its start-up error report.
#ifndef TRNX_STUB_STUB_H
#define TRNX_STUB_STUB_H

#include "platform/win32.h"

// Process entry, entered by the system directly with no run-time start-up.
// Never returns: every path ends the process with its exit status (0 when
// start-up or preparation stops early, 1 when an extraction failed or the
// engine did not load, else the low 16 bits of the engine's result).
extern "C" void WINAPI StubMain(void);

// Shows "Could not initialize installation. " + text (+ " " + the system's
// text for the thread's last error code, when that code is not 0) in a box
// captioned "Install" with one OK button, owned by the background window
// when it exists.  Returns when the box is closed.
void ReportInitError(LPCSTR text);

// Leaves a temporary file name in `path` (256 bytes): a new file with the
// prefix "KWZ" in the temporary folder (or the Windows folder when there is
// none), or the fixed name "C:\\~KWZ1034.TMP" when no name can be made.
void MakeTempEngineName(LPSTR path);

#endif
