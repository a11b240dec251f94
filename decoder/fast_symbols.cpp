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
// What makes it fast: the input is loaded a machine word at a time
// (64 bits on 64-bit hosts, 32 on the stub), so one refill covers a whole
// literal or length/distance pair, or up to three literals; table entries
// are taken without the careful loop's per-level refill; matches are
// copied eight bytes at a time, short repeating patterns included.
//
// What it keeps: every byte written, and the careful loop's view of the
// input.  On exit the whole bytes it loaded ahead are handed back (the
// input position returns to the byte holding the next undecoded bit, but
// never below where it was on entry), so the careful loop, which fetches
// only what its next lookup needs, goes on from exactly the state it would
// have reached alone by its next fetch; in particular every refill, disk
// prompt and drain happens at the same point as without this loop, and an
// item ends with the same record.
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
// The most bits one length/distance pair takes: a 15-bit length code with
// 5 extra bits and a 15-bit distance code with 13 extra bits.
#define FAST_PAIR_BITS 48u
// A symbol starts only with this many input bytes left: up to three
// refills of one word each, each advancing at most a word less one byte.
#define FAST_INPUT_MARGIN 16u
// A symbol starts only while the longest match (258 bytes) still ends
// before the window's last position, so the window never fills here and
// every drain is the careful loop's.
#define MAX_MATCH_LENGTH 258u
#define FAST_WINDOW_LIMIT (WINDOW_SIZE - MAX_MATCH_LENGTH)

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
static inline void Copy4(BYTE *to, const BYTE *from) {
    unsigned int v;
    __builtin_memcpy(&v, from, 4);
    __builtin_memcpy(to, &v, 4);
}

// Copies n bytes forward from `from` to `to`, with the result of a byte
// by byte copy, in blocks of eight (or four) bytes, each loaded before it
// is stored:
//   - a source less than eight bytes behind the target repeats a short
//     pattern: its first bytes go one by one until a whole multiple of the
//     pattern of at least eight bytes has been written, and the rest comes
//     in blocks from that far back, where the same bytes of the pattern
//     lie;
//   - a source less than eight bytes ahead of the target (a distance just
//     short of the whole window) goes byte by byte;
//   - otherwise the blocks cannot overlap, and the last block is placed to
//     end exactly at to + n, rewriting a few bytes of this copy with the
//     values they already hold.
// Never writes past to + n, nor before `to`: the window around the current
// position still holds history that later matches read.
static inline void CopyMatch(BYTE *to, const BYTE *from, UINT n) {
    if (to > from && to - from < 8) {
        UINT pattern = (UINT)(to - from);
        UINT period = pattern;
        while (period < 8) period += pattern;
        UINT first = n < period ? n : period;
        n -= first;
        while (first-- != 0) *to++ = *from++;
        from = to - period;
        while (n >= 8) {
            Copy8(to, from);
            to += 8;
            from += 8;
            n -= 8;
        }
        while (n-- != 0) *to++ = *from++;
        return;
    }
    if (to < from && from - to < 8) {
        while (n-- != 0) *to++ = *from++;
        return;
    }
    if (n >= 8) {
        while (n > 8) {
            Copy8(to, from);
            to += 8;
            from += 8;
            n -= 8;
        }
        Copy8(to + n - 8, from + n - 8);
    } else if (n >= 4) {
        Copy4(to, from);
        Copy4(to + n - 4, from + n - 4);
    } else {
        while (n-- != 0) *to++ = *from++;
    }
}

