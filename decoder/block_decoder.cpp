// DEFLATE block decoding (RFC 1951): the block header, stored blocks, and
// blocks with fixed or sent Huffman codes, decoded into the 32 KB window.
//
// Each routine works on local copies of the bit buffer and the window
// position and stores them back only when its block ends normally; after a
// failure the item is abandoned, so the fields no longer matter.
#include "decoder/decoder.h"

// Fixed codes of RFC 1951 section 3.2.6.
#define FIXED_LITERAL_CODES 288
#define FIXED_DISTANCE_CODES 30
#define FIXED_LITERAL_LOOKUP_BITS 7   // one lookup for the 24 seven-bit codes
#define FIXED_DISTANCE_LOOKUP_BITS 5  // all distance codes are five bits
// Code-length codes are at most 7 bits, so with 7 wanted bits the table
// comes back with one level only (its bits are its longest length).
#define CODE_LENGTH_LOOKUP_BITS 7
#define CODE_LENGTH_CODES 19
#define END_OF_BLOCK 256
// A dynamic block sends at most 286 literal/length and 30 distance lengths.
#define MAX_LITERAL_CODES 286
#define MAX_DISTANCE_CODES 30

// Drains the full window from a block routine: the bit state it keeps in
// locals goes back to the record first, since the drain calls out (an
// engine's file write may look at the record), then FlushOutput writes the
// window's 32,768 bytes.  Returns the window position to go on from, 0.
static inline UINT DrainFullWindow(DWORD bitBuf, UINT bitCount) {
    gStub.lBitBuf = bitBuf;
    gStub.nBitCount = bitCount;
    gStub.nOutPos = WINDOW_SIZE;
    FlushOutput();
    return 0;
}

// Reads a block header: the last-block flag into *last (1 or 0) and the
// two type bits, stores the bit state back, and decodes the block.
// Returns the block routine's result, or DECODE_RESERVED_BLOCK_TYPE for type 3.
int DecodeBlock(LONG *last) {
    DWORD b = gStub.lBitBuf;
    UINT k = gStub.nBitCount;
    FetchBits(1, &b, &k);
    *last = (LONG)(b & 1);
    DropBits(1, &b, &k);
    FetchBits(2, &b, &k);
    UINT type = b & 3;
    DropBits(2, &b, &k);
    gStub.lBitBuf = b;
    gStub.nBitCount = k;
    switch (type) {
    case 0:
        return CopyStoredBlock();
    case 1:
        return DecodeFixedBlock();
    case 2:
        return DecodeDynamicBlock();
    default:
        return DECODE_RESERVED_BLOCK_TYPE;
    }
}

// Copies a stored block to the window: skips to the next byte boundary,
// reads LEN and its complement NLEN, then copies LEN bytes.  Returns DECODE_OK; DECODE_BAD_DATA when NLEN does not
// match, DECODE_STOPPED when a stop
// (cancel, exhausted input) is seen before a byte.
int CopyStoredBlock(void) {
    UINT w = gStub.nOutPos;
    DWORD b = gStub.lBitBuf;
    UINT k = gStub.nBitCount;
    BYTE *window = gStub.pWindow;

    DropBits(k & 7, &b, &k);
    FetchBits(16, &b, &k);
    UINT len = b & 0xFFFFu;
    DropBits(16, &b, &k);
    FetchBits(16, &b, &k);
    if ((~b & 0xFFFFu) != len) return DECODE_BAD_DATA;
    DropBits(16, &b, &k);

    // After LEN and NLEN the bit buffer is empty (whole bytes were fetched
    // and dropped), so the block's bytes are copied from the input buffer
    // in runs, up to the end of the buffer, of the block or of the window.
    // A byte that needs a refill goes through FetchBits, where the refill
    // and its disk prompt happen as for any other fetch.  fCancel and the
    // fill count only change in a refill or a drain, so testing them
    // before each run is testing them before each byte.
    while (len != 0) {
        if (DecodeMustStop()) return DECODE_STOPPED;
        UINT run = gStub.nInCount - gStub.nInPos;
        if (k != 0 || run == 0) {
            FetchBits(8, &b, &k);
            window[w++] = (BYTE)b;
            DropBits(8, &b, &k);
            len--;
        } else {
            if (run > len) run = len;
            if (run > WINDOW_SIZE - w) run = WINDOW_SIZE - w;
            __builtin_memcpy(window + w, gStub.pInBuf + gStub.nInPos, run);
            gStub.nInPos += run;
            w += run;
            len -= run;
        }
        if (w == WINDOW_SIZE) w = DrainFullWindow(b, k);
    }
    gStub.nOutPos = w;
    gStub.lBitBuf = b;
    gStub.nBitCount = k;
    return DECODE_OK;
}

