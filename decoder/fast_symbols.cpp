// The fast symbol loop: the bulk of every compressed block, decoded with
// the bit buffer, the input cursor and the window position in registers.
//
// DecodeSymbols (block_decoder.cpp) is the careful loop: one FetchBits per
// table level, every byte of input through the shared record, every edge
// (a refill, the window's end, a callback, a cancel, the end of the block,
// bad data) handled where it happens.  It hands the middle of a block to
// this loop whenever the input buffer and the window have room for the
// longest symbol, and takes over again at the first symbol this loop does
// not finish.  Nothing here calls out, so fCancel cannot change inside it,
// and the records' fields are only read on entry and written on exit.
//
// What makes it fast:
//   - its own lookup tables, built per block from the same code lengths
//     as the shared CodeEntry trees (which stay as they are for the
//     careful loop and for engines): 32-bit entries with 11 first-level
//     bits for literal/length codes and 8 for distances, so that nearly
//     every symbol takes one lookup, and a length or distance entry holds
//     its code's bits and extra bits together, consumed by one shift;
//   - the input loaded a machine word at a time (64 bits on 64-bit hosts,
//     32 on the stub) without a branch, so one refill covers three
//     literals or a whole length/distance pair on 64-bit hosts;
//   - matches copied a word at a time, short repeating patterns included,
//     running up to COPY_OVERRUN - 1 (31) bytes past the match's end;
//     those bytes are saved first and put back, since the window is a ring
//     and the positions just past the write point hold the oldest history.
//
// What it keeps: every byte written, and the careful loop's view of the
// input.  On exit the whole bytes it loaded ahead are handed back (the
// input position returns to the byte holding the next undecoded bit, but
// never below where it was on entry), so the careful loop, which fetches
// only what its next lookup needs, goes on from exactly the state it would
// have reached alone by its next fetch; in particular every refill, disk
// prompt and drain happens at the same point as without this loop, and an
// item ends with the same record.  A pattern its tables mark as one to
// leave (the end of the block, an invalid code, symbols 286 and 287) is
// left to the careful loop before any of its bits are taken.
#include "decoder/decoder.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the fast symbol loop loads input words in little-endian order"
#endif

#if defined(__x86_64__) || defined(_WIN64) || defined(__aarch64__)
typedef unsigned long long FastBits;
#else
typedef unsigned int FastBits;
#endif

// After a refill the buffer holds at least this many bits: the refill adds
// whole bytes until fewer than 8 bits of the word are free.
#define FAST_REFILLED_BITS (8u * (UINT)sizeof(FastBits) - 8u)
// The longest code, the most bits a length symbol takes (a 15-bit code
// with 5 extra bits) and the most a distance takes (15 + 13).
#define MAX_CODE_BITS 15u
#define MAX_LENGTH_SYMBOL_BITS 20u
#define MAX_DISTANCE_SYMBOL_BITS 28u
#define MAX_DISTANCE_EXTRA_BITS 13u
// A round starts only with this many input bytes left.  A refill loads a
// word and advances at most a word less one byte; a round refills at most
// twice on 64-bit hosts (7 + 8 bytes read) and four times on the stub's
// 32 bits (3 + 3 + 3 + 4).
#define FAST_INPUT_MARGIN 16u
// The window never fills here, so every drain is the careful loop's: a
// round writes the literals its refill covers (at most one per bit, so
// fewer than a word's bits) and starts only while they fit before the
// window's last position, and a match is copied only when it ends before
// that position too (else the loop leaves before its length symbol).
#define FAST_WINDOW_LIMIT (WINDOW_SIZE - 8u * (UINT)sizeof(FastBits))
// A match copy writes its first 32 bytes whatever its length, and whole
// 8- or 16-byte steps after them, so it may write up to one byte less than
// this past the match's end (into the window's unused upper half at most,
// since a match ends before position 32,768 here); this many are saved.
#define COPY_OVERRUN 32u

