// The engine's own CRC-32 of what it writes, the standard one (reflected
// polynomial 0xEDB88320).  The engine keeps its own: the stub's routine
// shares one register with the decoder and must not run while an item is
// being extracted, which is when FileWrite folds each window in.
#ifndef TRNX_ENGINE_REFERENCE_ITEM_CRC_H
#define TRNX_ENGINE_REFERENCE_ITEM_CRC_H

#include "platform/win32.h"

namespace reference_engine {

// Fills the table that CrcFold reads; called once per run, before any
// item is extracted.
void BuildCrcTable();

// Folds `count` bytes into the running CRC `crc` (pre- and post-inverted by
// the caller: start at 0xFFFFFFFF, finish with ~).
DWORD CrcFold(DWORD crc, const BYTE *bytes, UINT count);

// True when the file at `path` (single-byte, as the script names it) has
// `length` bytes whose CRC-32 is `crc`: a file still as it was installed.
// False when it differs or cannot be read.
bool FileIsAsInstalled(const char *path, unsigned long length, unsigned long crc);

}  // namespace reference_engine

#endif
