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

// Builds the tree for the n code lengths in `lengths` (each 0..16), storing
// its first-level table in *table and its first-level bits in *bits (in:
// the wanted bits; out: raised to the shortest and lowered to the longest
// length).  Symbols below s are literals (below 256) or end of block; a
// symbol i >= s takes bases[i - s] and the low byte of extras[i - s] as its
// value and operation.  Each table is counted into nTableEntries.
// Returns 0 for a complete code, a code of one 1-bit code, or no code at
// all (*table null, *bits 0, nothing allocated); -1 for any other
// incomplete code (fully built, the unused patterns invalid); -2 when the
// arena is exhausted (this call's tables released again); -3 for an
// over-subscribed code (nothing allocated, *table not written).
//
// Why the indexes stay in range: after the over-subscription test the code
// plus its left-over patterns fills the code space exactly, so the pattern
// walk visits every index of every table once per fill step and wraps to 0
// after the last code; a table of j bits is only indexed by pattern >> w,
// which is below 2^j because the pattern has at most w + j significant bits
// while codes of its length are being placed.
int BuildCodeTable(UINT n, UINT s, const LONG *lengths, const WORD *bases, const WORD *extras,
                   CodeEntry **table, LONG *bits) {
    UINT count[MAX_CODE_LENGTH + 1];  // codes of each length
    UINT offset[MAX_CODE_LENGTH + 2];  // where each length starts in `sorted`
    UINT sorted[MAX_SYMBOLS];          // symbols by length, then by value
    CodeEntry *levelTable[MAX_CODE_LENGTH];  // current table of each level
    UINT levelSize[MAX_CODE_LENGTH];   // its number of lookup entries
    UINT levelPattern[MAX_CODE_LENGTH];  // pattern that opened each level

    for (int k = 0; k <= MAX_CODE_LENGTH; k++) count[k] = 0;
    for (UINT i = 0; i < n; i++) count[lengths[i]]++;
    if (count[0] == n) {
        *table = nullptr;
        *bits = 0;
        return 0;
    }

    int kmin = 1;
    while (count[kmin] == 0) kmin++;
    int g = MAX_CODE_LENGTH;
    while (count[g] == 0) g--;
    int l = *bits;
    if (l < kmin) l = kmin;
    if (l > g) l = g;
    *bits = l;

    // y counts the patterns of the current length still free; it stays
    // within 2^16 since it is at most doubled from 2^kmin to 2^g.
    LONG y = 1L << kmin;
    for (int j = kmin; j < g; j++, y <<= 1) {
        y -= (LONG)count[j];
        if (y < 0) return -3;
    }
    y -= (LONG)count[g];
    if (y < 0) return -3;
    // The left-over patterns become codes of length g without a symbol.
    count[g] += (UINT)y;

    offset[1] = 0;
    for (int k = 1; k < MAX_CODE_LENGTH; k++) offset[k + 1] = offset[k] + count[k];
    for (UINT i = 0; i < n; i++) {
        if (lengths[i] != 0) sorted[offset[lengths[i]]++] = i;
    }
    UINT listed = n - count[0];

    int h = -1;         // level of the current table
    int w = -l;         // bits decoded before the current table
    UINT pattern = 0;   // current code, first bit read in bit 0
    UINT next = 0;      // next listed symbol
    CodeEntry **tail = table;  // where the next table's address goes
    CodeEntry *q = nullptr;    // current table
    UINT qSize = 0;            // its number of lookup entries
    // One working entry carries over from code to code, so an invalid
    // entry keeps the value of the entry built before it (the code-length
    // decoder relies on this for a single one-bit code).
    CodeEntry r;
    r.pLink = nullptr;
    r.wValue = 0;
    r.bBits = 0;
    r.bOp = 0;

    for (int k = kmin; k <= g; k++) {
        UINT a = count[k];
        while (a-- != 0) {
            // a is now the number of codes of length k after this one.
            while (k > w + l) {
                h++;
                w += l;
                int z = g - w < l ? g - w : l;  // most bits for this table
                int j = k - w;
                UINT f = 1u << j;
                if (f > a + 1 && j < z) {
                    // Too few codes of length k for a j-bit table: widen it
                    // while the longer codes still fill the extra bits.
                    f -= a + 1;
                    int xk = k;
                    while (++j < z) {
                        f <<= 1;
                        if (f <= count[++xk]) break;
                        f -= count[xk];
                    }
                }
                UINT size = 1u << j;
                CodeEntry *block = (CodeEntry *)ArenaAlloc((LONG)((size + 1) * sizeof(CodeEntry)));
                if (!block) {
                    if (h > 0) FreeCodeTable(levelTable[0]);
                    return -2;
                }
                gStub.nTableEntries += (LONG)(size + 1);
                *tail = block + 1;
                tail = &block->pLink;
                block->pLink = nullptr;
                q = block + 1;
                qSize = size;
                levelTable[h] = q;
                levelSize[h] = size;
                if (h > 0) {
                    levelPattern[h] = pattern;
                    r.bBits = (BYTE)l;
                    r.bOp = (BYTE)(16 + j);
                    r.pLink = q;
                    levelTable[h - 1][pattern >> (w - l)] = r;
                }
            }

            r.bBits = (BYTE)(k - w);
            if (next >= listed) {
                r.bOp = CODE_OP_INVALID;
            } else {
                UINT symbol = sorted[next++];
                if (symbol < s) {
                    r.bOp = symbol < 256 ? CODE_OP_LITERAL : CODE_OP_END_OF_BLOCK;
                    r.wValue = (WORD)symbol;
                } else {
                    r.bOp = (BYTE)(extras[symbol - s] & 0xFFu);
                    r.wValue = bases[symbol - s];
                }
            }

            UINT step = 1u << (k - w);
            for (UINT i = pattern >> w; i < qSize; i += step) q[i] = r;

            // Next code of length k: add 1 to the bit-reversed pattern.
            UINT bit = 1u << (k - 1);
            while (pattern & bit) {
                pattern ^= bit;
                bit >>= 1;
            }
            pattern ^= bit;

            // Back up past the tables this code finished.
            while (h > 0 && (pattern & ((1u << w) - 1)) != levelPattern[h]) {
                h--;
                w -= l;
                q = levelTable[h];
                qSize = levelSize[h];
            }
        }
    }
    return (y != 0 && g != 1) ? -1 : 0;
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