// --- The private tables ----------------------------------------------------
//
// Literal/length entries:
//   bit 31      a literal (the sign bit, so one test finds it)
//   bit 30      leave: end of block, an unused pattern, symbol 286 or 287
//   bit 29      a link to a sub-table
//   bits 16-28  the literal, the base length, or the sub-table's index
//   bits 8-11   the code's length in bits (a link: the sub-table's bits)
//   bits 0-7    the bits to drop: the code and its extra bits
// Distance entries:
//   bits 16-31  the base distance, or the sub-table's index
//   bit 15      leave: an unused pattern (fixed codes 30 and 31, the
//               other pattern of a single one-bit code, an empty code)
//   bit 14      a link to a sub-table
//   bits 8-11 and 0-7 as above
// A sub-table entry holds the whole code's length (first-level bits
// included), so the bits are dropped only once the symbol is known.
#define LIT_TABLE_BITS 11u
#define DIST_TABLE_BITS 8u
#define LIT_LITERAL 0x80000000u
#define LIT_LEAVE 0x40000000u
#define LIT_LINK 0x20000000u
#define LIT_VALUE_MASK 0x1FFFu
#define DIST_LEAVE 0x8000u
#define DIST_LINK 0x4000u
// First level plus sub-tables.  A complete code needs at most a few
// hundred sub-table entries at these widths; a code that would need more
// than these bounds is left to the careful loop as a whole.
#define LIT_TABLE_SIZE ((1u << LIT_TABLE_BITS) + 1024u)
#define DIST_TABLE_SIZE ((1u << DIST_TABLE_BITS) + 1024u)

// Private to the decoder (not in the shared record, not in the window an
// engine may look at): the current block's tables, and whether they are
// usable.
static DWORD sLitTable[LIT_TABLE_SIZE];
static DWORD sDistTable[DIST_TABLE_SIZE];
static BOOL sFastTablesReady;

// The table builder runs once per block, not once per symbol: it is built
// for size where the compiler takes a level per routine (GCC, which builds
// the stub); other compilers build it as the rest of the file.
#if defined(__GNUC__) && !defined(__clang__)
#define BUILT_FOR_SIZE __attribute__((optimize("Os")))
#else
#define BUILT_FOR_SIZE
#endif

// The private table entry of symbol `sym` with a code of `len` bits.
BUILT_FOR_SIZE static inline DWORD FastEntry(UINT sym, UINT len, BOOL literals) {
    if (!literals)
        return ((DWORD)gPriv.awDistanceBase[sym] << 16) | (len << 8) | (len + gPriv.awDistanceExtra[sym]);
    if (sym < 256) return LIT_LITERAL | (sym << 16) | (len << 8) | len;
    if (sym == 256 || sym >= 286) return LIT_LEAVE;
    return ((DWORD)gPriv.awLengthBase[sym - 257] << 16) | (len << 8) | (len + gPriv.awLengthExtra[sym - 257]);
}

// Steps the bit-reversed code r of `len` bits to the next code of the
// canonical order: the reversed form of adding one, so the carry runs
// down from the top bit.  A longer next code needs nothing more, since
// the zeros it appends are above r's bits.
#define NEXT_REVERSED_CODE(r, len)           \
    do {                                     \
        UINT bit_ = 1u << ((len) - 1);       \
        while ((r) & bit_) bit_ >>= 1;       \
        (r) = ((r) & (bit_ - 1)) | bit_;     \
    } while (0)

