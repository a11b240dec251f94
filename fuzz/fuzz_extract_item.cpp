// Arbitrary bytes as one package item, through ExtractItem in both
// framings, to a bounded memory buffer and to a file-write routine.
//
// Input layout: byte 0 chooses the framing (bit 0), the sink (bit 1), a
// wrong stored CRC (bit 2) and a disk prompt that refuses (bit 3); the
// rest is the item as it lies in the package.  The decoder must end every
// item (no endless loop on input that runs out), never write past the
// memory buffer, and leave the arena empty after an item that completes.
#include "decoder/decoder.h"
#include "package/package_header.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char gPath[64];
static size_t gWritten;

static int WINAPI CountingWrite(HFILE, LPCVOID, UINT count) {
    gWritten += count;
    return (int)count;
}

static int WINAPI RefusingPrompt(LONG, LONG) { return 1; }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!InitBuffers()) abort();
    snprintf(gPath, sizeof gPath, "/tmp/trnx-fuzz-item-%d", (int)getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    uint8_t mode = data[0];
    const uint8_t *item = data + 1;
    size_t itemSize = size - 1;

    HFILE file = _lcreat(gPath, 0);
    if (file == HFILE_ERROR) abort();
    if (itemSize) _lwrite(file, (LPCSTR)item, (UINT)itemSize);
    _llseek(file, 0, FILE_BEGIN);

    gStub.fCancel = 0;
    gStub.bError = 0;
    gStub.abHeaderFlags[1] = (mode & 1) ? HF1_ZIP_FRAMING : 0;
    gStub.abHeaderFlags[2] = HF2_COUNT_BYTES;
    gStub.pfnFileWrite = CountingWrite;
    gStub.pfnUpdateScreen = nullptr;
    gPriv.pfnDiskPrompt = (mode & 8) ? RefusingPrompt : nullptr;
    gStub.hArchive = file;
    gStub.nOutPos = 0;

    // The memory buffer is as large as a stub item may be declared; the
    // bound keeps every byte inside it (the sanitizer checks the rest).
    static const size_t kCapacity = 1 << 16;
    uint8_t *memory = (mode & 2) ? nullptr : (uint8_t *)malloc(kCapacity);
    gStub.pMemOut = memory;
    gPriv.pMemEnd = memory ? memory + kCapacity : nullptr;
    gWritten = 0;

    DWORD stored = 0;
    int r = ExtractItem(file, 1, (LONG)itemSize, (mode & 4) ? nullptr : &stored);
    if (r == 0 && gStub.bError == 0 && !gStub.fCancel && gStub.nArenaUsers != 0) abort();
    if (memory && (gStub.pMemOut < memory || gStub.pMemOut > memory + kCapacity)) abort();

    // A failed item leaves its tables to the next completed item; give
    // them back here so that each input starts from an empty arena.
    while (gStub.nArenaUsers != 0) ArenaFree(nullptr);
    gStub.pMemOut = nullptr;
    gPriv.pMemEnd = nullptr;
    free(memory);
    _lclose(file);
    return 0;
}
