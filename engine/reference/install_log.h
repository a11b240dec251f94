// The engine's logs.  A run that succeeds writes the installation log into
// the target folder: the folder, then one line per file with its name,
// length and CRC-32, tab-separated, then one comment line per empty folder
// of the script.  A run that fails or is stopped writes
// its log, with what it had done and what it undid (the journal), to
// trnx-failed-install.log in the temporary folder instead, since the
// target is as it was before.  Each log is composed in memory and written
// in one piece, so it is there in full or not at all.  Both are UTF-8
// (names of any character, as the engine holds them), without a byte-order
// mark, with CR LF line ends.
#ifndef TRNX_ENGINE_REFERENCE_INSTALL_LOG_H
#define TRNX_ENGINE_REFERENCE_INSTALL_LOG_H

namespace reference_engine {

// Adds a step of the run to the journal: `what` was done to `path`
// ("kept aside", "made", "installed", "removed", "put back", "removed
// folder", ...), one tab-separated line.
void Journal(const char *what, const char *path);

// Writes the installation log under the script's log name in the target
// folder, each file's length and CRC-32 as checked at extraction, and the
// empty folders; whole or
// not at all (WriteWholeFile).  False when it could not be written, or a
// link lies on its way.
bool WriteLog();

// Writes the log of a run that did not finish, to the temporary folder:
// the log's head, the result (`result`, of engine_results.h), why (`why`,
// on one line, when not null), and the journal.  Written to a new
// temporary file and then renamed over an older log, so it too is there in
// full or not at all.  Nothing when the temporary folder cannot be used.
void WriteFailedLog(int result, const char *why);

}  // namespace reference_engine

#endif