void DecodeSymbolsFast(const CodeEntry *tl, LONG bl, const CodeEntry *td, LONG bd, DWORD *bitBuf, UINT *bitCount,
                       UINT *outPos) {
    const WORD *masks = gPriv.awBitMask;
    const FastBits ml = masks[bl];
    const FastBits md = masks[bd];
    const BYTE *const base = gStub.pInBuf;
    const UINT entryFetched = gStub.nInPos;
    const BYTE *in = base + entryFetched;
    const BYTE *const inEnd = base + gStub.nInCount;
    BYTE *const window = gStub.pWindow;
    UINT w = *outPos;
    FastBits b = *bitBuf;  // the careful loop's bits above its count are 0
    UINT k = *bitCount;

// Adds whole input bytes above the k valid bits until fewer than 8 bits
// of the word are free; the bits loaded beyond them are the next input
// bits too, and are overwritten by the next refill.
#define REFILL()                                             \
    do {                                                     \
        b |= LoadWord(in) << k;                              \
        in += (8u * (UINT)sizeof(FastBits) - 1u - k) >> 3;   \
        k |= FAST_REFILLED_BITS;                             \
    } while (0)
// The n lowest bits as a mask (n <= 16), computed rather than loaded from
// the mask table: the table load would sit in the chain from one table
// entry to the next.
#define LOW_BITS(n) ((((FastBits)1) << (n)) - 1)
#define DROP(n)           \
    do {                  \
        UINT dropped = n; \
        b >>= dropped;    \
        k -= dropped;     \
    } while (0)

    while ((UINT)(inEnd - in) >= FAST_INPUT_MARGIN && w < FAST_WINDOW_LIMIT) {
        // The state at the symbol's start, to go back to when this loop
        // leaves the symbol to the careful one.
        const BYTE *const symbolIn = in;
        const FastBits symbolBits = b;
        const UINT symbolCount = k;

        REFILL();
        const CodeEntry *e = tl + (b & ml);
        UINT op = e->bOp;
        if (op > CODE_OP_LITERAL) {
            if (op == CODE_OP_INVALID || op == CODE_OP_INVALID_SYMBOL) goto leave;
            DROP(e->bBits);
            op -= CODE_OP_LINK;
            e = e->pLink + (b & LOW_BITS(op));
            op = e->bOp;
            if (op > CODE_OP_LITERAL) goto leave;  // deeper, or invalid
        }
        DROP(e->bBits);
        if (op == CODE_OP_LITERAL) {
            window[w++] = (BYTE)e->wValue;
            // Up to two more literals from the same refill, while the bits
            // left cover a first-level lookup and it finds a literal.
            e = tl + (b & ml);
            if (k >= (UINT)bl && e->bOp == CODE_OP_LITERAL) {
                DROP(e->bBits);
                window[w++] = (BYTE)e->wValue;
                e = tl + (b & ml);
                if (k >= (UINT)bl && e->bOp == CODE_OP_LITERAL) {
                    DROP(e->bBits);
                    window[w++] = (BYTE)e->wValue;
                }
            }
            continue;
        }
        if (op == CODE_OP_END_OF_BLOCK || !td) goto leave;
        {
            UINT length = e->wValue + (UINT)(b & LOW_BITS(op));
            DROP(op);
            if (FAST_REFILLED_BITS < FAST_PAIR_BITS) REFILL();
            e = td + (b & md);
            op = e->bOp;
            if (op > CODE_OP_LITERAL) {
                if (op == CODE_OP_INVALID) goto leave;
                DROP(e->bBits);
                op -= CODE_OP_LINK;
                e = e->pLink + (b & LOW_BITS(op));
                op = e->bOp;
                if (op > CODE_OP_LITERAL) goto leave;
            }
            DROP(e->bBits);
            if (FAST_REFILLED_BITS < FAST_PAIR_BITS && k < op) REFILL();
            UINT distance = e->wValue + (UINT)(b & LOW_BITS(op));
            DROP(op);

            // The source is the window taken as a ring: a distance that
            // reaches back past position 0 continues from the window's end
            // (the previous 32 KB), and a source that runs into the end
            // goes on at 0.
            LONG d = (LONG)w - (LONG)distance;
            BYTE *to = window + w;
            w += length;
            if (d >= 0) {
                CopyMatch(to, window + d, length);
            } else {
                UINT s = (UINT)d & (WINDOW_SIZE - 1);
                UINT first = WINDOW_SIZE - s;
                if (first >= length) {
                    CopyMatch(to, window + s, length);
                } else {
                    CopyMatch(to, window + s, first);
                    CopyMatch(to + first, window, length - first);
                }
            }
        }
        continue;
    leave:
        in = symbolIn;
        b = symbolBits;
        k = symbolCount;
        break;
    }
#undef REFILL
#undef DROP
#undef LOW_BITS

    // Hand back the whole bytes loaded ahead, but never return below the
    // entry position: those bytes the careful loop had already fetched.
    UINT fetched = (UINT)(in - base) - k / 8;
    if (fetched < entryFetched) fetched = entryFetched;
    UINT keep = k - 8 * ((UINT)(in - base) - fetched);
    gStub.nInPos = fetched;
    *bitBuf = keep == 0 ? 0 : (DWORD)(b & (((FastBits)1 << keep) - 1));
    *bitCount = keep;
    *outPos = w;
}
