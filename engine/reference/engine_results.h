// The reference engine's results: what VelkMain returns, which the stub
// makes the package's exit code.  They are small numbers, clear of the
// stub's own statuses (engine/exit_status.h, 240 and up), so that a
// deployment script can tell an installation's outcome from a stub that
// never reached the engine.  The engine's README lists them by these names;
// the tests compare exit codes with them.
#ifndef TRNX_ENGINE_REFERENCE_ENGINE_RESULTS_H
#define TRNX_ENGINE_REFERENCE_ENGINE_RESULTS_H

// Every file is in place and the installation log is written.
#define RESULT_INSTALLED 0

// An item failed: damaged data, a failed CRC-32, a file or folder that
// could not be made or written, the log that could not be written, a
// package cut short, a volume missing or of the wrong length.
#define RESULT_ITEM_FAILED 1

// The user stopped the installation: closed the background window (its
// close button or Alt+F4), or chose the progress panel's Cancel, and
// confirmed.  Everything the run wrote was taken back.
#define RESULT_CANCELLED 2

// The script was refused before anything was written: malformed, an
// unsafe file name, items reaching past the end of the package, a name
// too long for the target folder, or no usable target folder.
#define RESULT_SCRIPT_REFUSED 3

// A folder or file inside the target folder on the way to a file of the
// package is a link (a junction, a symbolic link or another reparse
// point), through which a write could land outside the target.
#define RESULT_LINK_IN_TARGET 4

// The package is an older version of a product already installed; it
// installs over it only with /ALLOWDOWNGRADE.  Nothing was written.
#define RESULT_DOWNGRADE_REFUSED 5

// The uninstaller's results.  Everything the installation made is gone:
// its files, its folders, its registration, the uninstaller itself.
#define RESULT_REMOVED 0

// Removed, except the files changed since they were installed, which are
// the user's now: they stay with their folders, and the closing box (under
// /S, trnx-uninstall.log in the temporary folder) names them.
#define RESULT_CHANGED_FILES_KEPT 6

// The uninstall record is damaged or another product's, or a file or the
// registration could not be removed (trnx-uninstall.log names it).
#define RESULT_UNINSTALL_FAILED 7

// A machine-wide product (`scope machine`) and a run that may not register
// it in HKLM: not an administrator's.  Nothing was written.
#define RESULT_NEEDS_ADMINISTRATOR 8

// A 64-bit product (`architecture x64`) and 32-bit Windows.  Nothing was
// written.
#define RESULT_NEEDS_64BIT_WINDOWS 9

// The user ended the run on a page before the copy (install_pages.h):
// Cancel, Esc or the background closed, confirmed, on the licence or the
// folder page; a licence not accepted ends the run this way.  Nothing was
// written.
#define RESULT_DECLINED 10

#endif