// Builds one private table for the canonical code given by `lengths` (n
// symbols, 0 to 15 bits each).  `literals` chooses the literal/length
// layout, else the distance layout.  Returns FALSE when the sub-tables
// would not fit.  The lengths come from a code that BuildCodeTable
// accepted; every pattern no symbol takes stays a leave entry.
//
// It runs once per block, so it does the least it can: the symbols are
// put in code order (by length, then by symbol) once, and each one's code
// is kept bit-reversed, in reading order, and counted up in that form;
// the tables are set to leave entries first only when the code is
// incomplete, since a complete code writes every entry itself.
BUILT_FOR_SIZE static BOOL BuildFastTable(DWORD *table, UINT size, UINT tableBits, const LONG *lengths, UINT n, BOOL literals) {
    UINT count[MAX_CODE_BITS + 1] = {0};
    UINT start[MAX_CODE_BITS + 2];
    WORD sorted[288];
    const DWORD leave = literals ? LIT_LEAVE : DIST_LEAVE;
    const UINT first = 1u << tableBits;
    UINT i, len, sym;

    for (sym = 0; sym < n; sym++) count[lengths[sym] & 15]++;
    count[0] = 0;
    // What is left of the code space after every length, in units of the
    // longest code: 0 for a complete code.
    LONG left = 1;
    start[1] = 0;
    for (len = 1; len <= MAX_CODE_BITS; len++) {
        left = 2 * left - (LONG)count[len];
        start[len + 1] = start[len] + count[len];
    }
    const BOOL complete = left == 0;
    for (sym = 0; sym < n; sym++) {
        len = (UINT)lengths[sym] & 15;
        if (len != 0) sorted[start[len]++] = (WORD)sym;
    }
    // Each start[len] has moved to the end of its length's symbols; no
    // code has 16 bits, so the last one counts them all.
    const UINT symbols = start[MAX_CODE_BITS + 1];

    // The short codes fill the first level, in code order, one length at
    // a time: the table as wide as the length before is doubled (each of
    // its entries stands for both values of the next bit), then this
    // length's codes go in.  A pattern no code of up to this length takes
    // holds a leave entry, doubled from the first two; the prefixes of
    // longer codes get theirs later.
    const UINT firstLong = start[tableBits];  // the end of the short codes
    UINT r = 0;
    table[0] = table[1] = leave;
    for (i = 0, len = 1; len <= tableBits; len++) {
        if (len > 1) __builtin_memcpy(table + (1u << (len - 1)), table, sizeof(DWORD) << (len - 1));
        for (; i < start[len]; i++) {
            table[r] = FastEntry(sorted[i], len, literals);
            NEXT_REVERSED_CODE(r, len);
        }
    }

    // Each first-level prefix of longer codes gets a sub-table as wide as
    // its longest code.  The codes come in code order, so the codes of one
    // prefix follow each other and the last of them is the longest.
    UINT used = first;
    i = firstLong;
    while (i < symbols) {
        const UINT prefix = r & (first - 1);
        UINT end = i, next = r, longest;
        do {
            longest = (UINT)lengths[sorted[end++]];
            NEXT_REVERSED_CODE(next, longest);
        } while (end < symbols && (next & (first - 1)) == prefix);
        const UINT subBits = longest - tableBits;
        const UINT span = 1u << subBits;
        if (used + span > size) return FALSE;
        table[prefix] = (literals ? LIT_LINK : DIST_LINK) | (used << 16) | (subBits << 8);
        DWORD *const sub = table + used;
        if (!complete) {
            for (UINT j = 0; j < span; j++) sub[j] = leave;
        }
        for (; i < end; i++) {
            sym = sorted[i];
            len = (UINT)lengths[sym];
            DWORD e = FastEntry(sym, len, literals);
            for (UINT j = r >> tableBits; j < span; j += 1u << (len - tableBits)) sub[j] = e;
            NEXT_REVERSED_CODE(r, len);
        }
        used += span;
    }
    return TRUE;
}
#undef NEXT_REVERSED_CODE

BOOL FastTablesBuild(const LONG *literalLengths, UINT nl, const LONG *distanceLengths, UINT nd) {
    sFastTablesReady = gFastLoopOn && BuildFastTable(sLitTable, LIT_TABLE_SIZE, LIT_TABLE_BITS, literalLengths, nl, TRUE) &&
                       BuildFastTable(sDistTable, DIST_TABLE_SIZE, DIST_TABLE_BITS, distanceLengths, nd, FALSE);
    return sFastTablesReady;
}

BOOL FastTablesTake(void) {
    BOOL ready = sFastTablesReady;
    sFastTablesReady = FALSE;
    return ready;
}

// --- Match copies ------------------------------------------------------------

