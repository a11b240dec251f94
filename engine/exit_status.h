// The stub's own exit statuses: every failure that ends a run before the
// engine's result is known ends the process with one of these, so that a
// deployment script can tell which step failed.  The failures that stop
// start-up or preparation before the engine item is decoded have one status
// each, in 240..246, so that they survive hosts that keep only the low 8
// bits of a status and stay clear of the small results engines give (0 for
// success, 1, 2, 3 ...); an engine should not return those itself.  An item
// that fails its check and an engine that cannot be used end with 1, the
// status of a failed installation that deployment scripts have always
// tested for; the box (none under /S) tells the two apart.
#ifndef TRNX_ENGINE_EXIT_STATUS_H
#define TRNX_ENGINE_EXIT_STATUS_H

#define STUB_EXIT_REDIRECT_TOO_LONG 240  // the redirect names a path longer than MAX_PATH - 1
#define STUB_EXIT_OWN_PATH_TOO_LONG 241  // the stub's own path does not fit MAX_PATH
#define STUB_EXIT_NO_ARCHIVE 242         // the archive cannot be opened
#define STUB_EXIT_NO_MEMORY 243          // a buffer could not be allocated
#define STUB_EXIT_NO_WINDOWS 244         // the window class or the windows could not be made
#define STUB_EXIT_SIZE_MISMATCH 245      // the archive's length differs from the expected size
#define STUB_EXIT_NO_ENGINE_FILE 246     // no temporary engine file could be made
#define STUB_EXIT_EXTRACT_FAILED 1       // an item failed (CRC, damaged data, a failed write)
#define STUB_EXIT_ENGINE_UNUSABLE 1      // the engine does not load or has no VelkMain

#endif
