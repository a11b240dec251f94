// Item extraction: the framing of one package item around its raw DEFLATE
// stream, the block loop, and the CRC-32 check at the end.
#include "decoder/decoder.h"
#include "package/format.h"

static DWORD ReadLittleEndian32(const BYTE *p) {
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

// Reads `count` framing bytes (a ZIP local header's tail, a CRC-32
// trailer) from *input.  When the file runs out first, the engine's disk
// prompt is asked for the rest, as a refill asks for compressed bytes: an
// item may be cut anywhere between two volumes, its framing included.  On
// 0 the rest comes from hArchive at lArchivePos - lDiskBase, which becomes
// the input.  Bytes that cannot be had stay as they were (zero): the item
// then fails through its CRC-32.
static void ReadFraming(HFILE *input, BYTE *bytes, UINT count) {
    UINT got = _lread(*input, bytes, count);
    if (got == (UINT)HFILE_ERROR) got = 0;
    if (got >= count || !gPriv.pfnDiskPrompt || gStub.fCancel) return;
    gStub.hInput = *input;
    if (gPriv.pfnDiskPrompt(gStub.lInRemaining, (LONG)(count - got)) != 0) return;
    *input = gStub.hArchive;
    gStub.hInput = *input;
    _llseek(*input, gStub.lArchivePos - gStub.lDiskBase, FILE_BEGIN);
    _lread(*input, bytes + got, count - got);
}

// An item whose framing cannot be read ends as bad data before any
// compressed byte is read.  A cancel keeps its own meaning.
static int FailFraming(void) {
    if (!gStub.fCancel) gStub.bError = ITEM_ERROR_BAD_DATA;
    return DECODE_BAD_DATA;
}

// The end of an item in either framing: in trailer framing the 4-byte
// trailer is read from where the data ended (it is the stored CRC); a
// stored CRC that differs from lCrc makes the item bad data unless a stop
// or an earlier error already decided its outcome.  The stored value goes
// to *storedCrc (when not null) whether it matched or not, and the table
// arena is emptied.
static int FinishItem(BOOL zip, DWORD crc, DWORD *storedCrc) {
    if (!zip) {
        // Every compressed byte has been read and no read asked for more
        // than lInRemaining, so for a well-formed item the file stands at
        // the trailer.
        BYTE trailer[ITEM_TRAILER_SIZE] = {0, 0, 0, 0};
        ReadFraming(&gStub.hInput, trailer, ITEM_TRAILER_SIZE);
        crc = ReadLittleEndian32(trailer);
    }
    if (crc != gStub.lCrc && !gStub.fCancel && gStub.bError == 0) gStub.bError = ITEM_ERROR_BAD_DATA;
    if (storedCrc) *storedCrc = crc;

    while (gStub.nArenaUsers != 0) ArenaFree(nullptr);
    return DECODE_OK;
}

// Decodes one item from `input` to `output` (or to pMemOut while it is
// set); `itemSize` counts the framing chosen by abHeaderFlags[1] bit 0.
// In ZIP framing input -1 stands for hArchive at lArchivePos - lDiskBase,
// reached through the engine's disk prompt; the prompt is also asked when
// the framing runs past the end of a volume.  The stored CRC goes to
// *storedCrc (when not null) once the item has been decoded to its end.
//
// Returns DECODE_OK, or the result of the block that failed; DECODE_OK is not
// success: the outcome is in fCancel and bError (2 for bad data or a CRC
// mismatch), which are never cleared here.  An item whose size is smaller
// than its framing, and a ZIP item at input -1 with no prompt routine to
// reach the archive, end as bad data (DECODE_BAD_DATA, bError 2) without
// reading any compressed byte.  A trailer item of exactly 4 bytes (no
// data) has its trailer read and checked against the CRC of no bytes.
extern "C" int WINAPI ExtractItem(HFILE input, HFILE output, LONG itemSize, DWORD *storedCrc) {
    gStub.lInRemaining = itemSize;
    if (itemSize == 0) return DECODE_OK;

    BOOL zip = (gStub.abHeaderFlags[1] & HF1_ZIP_FRAMING) != 0;
    DWORD crc = 0;
    if (zip) {
        if (itemSize < ZIP_LOCAL_HEADER_SIZE) return FailFraming();
        if (input == HFILE_ERROR) {
            if (!gPriv.pfnDiskPrompt) return FailFraming();
            if (gPriv.pfnDiskPrompt(0, 0) != 0) return DECODE_OK;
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
        ReadFraming(&input, header, ZIP_HEADER_TAIL_SIZE);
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
    gStub.lCrc = Crc32Update(nullptr, 0);
    gStub.hInput = input;
    if (gStub.lInRemaining == 0) {
        // No compressed data.  A trailer item still carries the CRC of its
        // empty output: it is read, so that the next item starts after it,
        // and checked like any other.
        if (zip) return DECODE_OK;
        return FinishItem(zip, crc, storedCrc);
    }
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
        if (r != DECODE_OK) {
            if (!gStub.fCancel) gStub.bError = ITEM_ERROR_BAD_DATA;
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
    return FinishItem(zip, crc, storedCrc);
}