// Decodes a block with the fixed codes, building both trees anew.  The
// fixed distance code is incomplete by design (codes 30 and 31 are invalid
// patterns), so its DECODE_INCOMPLETE_CODE is accepted.  Returns DECODE_OK,
// a -1 result for bad data or a stop (the trees then stay allocated until
// the item's arena drain), or DECODE_OUT_OF_MEMORY when
// the arena is exhausted.
int DecodeFixedBlock(void) {
    LONG lengths[FIXED_LITERAL_CODES];
    int i = 0;
    for (; i < 144; i++) lengths[i] = 8;
    for (; i < 256; i++) lengths[i] = 9;
    for (; i < 280; i++) lengths[i] = 7;
    for (; i < FIXED_LITERAL_CODES; i++) lengths[i] = 8;
    CodeEntry *tl;
    LONG bl = FIXED_LITERAL_LOOKUP_BITS;
    int r = BuildCodeTable(FIXED_LITERAL_CODES, END_OF_BLOCK + 1, lengths, gPriv.awLengthBase,
                           gPriv.awLengthExtra, &tl, &bl);
    if (r != DECODE_OK) return r;

    LONG distanceLengths[FIXED_DISTANCE_CODES];
    for (i = 0; i < FIXED_DISTANCE_CODES; i++) distanceLengths[i] = 5;
    CodeEntry *td;
    LONG bd = FIXED_DISTANCE_LOOKUP_BITS;
    r = BuildCodeTable(FIXED_DISTANCE_CODES, 0, distanceLengths, gPriv.awDistanceBase, gPriv.awDistanceExtra,
                       &td, &bd);
    if (r != DECODE_OK && r != DECODE_INCOMPLETE_CODE) {
        FreeCodeTable(tl);
        return r;
    }

    FastTablesBuild(lengths, FIXED_LITERAL_CODES, distanceLengths, FIXED_DISTANCE_CODES);
    r = DecodeSymbols(tl, bl, td, bd);
    if (r != DECODE_OK) return r;
    FreeCodeTable(tl);
    FreeCodeTable(td);
    return DECODE_OK;
}

