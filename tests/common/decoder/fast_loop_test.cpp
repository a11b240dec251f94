// The fast symbol loop against the careful one: the same bytes, the same
// drains, and the same record whenever a callback runs and when the item
// ends, across the edges where one hands over to the other (the window's
// end, a refill, a disk prompt, a cancel from FileWrite).  The streams are
// made here, so the 32-bit build under Wine and the native build decode
// the very same bits and must agree on one digest of every state seen.
#include "bit_writer.h"
#include "decoder_harness.h"
#include "tests/common/raw_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

namespace {

const int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A stream of fixed-code blocks full of matches of every length and of
// distances up to 32 KB (many reaching across the window's end), with
// stored blocks in between, and the bytes it decodes to.
struct MadeStream {
    Bytes stream;
    Bytes data;
};

MadeStream MakeMixedStream(size_t size, uint32_t seed) {
    uint32_t s = seed;
    auto next = [&s] { return s = s * 1664525u + 1013904223u, s >> 8; };
    BitWriter w;
    MadeStream m;
    while (m.data.size() < size) {
        bool last = m.data.size() + 70000 >= size;
        if (next() % 5 == 0) {
            // A stored block of 0 to 40,000 bytes.
            Bytes b(next() % 40001);
            for (uint8_t &x : b) x = (uint8_t)next();
            w.Stored(last, b);
            m.data.insert(m.data.end(), b.begin(), b.end());
            if (last) break;
            continue;
        }
        w.Header(last, 1);
        size_t end = m.data.size() + 20000 + next() % 50000;
        while (m.data.size() < end) {
            uint32_t r = next();
            if (m.data.empty() || r % 3 == 0) {
                uint8_t c = (uint8_t)(r % 4 == 0 ? next() : 'a' + next() % 6);
                w.FixedLiteral(c);
                m.data.push_back(c);
                continue;
            }
            int length = r % 7 == 0 ? 258 : r % 5 == 0 ? 3 + (int)(next() % 256) : 3 + (int)(next() % 20);
            size_t reach = std::min<size_t>(m.data.size(), 32768);
            int distance = next() % 4 == 0 ? 1 + (int)(next() % 8) : 1 + (int)(next() % reach);
            if ((size_t)distance > reach) distance = (int)reach;
            int l = 28;
            while (kLengthBase[l] > length) l--;
            if (length == 258) l = 28;
            w.FixedLiteral(257 + l).Bits((uint32_t)(length - kLengthBase[l]), kLengthExtra[l]);
            int d = 29;
            while (kDistanceBase[d] > distance) d--;
            w.FixedDistance(d).Bits((uint32_t)(distance - kDistanceBase[d]), kDistanceExtra[d]);
            for (int i = 0; i < length; i++) m.data.push_back(m.data[m.data.size() - (size_t)distance]);
        }
        w.FixedLiteral(256);
        if (last) break;
    }
    m.stream = w.Finish();
    return m;
}

// The record as a callback or the item's caller sees it.
struct Seen {
    UINT nInPos, nInCount, nBitCount, nOutPos;
    DWORD lBitBuf, lCrc;
    LONG lInRemaining, lArchivePos;
    bool operator==(const Seen &o) const {
        return nInPos == o.nInPos && nInCount == o.nInCount && nBitCount == o.nBitCount && nOutPos == o.nOutPos &&
               lBitBuf == o.lBitBuf && lCrc == o.lCrc && lInRemaining == o.lInRemaining && lArchivePos == o.lArchivePos;
    }
};
Seen Now() {
    return {gStub.nInPos,  gStub.nInCount, gStub.nBitCount,    gStub.nOutPos,
            gStub.lBitBuf, gStub.lCrc,     gStub.lInRemaining, gStub.lArchivePos};
}

std::vector<Seen> gSeen;
size_t gCancelAtWrite = SIZE_MAX;
int WINAPI WatchingFileWrite(HFILE file, LPCVOID bytes, UINT count) {
    gSeen.push_back(Now());
    if (gSeen.size() - 1 == gCancelAtWrite) gStub.fCancel = 1;
    return RecordingFileWrite(file, bytes, count);
}
int WINAPI SecondDisk(LONG, LONG) {
    gSeen.push_back(Now());
    return 0;
}

struct Outcome {
    int result;
    BYTE bError;
    Bytes output;
    std::vector<Seen> seen;  // at every callback, then at the end
};

// Extracts `item` to the watching file writer, with the fast loop on or
// off.  With `firstDisk` set, the input file holds only that many bytes of
// the item; the rest comes from the archive after a disk prompt.
Outcome Extract(const Bytes &item, bool fast, size_t firstDisk = 0) {
    ResetDecoderState();
    gFastLoopOn = fast;
    gSeen.clear();
    gStub.pfnFileWrite = WatchingFileWrite;
    Bytes whole = item;
    whole.insert(whole.end(), {'N', 'E', 'X', 'T'});
    TempFile archive(whole);
    TempFile first(firstDisk ? Bytes(item.begin(), item.begin() + (ptrdiff_t)firstDisk) : whole);
    if (firstDisk) {
        gStub.hArchive = archive.handle();
        gStub.lArchivePos = 0;
        gStub.lDiskBase = 0;
        gPriv.pfnDiskPrompt = SecondDisk;
    }
    Outcome r;
    r.result = ExtractItem(first.handle(), 77, (LONG)item.size(), nullptr);
    r.bError = gStub.bError;
    r.output = gWrites.bytes;
    gSeen.push_back(Now());
    r.seen = gSeen;
    gFastLoopOn = TRUE;
    gPriv.pfnDiskPrompt = nullptr;
    return r;
}

void ExpectSameRuns(const Outcome &fast, const Outcome &careful, const char *what) {
    EXPECT_EQ(fast.result, careful.result) << what;
    EXPECT_EQ(fast.bError, careful.bError) << what;
    EXPECT_TRUE(fast.output == careful.output) << what;
    ASSERT_EQ(fast.seen.size(), careful.seen.size()) << what;
    for (size_t i = 0; i < fast.seen.size(); i++) EXPECT_TRUE(fast.seen[i] == careful.seen[i]) << what << ", state " << i;
}

// Dynamic blocks (sub-tables, every code length) from zlib, and the made
// fixed/stored mixture: the same bytes, drains and states both ways.
TEST(FastLoop, SameBytesAndStatesAsTheCarefulLoop) {
    MadeStream made = MakeMixedStream(400000, 1);
    struct Case {
        const char *what;
        Bytes data, stream;
    };
    std::vector<Case> cases;
    cases.push_back({"made", made.data, made.stream});
    Bytes text = MakeText(300000, 2), binary = MakeBinary(300000, 3), runs = MakeRuns(300000, 4);
    for (int level : {1, 6, 9}) {
        cases.push_back({"text", text, raw_deflate::RawDeflate(text, level)});
        cases.push_back({"binary", binary, raw_deflate::RawDeflate(binary, level)});
        cases.push_back({"runs", runs, raw_deflate::RawDeflate(runs, level)});
    }
    for (const Case &c : cases) {
        Bytes item = TrailerItem(c.stream, ReferenceCrc32(c.data));
        Outcome fast = Extract(item, true), careful = Extract(item, false);
        EXPECT_EQ(fast.bError, 0) << c.what;
        EXPECT_TRUE(fast.output == c.data) << c.what;
        ExpectSameRuns(fast, careful, c.what);
    }
}

// A deflate stream whose blocks change kind and code as it goes: dynamic
// blocks of one code, fixed blocks, literal-only dynamic blocks, stored
// blocks, each `part` bytes of `data` long.  With `open` set the stream
// stops after its last part with a sync flush, byte-aligned, its last
// block not final, so that more blocks can follow.
Bytes ChangingBlocksStream(const Bytes &data, size_t part, bool open) {
    Bytes out(compressBound((uLong)data.size()) + 1024);
    z_stream z = {};
    deflateInit2(&z, 6, Z_DEFLATED, raw_deflate::kRawWindowBits, raw_deflate::kMemoryLevel, Z_DEFAULT_STRATEGY);
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    const struct {
        int level, strategy;
    } kinds[] = {{6, Z_DEFAULT_STRATEGY}, {6, Z_FIXED}, {9, Z_DEFAULT_STRATEGY}, {6, Z_HUFFMAN_ONLY}, {0, Z_DEFAULT_STRATEGY}};
    size_t at = 0;
    for (size_t i = 0; at < data.size(); i++) {
        if (i != 0) deflateParams(&z, kinds[i % 5].level, kinds[i % 5].strategy);
        size_t n = std::min(part, data.size() - at);
        z.next_in = const_cast<Bytef *>(data.data() + at);
        z.avail_in = (uInt)n;
        at += n;
        deflate(&z, at < data.size() ? Z_NO_FLUSH : open ? Z_SYNC_FLUSH : Z_FINISH);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A dynamic block whose code-length code gives every one of its 258
// lengths (257 literal/length, 1 distance) the value `length`: 8 bits
// over-subscribes the literal/length code, 9 bits leaves it incomplete.
Bytes BadDynamicBlock(int length) {
    BitWriter w;
    w.Header(true, 2).Bits(0, 5).Bits(0, 5);
    int position = 0;
    while (kCodeLengthOrder[position] != length) position++;
    w.Bits((uint32_t)(position + 1 - 4), 4);
    for (int i = 0; i <= position; i++) w.Bits(kCodeLengthOrder[i] == 0 || kCodeLengthOrder[i] == length ? 1 : 0, 3);
    // Code-length symbols 0 and `length` have the codes 0 and 1.
    for (int i = 0; i < 258; i++) w.Code(1, 1);
    w.FixedLiteral(256);
    return w.Finish();
}

// Each block decodes with tables made for it: blocks that change kind and
// code within an item, a block whose code is refused after good ones, and
// an item after one that failed mid-stream all give the bytes, results and
// states the careful loop gives.
TEST(FastLoop, TablesFollowEachBlock) {
    Bytes text = MakeText(400000, 11);
    Bytes changing = ChangingBlocksStream(text, 30000, false);
    Outcome fast = Extract(TrailerItem(changing, ReferenceCrc32(text)), true);
    EXPECT_EQ(fast.bError, 0);
    EXPECT_TRUE(fast.output == text);
    ExpectSameRuns(fast, Extract(TrailerItem(changing, ReferenceCrc32(text)), false), "changing blocks");

    for (int length : {8, 9}) {
        Bytes stream = ChangingBlocksStream(text, 30000, true), bad = BadDynamicBlock(length);
        stream.insert(stream.end(), bad.begin(), bad.end());
        Bytes item = TrailerItem(stream, ReferenceCrc32(text));
        Outcome badFast = Extract(item, true);
        EXPECT_NE(badFast.result, DECODE_OK) << length;
        EXPECT_EQ(badFast.bError, ITEM_ERROR_BAD_DATA) << length;
        ExpectSameRuns(badFast, Extract(item, false), "a refused code after good blocks");
        // The next item starts afresh.
        Outcome after = Extract(TrailerItem(changing, ReferenceCrc32(text)), true);
        EXPECT_TRUE(after.output == text) << length;
        EXPECT_EQ(after.bError, 0) << length;
    }
}

// A disk change in the middle of a block, at several points of the input,
// and a FileWrite that cancels: the careful loop meets them, with the
// record as it would be without the fast loop.
TEST(FastLoop, DiskPromptAndCancelMidBlock) {
    MadeStream made = MakeMixedStream(1000000, 5);
    Bytes item = TrailerItem(made.stream, ReferenceCrc32(made.data));
    ASSERT_GT(item.size(), 40000u) << "the item must span more than one input chunk, not " << item.size();
    for (size_t firstDisk : {(size_t)1000, (size_t)32768 + 5, item.size() / 2, item.size() - 9}) {
        Outcome fast = Extract(item, true, firstDisk), careful = Extract(item, false, firstDisk);
        EXPECT_TRUE(fast.output == made.data) << firstDisk;
        ExpectSameRuns(fast, careful, "disk prompt");
    }
    for (size_t at : {0, 2}) {
        gCancelAtWrite = at;
        Outcome fast = Extract(item, true), careful = Extract(item, false);
        gCancelAtWrite = SIZE_MAX;
        EXPECT_EQ(fast.result, DECODE_STOPPED);
        EXPECT_EQ(fast.output.size(), 32768 * (at + 1));
        ExpectSameRuns(fast, careful, "cancel");
    }
}

// Every state the callbacks and the caller see, folded into one number:
// the native 64-bit build and the 32-bit stub build must give this value.
TEST(FastLoop, SameStatesOnEveryWordSize) {
    MadeStream made = MakeMixedStream(300000, 9);
    Bytes item = TrailerItem(made.stream, ReferenceCrc32(made.data));
    uint32_t digest = 2166136261u;
    for (size_t firstDisk : {(size_t)0, item.size() / 3}) {
        Outcome run = Extract(item, true, firstDisk);
        ASSERT_TRUE(run.output == made.data);
        for (const Seen &s : run.seen) {
            for (uint32_t v : {(uint32_t)s.nInPos, (uint32_t)s.nInCount, (uint32_t)s.nBitCount, (uint32_t)s.nOutPos,
                               (uint32_t)s.lBitBuf, (uint32_t)s.lCrc, (uint32_t)s.lInRemaining, (uint32_t)s.lArchivePos})
                digest = (digest ^ v) * 16777619u;
        }
    }
    EXPECT_EQ(digest, 3692994636u);
}

}  // namespace