static inline FastBits LoadWord(const BYTE *p) {
    FastBits v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

static inline void Copy8(BYTE *to, const BYTE *from) {
    unsigned long long v;
    __builtin_memcpy(&v, from, 8);
    __builtin_memcpy(to, &v, 8);
}

// Copies 16 bytes, all loaded before any is stored.
static inline void Copy16(BYTE *to, const BYTE *from) {
    unsigned long long low, high;
    __builtin_memcpy(&low, from, 8);
    __builtin_memcpy(&high, from + 8, 8);
    __builtin_memcpy(to, &low, 8);
    __builtin_memcpy(to + 8, &high, 8);
}

// Copies n (>= 1) bytes forward from `from` to `to` with the result of a
// byte-by-byte copy, in steps that each load all their bytes before they
// store any, writing up to COPY_OVERRUN - 1 bytes past to + n (the caller
// restores them):
//   - a source at least 16 bytes behind the target, anywhere ahead of it,
//     or on it (a distance of the whole window) copies 16 bytes a step,
//     the first two steps whatever the length: no step reads a byte that
//     the copy has yet to write, and none is overwritten before it is read;
//   - a source 8 to 15 bytes behind copies 8 bytes a step, likewise;
//   - a source one byte behind repeats that byte;
//   - a source two to seven bytes behind repeats a short pattern: its first
//     eight bytes go one by one, and the rest comes in words from the
//     whole multiple of the pattern (8 to 14 bytes) back, where the same
//     bytes of the pattern lie.
static inline void CopyMatch(BYTE *to, const BYTE *from, UINT n) {
    BYTE *const end = to + n;
    UINT distance = (UINT)(to - from);  // wraps for a source ahead
    if (distance - 1u >= 15u) {
        // Most matches end within the first 32 bytes: those take no
        // branch on their length.
        Copy16(to, from);
        Copy16(to + 16, from + 16);
        for (to += 32, from += 32; to < end; to += 16, from += 16) Copy16(to, from);
        return;
    }
    if (distance >= 8) {
        do {
            Copy8(to, from);
            Copy8(to + 8, from + 8);
            to += 16;
            from += 16;
        } while (to < end);
        return;
    }
    if (distance == 1) {
        unsigned long long v = 0x0101010101010101ull * *from;
        do {
            __builtin_memcpy(to, &v, 8);
            __builtin_memcpy(to + 8, &v, 8);
            to += 16;
        } while (to < end);
        return;
    }
    for (UINT i = 0; i < 8; i++) to[i] = from[i];
    UINT period = distance;
    while (period < 8) period += distance;
    for (to += 8; to < end; to += 8) Copy8(to, to - period);
}

// --- The loop ----------------------------------------------------------------

void DecodeSymbolsFast(DWORD *bitBuf, UINT *bitCount, UINT *outPos) {
    const DWORD *const lit = sLitTable;
    const DWORD *const dist = sDistTable;
    const BYTE *const base = gStub.pInBuf;
    const UINT entryFetched = gStub.nInPos;
    const BYTE *in = base + entryFetched;
    BYTE *const window = gStub.pWindow;
    BYTE *out = window + *outPos;
    BYTE *const outLimit = window + FAST_WINDOW_LIMIT;
    BYTE *const windowEnd = window + WINDOW_SIZE;
    FastBits b = *bitBuf;  // the careful loop's bits above its count are 0
    UINT k = *bitCount;

    if (gStub.nInCount < FAST_INPUT_MARGIN) return;
    const BYTE *const inLimit = base + gStub.nInCount - FAST_INPUT_MARGIN;

// Adds whole input bytes above the k valid bits until fewer than 8 bits
// of the word are free; the bits loaded beyond them are the next input
// bits too, and are overwritten with the same bits by the next refill.
#define REFILL()                                             \
    do {                                                     \
        b |= LoadWord(in) << k;                              \
        in += (8u * (UINT)sizeof(FastBits) - 1u - k) >> 3;   \
        k |= FAST_REFILLED_BITS;                             \
    } while (0)
#define LOW_BITS(n) ((((FastBits)1) << (n)) - 1)
#define DROP(n)           \
    do {                  \
        UINT dropped = n; \
        b >>= dropped;    \
        k -= dropped;     \
    } while (0)
// The sub-table entry a first-level link leads to (k >= 15).
#define LIT_SUB(e) (e = lit[(e >> 16 & LIT_VALUE_MASK) + ((UINT)(b >> LIT_TABLE_BITS) & ((1u << (e >> 8 & 15)) - 1))])
// The first-level literal/length entry of the next symbol (k >= 15): a
// link is followed where the entry is taken.
#define LIT_ENTRY(e) (e = lit[b & LOW_BITS(LIT_TABLE_BITS)])

    // Each round starts with a refill and the entry of its first symbol
    // looked up; after a match the next round's are done before the copy,
    // so that the lookup does not wait for the copy's branches.
    DWORD e;
    if (in > inLimit || out >= outLimit) goto done;
    REFILL();
    LIT_ENTRY(e);
    for (;;) {
        // The sub-table of a long code is looked up only once the entry
        // is known not to be a literal's, so a literal takes one test.
        if ((LONG)e >= 0) {
            if (e & LIT_LINK) LIT_SUB(e);
            if ((LONG)e >= 0) goto lengthOrLeave;
        }
        // Literals, as many as the bits of this refill cover whole codes
        // of.  A length met on the way goes on below with its entry.
        for (;;) {
            *out++ = (BYTE)(e >> 16);
            DROP(e & 0xFF);
            if (k < MAX_CODE_BITS) goto nextRound;
            LIT_ENTRY(e);
            if ((LONG)e >= 0) {
                if (e & LIT_LINK) LIT_SUB(e);
                if ((LONG)e >= 0) break;
            }
        }
        // A match after literals: the bits must cover the length symbol,
        // and on 64-bit hosts its distance too, so the word is refilled;
        // always, since whether the literals left enough bits follows no
        // pattern, and a refill of a full word adds nothing.  The entry
        // stays valid across it, as it only adds bits above the k valid.
        REFILL();
    lengthOrLeave:
        if (e & LIT_LEAVE) break;

        {
        // A length and its distance.  The state before the length symbol,
        // to go back to if the distance is one to leave.
        const BYTE *const pairIn = in;
        const FastBits pairBits = b;
        const UINT pairCount = k;
        UINT codeBits = e >> 8 & 15;
        UINT length = (e >> 16) + (UINT)((b & LOW_BITS(e & 0xFF)) >> codeBits);
        if (length >= (UINT)(windowEnd - out)) break;
        DROP(e & 0xFF);
        if (FAST_REFILLED_BITS < MAX_LENGTH_SYMBOL_BITS + MAX_DISTANCE_SYMBOL_BITS) REFILL();
        DWORD d = dist[b & LOW_BITS(DIST_TABLE_BITS)];
        if (d & DIST_LINK) d = dist[(d >> 16) + ((UINT)(b >> DIST_TABLE_BITS) & ((1u << (d >> 8 & 15)) - 1))];
        if (d & DIST_LEAVE) {
            in = pairIn;
            b = pairBits;
            k = pairCount;
            break;
        }
        codeBits = d >> 8 & 15;
        UINT distance;
        if (FAST_REFILLED_BITS >= MAX_LENGTH_SYMBOL_BITS + MAX_DISTANCE_SYMBOL_BITS) {
            distance = (d >> 16) + (UINT)((b & LOW_BITS(d & 0xFF)) >> codeBits);
            DROP(d & 0xFF);
        } else {
            UINT extra = (d & 0xFF) - codeBits;
            DROP(codeBits);
            if (k < MAX_DISTANCE_EXTRA_BITS) REFILL();
            distance = (d >> 16) + (UINT)(b & LOW_BITS(extra));
            DROP(extra);
        }

        // The source is the window taken as a ring: a distance that
        // reaches back past position 0 continues from the window's end
        // (the previous 32 KB), and a source that runs into the end goes
        // on at 0.  The position is taken modulo the window without a
        // branch, since whether a distance reaches past 0 follows no
        // pattern; a source before the write position never runs into
        // the end, as the match itself ends before it.  The bytes the copy
        // may write past the match's end are history (the oldest of the
        // ring) and are put back.
        BYTE *to = out;
        BYTE saved[COPY_OVERRUN];
        __builtin_memcpy(saved, to + length, COPY_OVERRUN);
        const UINT from = ((UINT)(out - window) - distance) & (WINDOW_SIZE - 1);
        const UINT first = WINDOW_SIZE - from;
        out += length;
        const BOOL more = in <= inLimit && out < outLimit;
        if (more) {
            REFILL();
            LIT_ENTRY(e);
        }
        // One copy site, taken a second time only by a source that runs
        // into the window's end.
        const BYTE *source = window + from;
        UINT piece = first < length ? first : length;
        for (BYTE *target = to;;) {
            CopyMatch(target, source, piece);
            if (target + piece == out) break;
            target += piece;
            source = window;
            piece = (UINT)(out - target);
        }
        __builtin_memcpy(to + length, saved, COPY_OVERRUN);
        if (!more) break;
        continue;
        }
    nextRound:
        if (in > inLimit || out >= outLimit) break;
        REFILL();
        LIT_ENTRY(e);
    }
done:
#undef REFILL
#undef DROP
#undef LOW_BITS
#undef LIT_ENTRY
#undef LIT_SUB

    // Hand back the whole bytes loaded ahead, but never return below the
    // entry position: those bytes the careful loop had already fetched.
    const UINT loaded = (UINT)(in - base);
    UINT fetched = loaded - k / 8;
    if (fetched < entryFetched) fetched = entryFetched;
    UINT keep = k - 8 * (loaded - fetched);
    gStub.nInPos = fetched;
    *bitBuf = keep == 0 ? 0 : (DWORD)(b & (((FastBits)1 << keep) - 1));
    *bitCount = keep;
    *outPos = (UINT)(out - window);
}
