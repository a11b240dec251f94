// Decoding tables for canonical Huffman codes, and the arena they live in.
//
// A code becomes a tree of lookup tables: a first-level table indexed by
// the next `bits` input bits (first bit read in bit 0), and sub-tables for
// the codes longer than the level above covers.  Every table is one arena
// block of 2^j + 1 entries whose first entry is a header; the headers chain
// the tables of one tree in allocation order, so the tree is released by
// walking that chain.
#include "decoder/decoder.h"

// Code lengths run from 0 to 16, and no alphabet has more than 288 symbols
// (the fixed literal/length code); tables nest at most 16 levels deep.
#define MAX_CODE_LENGTH 16
#define MAX_SYMBOLS 288

// The shape of a code: how many codes have each length, the shortest and
// longest length, and how many patterns of the longest length no symbol
// takes.
struct CodeShape {
    UINT count[MAX_CODE_LENGTH + 1];  // codes of each length; count[0]: unused symbols
    int shortest;                     // shortest non-zero length
    int longest;                      // longest length
    UINT unusedPatterns;              // patterns of the longest length left free
};

// Counting: how many codes have each length, and the shortest and longest
// length.  Returns FALSE for a code with no lengths at all.
static BOOL CountLengths(UINT n, const LONG *lengths, CodeShape *shape) {
    UINT *count = shape->count;
    for (int length = 0; length <= MAX_CODE_LENGTH; length++) count[length] = 0;
    for (UINT i = 0; i < n; i++) count[lengths[i]]++;
    if (count[0] == n) return FALSE;
    int shortest = 1;
    while (count[shortest] == 0) shortest++;
    int longest = MAX_CODE_LENGTH;
    while (count[longest] == 0) longest--;
    shape->shortest = shortest;
    shape->longest = longest;
    return TRUE;
}

// Checking: a code may not claim more patterns than exist.  Returns
// DECODE_OK, or DECODE_OVERSUBSCRIBED.  The left-over patterns are added to
// the count of the longest length: from here on they are codes of that
// length without a symbol, which the filling makes invalid entries.
static int CheckLengths(CodeShape *shape) {
    UINT *count = shape->count;
    // The patterns of the current length still free; at most doubled from
    // 2^shortest to 2^longest, so it stays within 2^16.
    LONG free = 1L << shape->shortest;
    for (int length = shape->shortest; length < shape->longest; length++, free <<= 1) {
        free -= (LONG)count[length];
        if (free < 0) return DECODE_OVERSUBSCRIBED;
    }
    free -= (LONG)count[shape->longest];
    if (free < 0) return DECODE_OVERSUBSCRIBED;
    count[shape->longest] += (UINT)free;
    shape->unusedPatterns = (UINT)free;
    return DECODE_OK;
}

// Sorting: lists the symbols that have a code, by increasing length and,
// within one length, by increasing symbol (the canonical order in which
// their codes are assigned).  Returns how many were listed.
static UINT SortSymbolsByLength(UINT n, const LONG *lengths, const UINT *count, UINT *sorted) {
    UINT start[MAX_CODE_LENGTH + 1];  // where each length begins in `sorted`
    start[1] = 0;
    for (int length = 1; length < MAX_CODE_LENGTH; length++) start[length + 1] = start[length] + count[length];
    for (UINT symbol = 0; symbol < n; symbol++) {
        if (lengths[symbol] != 0) sorted[start[lengths[symbol]]++] = symbol;
    }
    return n - count[0];
}

// How many bits a table opened for codes of `length` gets, when the bits
// decoded before it are `decodedBits` and `codesAfter` codes of that
// length follow the current one.  It starts at the bits this length needs;
// while those codes leave part of the table empty, the table is widened one
// bit at a time as long as the longer codes fill the added patterns, up to
// `maxBits`.
static int TableBitsFor(const CodeShape *shape, int length, int decodedBits, UINT codesAfter, int maxBits) {
    int bits = length - decodedBits;
    UINT patternsLeft = 1u << bits;
    if (patternsLeft > codesAfter + 1 && bits < maxBits) {
        patternsLeft -= codesAfter + 1;
        int longer = length;
        while (++bits < maxBits) {
            patternsLeft <<= 1;
            if (patternsLeft <= shape->count[++longer]) break;
            patternsLeft -= shape->count[longer];
        }
    }
    return bits;
}

