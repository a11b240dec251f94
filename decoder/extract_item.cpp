// Item extraction: the framing of one package item around its raw DEFLATE
// stream, the block loop, and the CRC-32 check at the end.
#include "decoder/decoder.h"
#include "package/format.h"

static DWORD ReadLittleEndian32(const BYTE *p) {
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

// An item whose framing cannot be read ends as bad data before any
// compressed byte is read.  A cancel keeps its own meaning.
static int FailFraming(void) {
    if (!gStub.fCancel) gStub.bError = 2;
    return -1;
}

// Decodes one item from `input` to `output` (or to pMemOut while it is
// set); `itemSize` counts the framing chosen by abHeaderFlags[1] bit 0.
// In ZIP framing input -1 stands for hArchive at lArchivePos - lDiskBase,
// reached through the engine's disk prompt.  The stored CRC goes to
// *storedCrc (when not null) once the item has been decoded to its end.
//
// Returns 0, or the non-zero code of the block that failed; 0 is not
// success: the outcome is in fCancel and bError (2 for bad data or a CRC
// mismatch), which are never cleared here.  An item whose size is smaller
// than its framing, and a ZIP item at input -1 with no prompt routine to
// reach the archive, end as bad data (-1, bError 2) without reading any
// compressed byte.
STUB_EXPORT int WINAPI ExtractItem(HFILE input, HFILE output, LONG itemSize, DWORD *storedCrc) {
    gStub.lInRemaining = itemSize;
    if (itemSize == 0) return 0;

    BOOL zip = (gStub.abHeaderFlags[1] & HF1_ZIP_FRAMING) != 0;
    DWORD crc = 0;
    if (zip) {
        if (itemSize < ZIP_LOCAL_HEADER_SIZE) return FailFraming();
        if (input == HFILE_ERROR) {
            if (!gPriv.pfnDiskPrompt) return FailFraming();
            if (gPriv.pfnDiskPrompt(0, 0) != 0) return 0;
            input = gStub.hArchive;
            _llseek(input, gStub.lArchivePos - gStub.lDiskBase, FILE_BEGIN);
        }
        // The local header is skipped up to the CRC-32, its tail read to the
        // extra-field length, then the name and the extra field skipped.  A
        // short read leaves zeros: the item then fails through its data or
        // its CRC.
        BYTE header[ZIP_HEADER_TAIL_SIZE];
        for (int i = 0; i < ZIP_HEADER_TAIL_SIZE; i++) header[i] = 0;
        _llseek(input, ZIP_CRC_AT, FILE_CURRENT);
        _lread(input, header, ZIP_HEADER_TAIL_SIZE);
        crc = ReadLittleEndian32(header);
        const BYTE *lengths = header + (ZIP_NAME_LENGTH_AT - ZIP_CRC_AT);
        LONG nameLength = lengths[0] | (lengths[1] << 8);
        LONG extraLength = lengths[2] | (lengths[3] << 8);
        // Both lengths are below 2^16, so the sum cannot overflow.
        LONG remaining = itemSize - ZIP_LOCAL_HEADER_SIZE - nameLength - extraLength;
        gStub.lInRemaining = remaining;
        if (remaining < 0) return FailFraming();
        _llseek(input, nameLength + extraLength, FILE_CURRENT);
    } else {
        if (itemSize < ITEM_TRAILER_SIZE) return FailFraming();
        gStub.lInRemaining = itemSize - ITEM_TRAILER_SIZE;
    }
    if (gStub.lInRemaining == 0) return 0;

    gStub.lCrc = Crc32Update(nullptr, 0);
    gStub.hInput = input;
    gStub.hOutput = output;
    gStub.nBitCount = 0;
    gStub.nInCount = 0;
    gStub.nInPos = 0;
    gStub.nOutPos = 0;
    gStub.lBitBuf = 0;
    gPriv.nFillBytes = 0;

    LONG last;
    do {
        if (gStub.pfnUpdateScreen) gStub.pfnUpdateScreen(1);
        gStub.nTableEntries = 0;
        int r = DecodeBlock(&last);
        if (r != 0) {
            if (!gStub.fCancel) gStub.bError = 2;
            return r;
        }
    } while (!last && !gStub.fCancel && gStub.bError == 0);

    // Whole bytes still in the bit buffer were fetched ahead of need; they
    // go back to the input buffer (the file position stays as it is).
    while (gStub.nBitCount >= 8) {
        gStub.nBitCount -= 8;
        gStub.nInPos--;
    }
    FlushOutput();

    if (!zip) {
        // Every compressed byte has been read and no read asked for more
        // than lInRemaining, so for a well-formed item the file stands at
        // the trailer.
        BYTE trailer[ITEM_TRAILER_SIZE] = {0, 0, 0, 0};
        _lread(gStub.hInput, trailer, ITEM_TRAILER_SIZE);
        crc = ReadLittleEndian32(trailer);
    }
    if (crc != gStub.lCrc && !gStub.fCancel && gStub.bError == 0) gStub.bError = 2;
    if (storedCrc) *storedCrc = crc;

    while (gStub.nArenaUsers != 0) ArenaFree(nullptr);
    return 0;
}