// Decodes a block with codes sent in the block: HLIT, HDIST, HCLEN, the
// code-length code, the literal/length and distance lengths (one sequence,
// runs may cross from one to the other), then the symbols.  Returns
// DECODE_OK; a -1 result
// for bad data (counts out of range, an incomplete code other than a
// single one-bit code, a run past the last length, a lookup in an empty
// tree) or a stop; DECODE_OUT_OF_MEMORY when the arena is exhausted;
// DECODE_OVERSUBSCRIBED for an
// over-subscribed code.
int DecodeDynamicBlock(void) {
    // 286 + 30 lengths; the 19 code-length code lengths use entries 0..18
    // first.  Every index below stays under nl + nd <= 316: runs are
    // checked against it before they are stored.
    LONG lengths[MAX_LITERAL_CODES + MAX_DISTANCE_CODES];
    DWORD b = gStub.lBitBuf;
    UINT k = gStub.nBitCount;

    FetchBits(5, &b, &k);
    UINT nl = 257 + (b & 0x1F);
    DropBits(5, &b, &k);
    FetchBits(5, &b, &k);
    UINT nd = 1 + (b & 0x1F);
    DropBits(5, &b, &k);
    FetchBits(4, &b, &k);
    UINT nb = 4 + (b & 0xF);
    DropBits(4, &b, &k);
    if (nl > MAX_LITERAL_CODES || nd > MAX_DISTANCE_CODES) return DECODE_BAD_DATA;

    UINT j = 0;
    for (; j < nb; j++) {
        FetchBits(3, &b, &k);
        lengths[gPriv.anCodeLengthOrder[j]] = (LONG)(b & 7);
        DropBits(3, &b, &k);
    }
    for (; j < CODE_LENGTH_CODES; j++) lengths[gPriv.anCodeLengthOrder[j]] = 0;

    CodeEntry *tl;
    LONG bl = CODE_LENGTH_LOOKUP_BITS;
    int r = BuildCodeTable(CODE_LENGTH_CODES, CODE_LENGTH_CODES, lengths, nullptr, nullptr, &tl, &bl);
    if (r == DECODE_INCOMPLETE_CODE) {
        FreeCodeTable(tl);
        return DECODE_BAD_DATA;
    }
    if (r != DECODE_OK) return r;

    UINT n = nl + nd;
    DWORD mask = gPriv.awBitMask[bl];
    UINT i = 0;
    LONG previous = 0;
    while (i < n) {
        // An empty code-length code (all 19 lengths 0) has no table to
        // look in: bad data.
        if (!tl) return DECODE_BAD_DATA;
        FetchBits((UINT)bl, &b, &k);
        const CodeEntry *e = tl + (b & mask);
        DropBits(e->bBits, &b, &k);
        UINT v = e->wValue;
        if (v < 16) {
            lengths[i++] = previous = (LONG)v;
            continue;
        }
        UINT run;
        LONG value;
        if (v == 16) {
            FetchBits(2, &b, &k);
            run = 3 + (b & 3);
            DropBits(2, &b, &k);
            value = previous;
        } else if (v == 17) {
            FetchBits(3, &b, &k);
            run = 3 + (b & 7);
            DropBits(3, &b, &k);
            value = previous = 0;
        } else {
            FetchBits(7, &b, &k);
            run = 11 + (b & 0x7F);
            DropBits(7, &b, &k);
            value = previous = 0;
        }
        if (i + run > n) return DECODE_BAD_DATA;
        while (run-- != 0) lengths[i++] = value;
    }
    FreeCodeTable(tl);

    bl = gPriv.nLiteralLookupBits;
    gStub.lBitBuf = b;
    gStub.nBitCount = k;
    r = BuildCodeTable(nl, END_OF_BLOCK + 1, lengths, gPriv.awLengthBase, gPriv.awLengthExtra, &tl, &bl);
    if (r == DECODE_INCOMPLETE_CODE) {
        FreeCodeTable(tl);
        return DECODE_BAD_DATA;
    }
    if (r != DECODE_OK) return r;

    CodeEntry *td;
    LONG bd = gPriv.nDistanceLookupBits;
    r = BuildCodeTable(nd, 0, lengths + nl, gPriv.awDistanceBase, gPriv.awDistanceExtra, &td, &bd);
    if (r != DECODE_OK) {
        if (r == DECODE_INCOMPLETE_CODE) FreeCodeTable(td);
        FreeCodeTable(tl);
        return r;
    }

    FastTablesBuild(lengths, nl, lengths + nl, nd);
    r = DecodeSymbols(tl, bl, td, bd);
    if (r != DECODE_OK) return r;
    FreeCodeTable(tl);
    FreeCodeTable(td);
    return DECODE_OK;
}

BOOL gFastLoopOn = TRUE;

