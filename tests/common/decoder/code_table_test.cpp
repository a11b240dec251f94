// The table builder's figures for known codes, and the table arena.
#include "decoder_harness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Holds the outcome of one BuildCodeTable call: its result, the first-level table, the first-level
// width in bits (set to the wanted width before the call and overwritten by it), and how far the
// call raised gStub.nTableEntries.
struct Tree {
    int result = 0;
    CodeEntry *table = nullptr;
    LONG bits = 0;
    LONG entries = 0;  // nTableEntries raised by this build
};

// Passes `s` straight through as BuildCodeTable's second argument; `literal` selects the length
// base and extra tables, otherwise the distance ones. The entry count is taken as a difference, so
// earlier builds in the same test do not count.
Tree Build(const std::vector<LONG> &lengths, UINT s, LONG wanted, bool literal = false) {
    Tree t;
    t.bits = wanted;
    LONG before = gStub.nTableEntries;
    t.result = BuildCodeTable((UINT)lengths.size(), s, lengths.data(),
                              literal ? gPriv.awLengthBase : gPriv.awDistanceBase,
                              literal ? gPriv.awLengthExtra : gPriv.awDistanceExtra, &t.table, &t.bits);
    t.entries = gStub.nTableEntries - before;
    return t;
}

// Counts the tables of one build by following the link kept in the entry just before each table,
// table[-1].pLink, until it is null; a null table counts as zero.
int ChainLength(const CodeEntry *table) {
    int n = 0;
    for (; table; table = table[-1].pLink) n++;
    return n;
}

// Each test starts with a zero entry counter, and must end with every arena user released and no
// chunk left.
class CodeTable : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDecoderState();
        gStub.nTableEntries = 0;
    }
    void TearDown() override {
        EXPECT_EQ(gStub.nArenaUsers, 0);
        EXPECT_EQ(gStub.pArenaFirst, nullptr);
    }
};

// The wanted 7 bits is the shortest fixed length. The 24 seven-bit codes (256..279) each fill one
// entry. The 152 eight-bit codes pair up into 76 one-bit sub-tables (bOp 16 + 1), and the 112
// nine-bit codes group into 28 two-bit sub-tables (bOp 16 + 2). Chain: 1 + 76 + 28 = 105 tables.
// Entries: 128 + 76*2 + 28*4 = 392, plus one link slot per table, is 497.
TEST_F(CodeTable, FixedLiteralLengthTree) {
    Tree t = Build(FixedLiteralLengths(), 257, 7, true);
    ASSERT_EQ(t.result, 0);
    EXPECT_EQ(t.bits, 7);
    EXPECT_EQ(ChainLength(t.table), 105);
    EXPECT_EQ(t.entries, 497);
    int direct = 0, oneBitLinks = 0, twoBitLinks = 0;
    for (int i = 0; i < 128; i++) {
        const CodeEntry &e = t.table[i];
        if (e.bOp == 17) oneBitLinks++;
        else if (e.bOp == 18) twoBitLinks++;
        else direct++;
    }
    EXPECT_EQ(direct, 24);
    EXPECT_EQ(oneBitLinks, 76);
    EXPECT_EQ(twoBitLinks, 28);
    // Symbol 286 has the code 11000110: first 7 bits 1100011, reversed
    // index 0x63, then bit 0 in a one-bit sub-table; 287 is its sibling.
    const CodeEntry &link = t.table[0x63];
    ASSERT_EQ(link.bOp, 17);
    EXPECT_EQ(link.pLink[0].bOp, CODE_OP_INVALID_SYMBOL);
    EXPECT_EQ(link.pLink[1].bOp, CODE_OP_INVALID_SYMBOL);
    // End of block is the 7-bit code 0000000.
    EXPECT_EQ(t.table[0].bOp, CODE_OP_END_OF_BLOCK);
    EXPECT_EQ(t.table[0].bBits, 7);
    FreeCodeTable(t.table);
}

// Thirty 5-bit codes leave two of the 32 patterns unused, 11110 and 11111, which read in reverse
// are indexes 15 and 31. The build still returns the table with result -1. Its entries are 32 + 1
// link slot = 33.
TEST_F(CodeTable, FixedDistanceCodeIsIncomplete) {
    Tree t = Build(std::vector<LONG>(30, 5), 0, 5);
    ASSERT_EQ(t.result, -1);
    EXPECT_EQ(t.bits, 5);
    EXPECT_EQ(ChainLength(t.table), 1);
    EXPECT_EQ(t.entries, 33);
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(t.table[i].bOp == CODE_OP_INVALID, i == 15 || i == 31) << "index " << i;
        EXPECT_EQ(t.table[i].bBits, 5);
    }
    // Code 0 (pattern 00000) is distance 1 with no extra bits.
    EXPECT_EQ(t.table[0].wValue, 1);
    EXPECT_EQ(t.table[0].bOp, 0);
    FreeCodeTable(t.table);
}

