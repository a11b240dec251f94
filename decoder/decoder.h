// The stub's DEFLATE item decoder.  All of its state lives in the StubBlock
// (record/stub_record.h) so that the engine, which calls ExtractItem through
// pfnExtractItem, can steer and read it between and during extractions.
//
// Conventions: routines return DECODE_OK or one of the negative results
// below; the outcome of an extraction is carried by gStub.fCancel and
// gStub.bError, which the stub never clears.
#ifndef TRNX_DECODER_DECODER_H
#define TRNX_DECODER_DECODER_H

#include "platform/win32.h"
#include "record/stub_record.h"

// Results of the decoder's routines.  The values are what engines and
// stored packages see (ExtractItem passes a block's result on), so several
// meanings share a value; each meaning still has its own name.
const int DECODE_OK = 0;
const int DECODE_BAD_DATA = -1;            // a stream that breaks the format
const int DECODE_INVALID_CODE = -1;        // a pattern no symbol takes, or symbol 286/287
const int DECODE_STOPPED = -1;             // fCancel, or input run dry past the item
const int DECODE_RESERVED_BLOCK_TYPE = -2; // block type 3
const int DECODE_OUT_OF_MEMORY = -2;       // the table arena could not grow
const int DECODE_OVERSUBSCRIBED = -3;      // code lengths that overfill the code space
// BuildCodeTable's result for an incomplete code: the tables are built,
// the patterns no symbol takes are invalid entries, and the caller decides.
const int DECODE_INCOMPLETE_CODE = -1;

// Values of gStub.bError after an extraction (0: none).
const BYTE ITEM_ERROR_WRITE_FAILED = 1;    // the file sink wrote short; fCancel is set too
const BYTE ITEM_ERROR_BAD_DATA = 2;        // bad data, a CRC mismatch or an overrun sink

// Sizes of the three decoder buffers.
#define WINDOW_SIZE 32768u           // output window positions in use
#define WINDOW_ALLOC_SIZE 65536u     // its allocation; the upper half is unused
#define INPUT_CHUNK_SIZE 32768u      // largest single input read
#define INPUT_BUFFER_SIZE 32832u     // input buffer allocation
#define CRC_TABLE_SIZE (256u * 4u)

// --- Item extraction -------------------------------------------------------

// Decodes one item (trailer or ZIP framing by abHeaderFlags[1] bit 0) from
// `input` to `output` (or to pMemOut while it is set).  `itemSize` counts the
// framing.  `storedCrc`, when not null, receives the item's stored CRC.
// Returns 0, or the non-zero code of the block that failed; the outcome is
// in fCancel and bError.
extern "C" int WINAPI ExtractItem(HFILE input, HFILE output, LONG itemSize, DWORD *storedCrc);

// --- Output window, sinks and CRC-32 ---------------------------------------

// Allocates the window, the input buffer and the CRC table and fills the
// table.  Returns FALSE when an allocation failed (nothing is then usable).
BOOL InitBuffers(void);
// Unlocks and frees the three buffers; the fields keep their values.
void FreeBuffers(void);
// CRC-32 (reflected 0xEDB88320) over one shared register.  Null `bytes`
// resets the register and returns 0.  Returns the finished CRC of all bytes
// since the last reset.
extern "C" DWORD WINAPI Crc32Update(const BYTE *bytes, DWORD count);
// Fills pCrcTable and the private tables of the faster paths, and chooses
// the widest path the processor has (InitBuffers calls it).
void Crc32MakeTables(void);
// The paths of Crc32Update, narrowest first: slicing tables, carry-less
// multiplication on 128-bit registers, the same on 256-bit registers.
enum { CRC32_PATH_TABLES, CRC32_PATH_CLMUL, CRC32_PATH_CLMUL256 };
// Limits Crc32Update to `widest` or the widest path the processor has,
// whichever is narrower, and returns the path now in use, so that tests
// can compare every path on one machine.
int Crc32UsePath(int widest);
// Drains nOutPos bytes from the window to the memory or file sink.
void FlushOutput(void);
// The stub's file-write routine: _lwrite with its three arguments.
TRNX_EXPORT int WINAPI StubFileWrite(HFILE file, LPCVOID bytes, UINT count);

// --- Block decoding --------------------------------------------------------

int DecodeBlock(LONG *lastBlock);
int CopyStoredBlock(void);
int DecodeFixedBlock(void);
int DecodeDynamicBlock(void);

// --- Decoding tables and arena ---------------------------------------------