// Decodes literals and length/distance pairs with the trees tl (bl
// first-level bits) and td (bd bits) until the end-of-block code.  Returns
// DECODE_OK, DECODE_INVALID_CODE for an invalid pattern or symbol 286 or
// 287, DECODE_BAD_DATA for a lookup in an empty
// tree, or a stop seen before a symbol.
//
// A distance is not checked against the output written so far: it copies
// whatever the window holds there.  The copy is split so that neither the
// source s nor the target w passes position 32,767 within a piece; the
// piece is at most 32,768 - max(s, w) bytes, so both stay in the window,
// and each position that reaches the end starts again at 0.
int DecodeSymbols(CodeEntry *tl, LONG bl, CodeEntry *td, LONG bd) {
    const WORD *masks = gPriv.awBitMask;
    DWORD ml = masks[bl];
    DWORD md = masks[bd];
    UINT w = gStub.nOutPos;
    DWORD b = gStub.lBitBuf;
    UINT k = gStub.nBitCount;
    BYTE *window = gStub.pWindow;

    // The fast loop runs only with its tables built for this block (by
    // the block routine, from the same lengths; taken once, so no later
    // call finds another block's tables), and only where no lookup of a
    // symbol fetches further ahead than the next symbol's first lookup
    // will: that keeps the input position it hands back the same as this
    // loop's own.  Trees from accepted codes always qualify (a complete
    // code of at most 288 symbols has a code of at most 9 bits, so its
    // first-level bits are at most 9); odd tiny codes stay here.
    BOOL fastFits = FastTablesTake() && tl && bl <= FAST_LOOKUP_BITS_MAX && bd <= FAST_LOOKUP_BITS_MAX && bd <= bl + 1;

    for (;;) {
        if (DecodeMustStop()) return DECODE_STOPPED;
        if (!tl) return DECODE_BAD_DATA;  // empty literal/length code
        if (fastFits) DecodeSymbolsFast(&b, &k, &w);
        FetchBits((UINT)bl, &b, &k);
        const CodeEntry *e = tl + (b & ml);
        UINT op;
        while ((op = e->bOp) > CODE_OP_LITERAL) {
            if (op == CODE_OP_INVALID || op == CODE_OP_INVALID_SYMBOL) return DECODE_INVALID_CODE;
            DropBits(e->bBits, &b, &k);
            op -= 16;
            FetchBits(op, &b, &k);
            e = e->pLink + (b & masks[op]);
        }
        DropBits(e->bBits, &b, &k);

        if (op == CODE_OP_LITERAL) {
            window[w++] = (BYTE)e->wValue;
            if (w == WINDOW_SIZE) w = DrainFullWindow(b, k);
            continue;
        }
        if (op == CODE_OP_END_OF_BLOCK) break;

        FetchBits(op, &b, &k);
        UINT length = e->wValue + (b & masks[op]);
        DropBits(op, &b, &k);

        if (!td) return DECODE_BAD_DATA;  // a length in a block without distance codes
        FetchBits((UINT)bd, &b, &k);
        e = td + (b & md);
        while ((op = e->bOp) > CODE_OP_LITERAL) {
            if (op == CODE_OP_INVALID) return DECODE_INVALID_CODE;
            DropBits(e->bBits, &b, &k);
            op -= 16;
            FetchBits(op, &b, &k);
            e = e->pLink + (b & masks[op]);
        }
        DropBits(e->bBits, &b, &k);
        FetchBits(op, &b, &k);
        LONG d = (LONG)w - (LONG)e->wValue - (LONG)(b & masks[op]);
        DropBits(op, &b, &k);

        while (length != 0) {
            UINT s = (UINT)d & (WINDOW_SIZE - 1);
            UINT piece = WINDOW_SIZE - (s > w ? s : w);
            if (piece > length) piece = length;
            length -= piece;
            const BYTE *from = window + s;
            BYTE *to = window + w;
            for (UINT i = 0; i < piece; i++) to[i] = from[i];
            d = (LONG)(s + piece);
            w += piece;
            if (w == WINDOW_SIZE) w = DrainFullWindow(b, k);
        }
    }
    gStub.lBitBuf = b;
    gStub.nBitCount = k;
    gStub.nOutPos = w;
    return DECODE_OK;
}