// A case with `tables` 0 must build nothing. The width is clamped into the range of the code's
// lengths: wanted 2 or 9 with lengths 1, 2 both give 2, and wanted 1 with all lengths 3 gives 3.
// In {1,2,0} the codes 0 and 10 leave pattern 11, index 3, unfilled.
TEST_F(CodeTable, SmallCodes) {
    struct Case {
        const char *name;
        std::vector<LONG> lengths;
        LONG wanted;
        int result;
        LONG bits;
        int tables;
        std::vector<int> invalidIndexes;  // of the first-level table
    };
    std::vector<LONG> single(30, 0);
    single[3] = 1;
    const Case cases[] = {
        {"thirty zeros", std::vector<LONG>(30, 0), 6, 0, 0, 0, {}},
        {"single one-bit code", single, 6, 0, 1, 1, {1}},
        {"1,1,1 over-subscribed", {1, 1, 1}, 6, -3, 1, 0, {}},
        {"1,2,0 incomplete, wanted 2", {1, 2, 0}, 2, -1, 2, 1, {3}},
        {"1,2,0 incomplete, wanted 9", {1, 2, 0}, 9, -1, 2, 1, {3}},
        {"wanted below the shortest", {3, 3, 3, 3, 3, 3, 3, 3}, 1, 0, 3, 1, {}},
        {"wanted above the longest", {1, 2, 3, 3}, 9, 0, 3, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compared after the build to show that an empty or over-subscribed code adds no entries.
        LONG before = gStub.nTableEntries;
        Tree t = Build(c.lengths, 0, c.wanted);
        EXPECT_EQ(t.result, c.result);
        EXPECT_EQ(t.bits, c.bits);
        if (c.tables == 0) {
            EXPECT_EQ(gStub.nTableEntries, before);
            EXPECT_EQ(gStub.nArenaUsers, 0);
            if (c.result == 0) EXPECT_EQ(t.table, nullptr);
            continue;
        }
        EXPECT_EQ(ChainLength(t.table), c.tables);
        // Checks every first-level index, so an invalid entry in the wrong place and a missing one
        // both fail.
        for (int i = 0; i < (1 << t.bits); i++) {
            bool invalid = false;
            for (int j : c.invalidIndexes) invalid |= i == j;
            EXPECT_EQ(t.table[i].bOp == CODE_OP_INVALID, invalid) << "index " << i;
        }
        FreeCodeTable(t.table);
    }
}

// Two entries for the 1-bit table plus the link slot make 3. The value comes from
// awDistanceBase[3] because symbol 3 holds the only code.
TEST_F(CodeTable, SingleOneBitCodeEntries) {
    std::vector<LONG> lengths(30, 0);
    lengths[3] = 1;
    Tree t = Build(lengths, 0, 6);
    ASSERT_EQ(t.result, 0);
    EXPECT_EQ(t.entries, 3);
    EXPECT_EQ(t.table[0].bBits, 1);
    EXPECT_EQ(t.table[0].wValue, gPriv.awDistanceBase[3]);
    EXPECT_EQ(t.table[1].bOp, CODE_OP_INVALID);
    EXPECT_EQ(t.table[1].bBits, 1);
    // The invalid entry carries the value of the entry built before it.
    EXPECT_EQ(t.table[1].wValue, t.table[0].wValue);
    FreeCodeTable(t.table);
}

// Long codes need sub-tables; every code must be found by walking them.
TEST_F(CodeTable, DeepCodesResolveThroughSubTables) {
    // Lengths 1, 2, ..., 15, 15: a complete code reaching 15 bits.
    std::vector<LONG> lengths;
    // The Kraft sum of lengths 1..15 falls short by 2^-15, and the second 15-bit code makes it
    // exactly complete.
    for (int l = 1; l <= 15; l++) lengths.push_back(l);
    lengths.push_back(15);
    Tree t = Build(lengths, 256, 9);
    ASSERT_EQ(t.result, 0);
    EXPECT_EQ(t.bits, 9);
    // Canonical codes: symbol i < 15 is i ones then a zero; the last two
    // are fifteen bits.  Index by the bits in reading order.
    for (int sym = 0; sym < 16; sym++) {
        int len = sym < 15 ? sym + 1 : 15;
        uint32_t read = sym < 14 ? ((1u << sym) - 1) : sym == 14 ? 0x3FFF : 0x7FFF;
        // The first lookup uses the low t.bits bits of the reading-order value.
        const CodeEntry *e = t.table + (read & ((1u << t.bits) - 1));
        uint32_t rest = read;
        int used = 0;
        // Any bOp above CODE_OP_LITERAL is a link: drop the bits it consumed and index its
        // sub-table with the next bOp - 16 bits.
        while (e->bOp > CODE_OP_LITERAL) {
            ASSERT_NE(e->bOp, CODE_OP_INVALID);
            rest >>= e->bBits;
            used += e->bBits;
            e = e->pLink + (rest & ((1u << (e->bOp - 16)) - 1));
        }
        // The bits consumed through every level must add up to the code's own length.
        EXPECT_EQ(used + e->bBits, len) << "symbol " << sym;
        EXPECT_EQ(e->wValue, sym) << "symbol " << sym;
    }
    FreeCodeTable(t.table);
}

// Reuses the fixture, so each arena test must also end with the arena empty.
class Arena : public CodeTable {};

// The first block starts right after the chunk header. A request only fits the current chunk when
// it is strictly less than the remaining bytes, so asking for exactly the last 8 links a new chunk
// through pNextChunk. Each call counts one user; chunks go only when the count returns to zero.
TEST_F(Arena, RequestEqualToTheRestTakesANewChunk) {
    const LONG first = 1000;
    BYTE *a = (BYTE *)ArenaAlloc(first);
    ASSERT_NE(a, nullptr);
    BYTE *chunk = gStub.pArenaFirst;
    EXPECT_EQ(a, chunk + sizeof(ArenaChunk));
    LONG rest = (LONG)((chunk + ARENA_CHUNK_SIZE) - gStub.pArenaNext);
    BYTE *b = (BYTE *)ArenaAlloc(rest - 8);  // fits, leaves 8
    EXPECT_EQ(b, a + first);
    EXPECT_EQ(gStub.pArenaLast, chunk);
    BYTE *c = (BYTE *)ArenaAlloc(8);  // exactly the rest: new chunk
    EXPECT_NE(gStub.pArenaLast, chunk);
    EXPECT_EQ(c, gStub.pArenaLast + sizeof(ArenaChunk));
    EXPECT_EQ(((ArenaChunk *)chunk)->pNextChunk, gStub.pArenaLast);
    EXPECT_EQ(gStub.nArenaUsers, 3);
    ArenaFree(nullptr);
    ArenaFree(nullptr);
    EXPECT_EQ(gStub.nArenaUsers, 1);
    EXPECT_EQ(gStub.pArenaFirst, chunk) << "nothing is freed while users remain";
    ArenaFree(nullptr);
    EXPECT_EQ(gStub.pArenaNext, nullptr);
    EXPECT_EQ(gStub.pArenaLast, nullptr);
}

// ARENA_CHUNK_USABLE fills a fresh chunk to its end. Requests one byte larger, or negative, return
// null but still count a user, so all three are freed.
TEST_F(Arena, LargestRequestFitsAndLargerIsRefused) {
    BYTE *whole = (BYTE *)ArenaAlloc(ARENA_CHUNK_USABLE);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole + ARENA_CHUNK_USABLE, gStub.pArenaLast + ARENA_CHUNK_SIZE);
    EXPECT_EQ(ArenaAlloc(ARENA_CHUNK_USABLE + 1), nullptr);
    EXPECT_EQ(ArenaAlloc(-1), nullptr);
    EXPECT_EQ(gStub.nArenaUsers, 3) << "refused requests are counted too";
    while (gStub.nArenaUsers) ArenaFree(nullptr);
}

// A code whose shortest length is 12 asks for a 12-bit first table, more
// than a chunk holds: the builder reports exhausted memory.
TEST_F(Arena, OversizedTableIsOutOfMemory) {
    std::vector<LONG> lengths(288, 0);
    for (int i = 0; i < 20; i++) lengths[i] = 12;
    // Twenty 12-bit codes mean a 4096-entry first table. The refused request leaves one counted
    // user, released by the single ArenaFree.
    Tree t = Build(lengths, 256, 12);
    EXPECT_EQ(t.result, -2);
    EXPECT_EQ(gStub.nArenaUsers, 1);
    ArenaFree(nullptr);
}

}  // namespace