// Filling: walks the codes in canonical order (by length, then symbol),
// opening a table one level deeper whenever a code is longer than the
// tables so far cover, and writes each code's entry at every index whose
// low bits are the code's pattern.  Returns DECODE_OK, or
// DECODE_OUT_OF_MEMORY with this call's tables released.
//
// Why the indexes stay in range: after the over-subscription check the code
// plus its left-over patterns fills the code space exactly, so the pattern
// walk visits every index of every table once per fill step and wraps to 0
// after the last code; a table of j bits is only indexed by pattern >> w,
// which is below 2^j because the pattern has at most w + j significant bits
// while codes of its length are being placed.
static int FillTables(const CodeShape *shape, const UINT *sorted, UINT listed, UINT s, const WORD *bases,
                      const WORD *extras, int lookupBits, CodeEntry **table) {
    CodeEntry *levelTable[MAX_CODE_LENGTH];  // current table of each level
    UINT levelSize[MAX_CODE_LENGTH];         // its number of lookup entries
    UINT levelPattern[MAX_CODE_LENGTH];      // pattern that opened each level

    int level = -1;                 // level of the current table
    int decodedBits = -lookupBits;  // bits decoded before the current table
    UINT pattern = 0;               // current code, first bit read in bit 0
    UINT next = 0;                  // next listed symbol
    CodeEntry **tail = table;       // where the next table's address goes
    CodeEntry *current = nullptr;   // current table
    UINT currentSize = 0;           // its number of lookup entries
    // One working entry carries over from code to code, so an invalid
    // entry keeps the value of the entry built before it (the code-length
    // decoder relies on this for a single one-bit code).
    CodeEntry entry;
    entry.pLink = nullptr;
    entry.wValue = 0;
    entry.bBits = 0;
    entry.bOp = 0;

    for (int length = shape->shortest; length <= shape->longest; length++) {
        UINT codesAfter = shape->count[length];
        while (codesAfter-- != 0) {
            // codesAfter is now the number of codes of this length after
            // the current one.
            while (length > decodedBits + lookupBits) {
                level++;
                decodedBits += lookupBits;
                int maxBits = shape->longest - decodedBits < lookupBits ? shape->longest - decodedBits : lookupBits;
                int bits = TableBitsFor(shape, length, decodedBits, codesAfter, maxBits);
                UINT size = 1u << bits;
                CodeEntry *block = (CodeEntry *)ArenaAlloc((LONG)((size + 1) * sizeof(CodeEntry)));
                if (!block) {
                    if (level > 0) FreeCodeTable(levelTable[0]);
                    return DECODE_OUT_OF_MEMORY;
                }
                gStub.nTableEntries += (LONG)(size + 1);
                *tail = block + 1;
                tail = &block->pLink;
                block->pLink = nullptr;
                current = block + 1;
                currentSize = size;
                levelTable[level] = current;
                levelSize[level] = size;
                if (level > 0) {
                    // A link to the new table from the level above.
                    levelPattern[level] = pattern;
                    entry.bBits = (BYTE)lookupBits;
                    entry.bOp = (BYTE)(CODE_OP_LINK + bits);
                    entry.pLink = current;
                    levelTable[level - 1][pattern >> (decodedBits - lookupBits)] = entry;
                }
            }

            entry.bBits = (BYTE)(length - decodedBits);
            if (next >= listed) {
                entry.bOp = CODE_OP_INVALID;
            } else {
                UINT symbol = sorted[next++];
                if (symbol < s) {
                    entry.bOp = symbol < 256 ? CODE_OP_LITERAL : CODE_OP_END_OF_BLOCK;
                    entry.wValue = (WORD)symbol;
                } else {
                    entry.bOp = (BYTE)(extras[symbol - s] & 0xFFu);
                    entry.wValue = bases[symbol - s];
                }
            }

            UINT step = 1u << (length - decodedBits);
            for (UINT i = pattern >> decodedBits; i < currentSize; i += step) current[i] = entry;

            // Next code of this length: add 1 to the bit-reversed pattern.
            UINT bit = 1u << (length - 1);
            while (pattern & bit) {
                pattern ^= bit;
                bit >>= 1;
            }
            pattern ^= bit;

            // Back up past the tables this code finished.
            while (level > 0 && (pattern & ((1u << decodedBits) - 1)) != levelPattern[level]) {
                level--;
                decodedBits -= lookupBits;
                current = levelTable[level];
                currentSize = levelSize[level];
            }
        }
    }
    return DECODE_OK;
}