// One 8-byte decoding-table entry on the 32-bit target.
struct CodeEntry {
    CodeEntry *pLink;  // 0 link: sub-table; header: next table of the chain
    WORD wValue;       // 4 literal, base length or distance, or symbol
    BYTE bBits;        // 6 bits to drop when this entry is taken
    BYTE bOp;          // 7 0..13 extra bits, 15 end, 16 literal, 17..32 link,
                       //   99 invalid symbol, 255 invalid code
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(CodeEntry) == 8, "CodeEntry is 8 bytes");
#endif

#define CODE_OP_END_OF_BLOCK 15
#define CODE_OP_LITERAL 16
#define CODE_OP_LINK 16  // a link's bOp is this plus its sub-table's bits
#define CODE_OP_INVALID_SYMBOL 99
#define CODE_OP_INVALID 255

int DecodeSymbols(CodeEntry *literalTree, LONG literalBits, CodeEntry *distanceTree, LONG distanceBits);
// The fast loop inside DecodeSymbols: decodes literals and matches with
// the bit state in registers and its own lookup tables while the input
// buffer and the window have room for the longest symbol, and stops before
// the first symbol it does not finish (end of block, bad data, the edges);
// the bit state, the window position and nInPos come back as DecodeSymbols
// would have them.  Needs first-level bits of at most FAST_LOOKUP_BITS_MAX
// in the shared trees, and its tables built for the block.
#define FAST_LOOKUP_BITS_MAX 12
// TRUE (the default) lets DecodeSymbols use the fast loop; tests turn it
// off to compare both ways of decoding one stream.
extern BOOL gFastLoopOn;
// Builds the fast loop's private tables for the block about to be decoded
// from the code lengths of an accepted code (nl literal/length and nd
// distance lengths); returns FALSE, and the block is decoded by the
// careful loop alone, when the fast loop is off or the tables do not fit.
BOOL FastTablesBuild(const LONG *literalLengths, UINT nl, const LONG *distanceLengths, UINT nd);
// Whether the last FastTablesBuild made usable tables that no DecodeSymbols
// has taken yet; taking them marks them used.
BOOL FastTablesTake(void);
void DecodeSymbolsFast(DWORD *bitBuf, UINT *bitCount, UINT *outPos);
int BuildCodeTable(UINT n, UINT s, const LONG *lengths, const WORD *bases, const WORD *extras,
                   CodeEntry **table, LONG *bits);
CodeEntry *FreeCodeTable(CodeEntry *table);

#define ARENA_CHUNK_SIZE 0x7ff0
void *ArenaAlloc(LONG size);
void ArenaFree(void *block);

// A chunk of the table arena begins with this header; the blocks follow it
// back to back.  On the 32-bit target it is 8 bytes, so a chunk offers
// 0x7ff0 - 8 = 32,744 bytes to its blocks.
struct ArenaChunk {
    HGLOBAL hChunkMem;     // 0 the chunk's memory handle
    BYTE *pNextChunk;      // 4 next newer chunk, null for the newest
};
#define ARENA_CHUNK_USABLE ((LONG)(ARENA_CHUNK_SIZE - sizeof(ArenaChunk)))

// --- Compressed input and bit reader ---------------------------------------

// A well-formed item never takes more than this many fill bytes: only the
// lookup of its final end-of-block code may reach past its data, and a
// lookup fetches at most 16 bits of which the code itself holds at least
// one, so at most 15 bits (2 bytes) come from beyond the end.
#define FILL_BYTES_MAX 2u

int RefillInput(void);

// Makes *bitBuf hold at least n bits (n <= 16) by appending whole input
// bytes above the *bitCount valid bits; a failed refill contributes the
// fill byte and is counted in nFillBytes.  With *bitCount < n on entry it
// ends with n <= *bitCount <= n + 7, so the buffer never holds more than 23
// bits and the shifts below stay inside 32.
inline void FetchBits(UINT n, DWORD *bitBuf, UINT *bitCount) {
    while (*bitCount < n) {
        DWORD byte;
        if (gStub.nInPos < gStub.nInCount) {
            byte = gStub.pInBuf[gStub.nInPos++];
        } else {
            int first = RefillInput();
            if (first < 0) gPriv.nFillBytes++;
            byte = (DWORD)first & 0xFFu;
        }
        *bitBuf |= byte << *bitCount;
        *bitCount += 8;
    }
}

// Removes the n lowest bits; n never exceeds *bitCount.
inline void DropBits(UINT n, DWORD *bitBuf, UINT *bitCount) {
    *bitBuf >>= n;
    *bitCount -= n;
}

// True when the block decoders must stop at their next test: a cancel, or
// input that has run dry beyond what a well-formed item can ask for.  The
// caller then reports bad data unless fCancel is set.
inline BOOL DecodeMustStop(void) {
    return gStub.fCancel || gPriv.nFillBytes > FILL_BYTES_MAX;
}

#endif
