// Exhausted memory, injected through the host layer (native only).
#include "bit_writer.h"
#include "decoder_harness.h"

#include "platform/test_hooks.h"

#include <gtest/gtest.h>

namespace {

class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override { ResetDecoderState(); }
    void TearDown() override { PlatformFailGlobalAllocAfter(-1); }
};

TEST_F(OutOfMemory, InitBuffersReportsAFailedAllocation) {
    StubBlock saved = gStub;
    for (long after : {0L, 1L, 2L}) {
        PlatformFailGlobalAllocAfter(after);
        EXPECT_FALSE(InitBuffers()) << after;
        PlatformFailGlobalAllocAfter(-1);
        // Give back what the failed call did get.
        if (after >= 1) GlobalFree(gStub.hWindowMem);
        if (after >= 2) GlobalFree(gStub.hInBufMem);
    }
    gStub = saved;
}

TEST_F(OutOfMemory, BuildCodeTableReleasesWhatItBuilt) {
    struct Case {
        const char *name;
        LONG prefill;  // bytes taken from the first chunk beforehand
        LONG usersAfter;
    };
    // No chunk at all: the first table fails.  A nearly full chunk: the
    // first table and some sub-tables fit, the next chunk fails, and the
    // tables built so far are released (only the prefill and the failed
    // request stay counted).
    const LONG firstTable = (LONG)((128 + 1) * sizeof(CodeEntry));
    const LONG subTables = (LONG)(10 * 3 * sizeof(CodeEntry));
    const Case cases[] = {
        {"no chunk", 0, 1},
        {"chunk runs out", ARENA_CHUNK_USABLE - firstTable - subTables - (LONG)sizeof(CodeEntry), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResetDecoderState();
        if (c.prefill) ASSERT_NE(ArenaAlloc(c.prefill), nullptr);
        PlatformFailGlobalAllocAfter(0);
        std::vector<LONG> lengths = FixedLiteralLengths();
        CodeEntry *table = nullptr;
        LONG bits = 7;
        EXPECT_EQ(BuildCodeTable(288, 257, lengths.data(), gPriv.awLengthBase, gPriv.awLengthExtra, &table, &bits),
                  -2);
        EXPECT_EQ(gStub.nArenaUsers, c.usersAfter);
        PlatformFailGlobalAllocAfter(-1);
        while (gStub.nArenaUsers) ArenaFree(nullptr);
    }
}

TEST_F(OutOfMemory, BlockWithoutMemoryIsBadData) {
    BitWriter w;
    w.Header(true, 1).FixedLiteral('a').FixedLiteral(256);
    PlatformFailGlobalAllocAfter(0);
    Extraction x = ExtractFromFile(TrailerItem(w.Finish(), ReferenceCrc32({'a'})), Sink::Memory);
    PlatformFailGlobalAllocAfter(-1);
    EXPECT_EQ(x.result, -2);
    EXPECT_EQ(x.bError, 2);
}

}  // namespace
