// The install loop: the script's files, one engine item each, extracted
// through the stub's decoder into the target folder and checked; and the
// end of a run that does not finish.
#ifndef TRNX_ENGINE_REFERENCE_INSTALL_ITEMS_H
#define TRNX_ENGINE_REFERENCE_INSTALL_ITEMS_H

#include "platform/win32.h"

namespace reference_engine {

// Extracts the script's files, one engine item each, in item order, and
// checks each against its script line (length and CRC-32) as well as its
// stored CRC.  Returns a result of engine_results.h; a failure has already
// ended the run (GiveUp).  The installation log is written by the caller.
int InstallFiles();

// Makes the script's empty folders inside the target, each with the
// folders on its way, before the files: a folder that cannot be made (a
// file of the user's in its place, a link on its way) stops the run
// before the long work of extraction, and a run that fails later takes
// them back with the files.  Only the folders it made are remembered
// (MakeFolders), so one that existed stays, with what it holds.  Returns
// a result of engine_results.h; a failure has already ended the run.
int InstallFolders();

// Writes a window's worth of the current item to `file` and folds it into
// the engine's own CRC-32 and length of the item (FileWrite).  Returns
// `count` on success, 0 when the write failed, which marks the item failed.
int WriteItemBytes(HFILE file, LPCVOID bytes, UINT count);

// Ends an unfinished run: closes the splash if it still stands, takes back
// the run's files, writes the failed run's log, marks the panel failed and
// tells the user `text` (when not null).  Returns `result`.
int GiveUp(int result, const char *text);

}  // namespace reference_engine

#endif
