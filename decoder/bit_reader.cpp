// Compressed input: the 32 KB input buffer and its refill, with the
// engine's disk prompt when a read comes back empty.  FetchBits and
// DropBits live in decoder.h so that the block decoders inline them.
#include "decoder/decoder.h"

// Reads the next chunk of the current item, at most 32,768 bytes and never
// more than lInRemaining, into pInBuf.  Returns its first byte (0..255),
// leaving nInPos at 1 so that FetchBits hands out the rest; or -1, with the
// buffer state untouched, when fCancel is set, when the read yields nothing
// and no prompt (or a prompt answering non-zero) brings another disk, or
// when lInRemaining is negative (an item smaller than its framing: such a
// read has no meaning and is not attempted).  A successful read advances
// lArchivePos, so that after a disk prompt lArchivePos - lDiskBase is the
// position of the next compressed byte in hArchive.
int RefillInput(void) {
    if (gStub.fCancel) return -1;
    gStub.lRefillWord = 0;
    LONG remaining = gStub.lInRemaining;
    if (remaining < 0) return -1;
    UINT wanted = remaining > (LONG)INPUT_CHUNK_SIZE ? INPUT_CHUNK_SIZE : (UINT)remaining;
    UINT n = _lread(gStub.hInput, gStub.pInBuf, wanted);
    if (n == 0 || n == (UINT)HFILE_ERROR) {
        if (!gPriv.pfnDiskPrompt) return -1;
        if (gPriv.pfnDiskPrompt(gStub.lInRemaining, (LONG)wanted) != 0) return -1;
        gStub.hInput = gStub.hArchive;
        _llseek(gStub.hArchive, gStub.lArchivePos - gStub.lDiskBase, FILE_BEGIN);
        n = _lread(gStub.hInput, gStub.pInBuf, wanted);
        if (n == 0 || n == (UINT)HFILE_ERROR) return -1;
    }
    // _lread never returns more than it was asked for; the clamp keeps a
    // misbehaving replacement from pointing nInCount past the buffer.
    if (n > wanted) n = wanted;
    gStub.lInRemaining -= (LONG)n;
    gStub.lArchivePos += (LONG)n;
    gStub.nInCount = n;
    gStub.nInPos = 1;
    return gStub.pInBuf[0];
}