// Builds the tree for the n code lengths in `lengths` (each 0..16), storing
// its first-level table in *table and its first-level bits in *bits (in:
// the wanted bits; out: raised to the shortest and lowered to the longest
// length).  Symbols below s are literals (below 256) or end of block; a
// symbol i >= s takes bases[i - s] and the low byte of extras[i - s] as its
// value and operation.  Each table is counted into nTableEntries.
// Returns DECODE_OK for a complete code, a code of one 1-bit code, or no
// code at all (*table null, *bits 0, nothing allocated);
// DECODE_INCOMPLETE_CODE for any other incomplete code (fully built, the
// unused patterns invalid); DECODE_OUT_OF_MEMORY when the arena is
// exhausted (this call's tables released again); DECODE_OVERSUBSCRIBED
// (nothing allocated, *table not written).
int BuildCodeTable(UINT n, UINT s, const LONG *lengths, const WORD *bases, const WORD *extras,
                   CodeEntry **table, LONG *bits) {
    CodeShape shape;
    if (!CountLengths(n, lengths, &shape)) {
        *table = nullptr;
        *bits = 0;
        return DECODE_OK;
    }
    // The first-level bits are returned even for an over-subscribed code.
    int lookupBits = *bits;
    if (lookupBits < shape.shortest) lookupBits = shape.shortest;
    if (lookupBits > shape.longest) lookupBits = shape.longest;
    *bits = lookupBits;

    int r = CheckLengths(&shape);
    if (r != DECODE_OK) return r;

    UINT sorted[MAX_SYMBOLS];
    UINT listed = SortSymbolsByLength(n, lengths, shape.count, sorted);
    r = FillTables(&shape, sorted, listed, s, bases, extras, lookupBits, table);
    if (r != DECODE_OK) return r;
    return (shape.unusedPatterns != 0 && shape.longest != 1) ? DECODE_INCOMPLETE_CODE : DECODE_OK;
}

// Releases every table of the chain that starts at `table` (a first-level
// table, addressed one entry past its header); null releases nothing.
CodeEntry *FreeCodeTable(CodeEntry *table) {
    while (table) {
        CodeEntry *next = table[-1].pLink;
        ArenaFree(table - 1);
        table = next;
    }
    return nullptr;
}

// Hands out `size` bytes from the newest chunk, or from a fresh chunk when
// the newest has no more than `size` bytes left (so a block never ends on
// a chunk's last byte, and what is left of the old chunk is never used).
// Every call counts one user, whether it succeeds or not.  Returns null
// when no chunk can be obtained, and also for a request that no chunk could
// hold (above ARENA_CHUNK_USABLE, or negative): no block ever ends past its
// chunk.
void *ArenaAlloc(LONG size) {
    gStub.nArenaUsers++;
    if (size < 0 || size > ARENA_CHUNK_USABLE) return nullptr;
    if (gStub.pArenaNext && (gStub.pArenaLast + ARENA_CHUNK_SIZE) - gStub.pArenaNext > size) {
        BYTE *block = gStub.pArenaNext;
        gStub.pArenaNext += size;
        return block;
    }
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, ARENA_CHUNK_SIZE);
    if (!handle) return nullptr;
    ArenaChunk *chunk = (ArenaChunk *)GlobalLock(handle);
    if (!chunk) {
        GlobalFree(handle);
        return nullptr;
    }
    chunk->hChunkMem = handle;
    chunk->pNextChunk = nullptr;
    if (!gStub.pArenaFirst) {
        gStub.pArenaFirst = (BYTE *)chunk;
    } else {
        ((ArenaChunk *)gStub.pArenaLast)->pNextChunk = (BYTE *)chunk;
    }
    gStub.pArenaLast = (BYTE *)chunk;
    BYTE *block = (BYTE *)(chunk + 1);
    gStub.pArenaNext = block + size;
    return block;
}

// Counts one user off; the last one gives every chunk back and empties the
// arena.  The block's address is not looked at: blocks are never freed one
// by one.
void ArenaFree(void * /*block*/) {
    gStub.nArenaUsers--;
    if (gStub.nArenaUsers != 0 || !gStub.pArenaFirst) return;
    BYTE *chunk = gStub.pArenaFirst;
    while (chunk) {
        ArenaChunk *header = (ArenaChunk *)chunk;
        BYTE *next = header->pNextChunk;
        HGLOBAL handle = header->hChunkMem;
        GlobalUnlock(handle);
        GlobalFree(handle);
        chunk = next;
    }
    gStub.pArenaNext = nullptr;
    gStub.pArenaLast = nullptr;
    gStub.pArenaFirst = nullptr;
}
