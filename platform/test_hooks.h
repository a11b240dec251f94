// Fault injection for the host layer, used by the native tests only.
#ifndef TRNX_PLATFORM_TEST_HOOKS_H
#define TRNX_PLATFORM_TEST_HOOKS_H

#include "platform/win32.h"

#include <stddef.h>

// After `count` more successful GlobalAlloc calls, every call fails until
// this is called again with -1.
void PlatformFailGlobalAllocAfter(long count);

// In-memory files, so that the fuzz targets and tests read input without
// the file system.  The returned handle works with _lread, _llseek and
// _lclose like a file opened for reading that holds `size` bytes from
// `bytes` (not copied: they must outlive the handle).  Up to
// PLATFORM_MEMORY_FILES at a time; HFILE_ERROR when all are open.
#define PLATFORM_MEMORY_FILES 4
HFILE PlatformOpenMemoryFile(const void *bytes, size_t size);

// Shapes the reads of every memory file from now on: each read moves at
// most `chunk` bytes (0: no limit), as a pipe or a network share may; and
// read number `failingRead` from now (1 the next; 0 none) and every later
// one returns -1, as a vanished volume does.
void PlatformShapeMemoryReads(unsigned chunk, unsigned failingRead);

#endif
