// The output window, its two sinks (a file through pfnFileWrite, or the
// memory cursor pMemOut) and the CRC-32 that covers every byte drained.
#include "decoder/decoder.h"
#include "package/format.h"

// Allocates one moveable block, keeps it locked for the whole run and
// records both handle and address.  Returns FALSE when either step failed.
static BOOL AllocLocked(DWORD size, HGLOBAL *handle, BYTE **address) {
    *handle = GlobalAlloc(GMEM_MOVEABLE, size);
    *address = *handle ? (BYTE *)GlobalLock(*handle) : nullptr;
    return *address != nullptr;
}

// Allocates the window (64 KB, of which the decoder uses the lower 32 KB),
// the input buffer and the CRC table, in that order, and fills the table.
// Returns FALSE as soon as one allocation fails; what was obtained before
// stays recorded and FreeBuffers must not be called for the missing rest.
BOOL InitBuffers(void) {
    if (!AllocLocked(WINDOW_ALLOC_SIZE, &gStub.hWindowMem, &gStub.pWindow)) return FALSE;
    if (!AllocLocked(INPUT_BUFFER_SIZE, &gStub.hInBufMem, &gStub.pInBuf)) return FALSE;
    BYTE *table;
    if (!AllocLocked(CRC_TABLE_SIZE, &gStub.hCrcTableMem, &table)) return FALSE;
    gStub.pCrcTable = (DWORD *)table;
    Crc32MakeTables();
    return TRUE;
}

// Gives the three buffers back in the order they were taken.  The fields
// keep their old values; nothing uses them afterwards.
void FreeBuffers(void) {
    GlobalUnlock(gStub.hWindowMem);
    GlobalFree(gStub.hWindowMem);
    GlobalUnlock(gStub.hInBufMem);
    GlobalFree(gStub.hInBufMem);
    GlobalUnlock(gStub.hCrcTableMem);
    GlobalFree(gStub.hCrcTableMem);
}

// The stub's own file-write routine, in pfnFileWrite until the engine puts
// its own there: _lwrite's count, or -1 when the write failed outright.
TRNX_EXPORT int WINAPI StubFileWrite(HFILE file, LPCVOID bytes, UINT count) {
    return (int)_lwrite(file, (LPCSTR)bytes, count);
}

// Drains the nOutPos bytes at the start of the window and sets nOutPos to
// 0.  The sink is chosen now, from pMemOut: null is the file hOutput
// through pfnFileWrite (counted first, so a failed write is counted too; a
// count other than n sets fCancel and bError to 1), else memory at
// pMemOut, which advances.  While pMemEnd is set the memory sink stops
// there: the bytes that do not fit are dropped and the item is bad data
// (bError 2), so no item overruns the buffer it was given.  Both sinks
// fold the n bytes into lCrc.  With nOutPos 0 nothing at all happens.
void FlushOutput(void) {
    UINT n = gStub.nOutPos;
    if (n == 0) return;
    BYTE *out = gStub.pMemOut;
    if (!out) {
        // The counters add up over the whole run and wrap as unsigned
        // 32-bit numbers past 4 GiB (their record fields stay signed).
        if (gStub.abHeaderFlags[2] & HF2_COUNT_BYTES) gStub.lCountedBytes = (LONG)((DWORD)gStub.lCountedBytes + n);
        gStub.lWrittenBytes = (LONG)((DWORD)gStub.lWrittenBytes + n);
        if (gStub.pfnFileWrite(gStub.hOutput, gStub.pWindow, n) != (int)n) {
            gStub.fCancel = 1;
            gStub.bError = ITEM_ERROR_WRITE_FAILED;
        }
    }
    gStub.lCrc = Crc32Update(gStub.pWindow, n);
    if (out) {
        UINT room = n;
        BYTE *end = gPriv.pMemEnd;
        if (end) {
            room = out < end ? (UINT)(end - out) : 0;
            if (room > n) {
                room = n;
            } else if (room < n && gStub.bError == 0) {
                gStub.bError = ITEM_ERROR_BAD_DATA;
            }
        }
        __builtin_memcpy(out, gStub.pWindow, room);
        gStub.pMemOut = out + room;
    }
    gStub.nOutPos = 0;
}
