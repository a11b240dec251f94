// ExtractItem: framing, the outcome fields, callbacks and drains.
#include "bit_writer.h"
#include "decoder_harness.h"

#include "stub/package_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// A stored-block stream of `data` (blocks of at most 65,535 bytes).
Bytes StoredStream(const Bytes &data) {
    BitWriter w;
    size_t at = 0;
    do {
        size_t n = std::min<size_t>(65535, data.size() - at);
        w.Stored(at + n == data.size(), Bytes(data.begin() + at, data.begin() + at + n));
        at += n;
    } while (at < data.size());
    return w.Finish();
}

// Two stored blocks, "abc" then "def".
Bytes TwoBlocks() {
    BitWriter w;
    w.Stored(false, {'a', 'b', 'c'}).Stored(true, {'d', 'e', 'f'});
    return w.Finish();
}

int gScreenUpdates;
void WINAPI CountScreenUpdates(int reason) {
    EXPECT_EQ(reason, 1);
    gScreenUpdates++;
}
void WINAPI CancelOnSecondBlock(int) {
    if (++gScreenUpdates == 2) gStub.fCancel = 1;
}

struct PromptCall {
    LONG remaining, wanted;
};
std::vector<PromptCall> gPrompts;
int gPromptAnswer;
int WINAPI RecordingPrompt(LONG remaining, LONG wanted) {
    gPrompts.push_back({remaining, wanted});
    return gPromptAnswer;
}

class ExtractItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDecoderState();
        gScreenUpdates = 0;
        gPrompts.clear();
        gPromptAnswer = 0;
    }
};

// A trailer item of 4 bytes holds no data but its trailer: the trailer is
// read (the next item starts after it) and checked against the CRC of no
// bytes, 0.
TEST_F(ExtractItemTest, FourByteTrailerItemReadsAndChecksItsTrailer) {
    struct Case {
        Bytes trailer;
        BYTE bError;
    };
    for (const Case &c : {Case{{0, 0, 0, 0}, 0}, Case{{0x78, 0x56, 0x34, 0x12}, ITEM_ERROR_BAD_DATA}}) {
        ResetDecoderState();
        Bytes file = c.trailer;
        file.insert(file.end(), {9, 9, 9, 9});
        TempFile f(file);
        DWORD crc = 0x5A5A5A5A;
        EXPECT_EQ(ExtractItem(f.handle(), 0, 4, &crc), 0);
        EXPECT_EQ(f.Position(), 4) << "the next item starts after the trailer";
        EXPECT_EQ(crc, (DWORD)(c.trailer[0] | c.trailer[1] << 8 | c.trailer[2] << 16 | (DWORD)c.trailer[3] << 24));
        EXPECT_EQ(gStub.bError, c.bError);
        EXPECT_EQ(gStub.lCrc, 0u);
        EXPECT_EQ(gStub.lInRemaining, 0);
    }
}

TEST_F(ExtractItemTest, SizesWithoutData) {
    // Size 0 in either framing: nothing is read, the CRC variable is left
    // alone.
    struct Case {
        bool zip;
        LONG size;
        LONG remaining;
    };
    for (Case c : {Case{false, 0, 0}, Case{true, 0, 0}}) {
        ResetDecoderState();
        SetZipFraming(c.zip);
        gStub.bError = 0;
        TempFile f({1, 2, 3, 4, 5, 6, 7, 8});
        DWORD crc = 0x5A5A5A5A;
        gStub.nOutPos = 0;
        EXPECT_EQ(ExtractItem(f.handle(), 0, c.size, &crc), 0);
        EXPECT_EQ(gStub.lInRemaining, c.remaining);
        EXPECT_EQ(crc, 0x5A5A5A5Au);
        EXPECT_EQ(f.Position(), 0);
        EXPECT_EQ(gStub.bError, 0);
    }
    // A ZIP item that is nothing but its header decodes to nothing too.
    SetZipFraming(true);
    Extraction x = ExtractFromFile(ZipItem({}, 0, "A"), Sink::Memory);
    EXPECT_EQ(x.result, 0);
    EXPECT_EQ(x.bError, 0);
    EXPECT_EQ(x.storedCrc, 0xA5A5A5A5u);
    EXPECT_EQ(x.filePosition, 31);
}

TEST_F(ExtractItemTest, SizesSmallerThanTheFramingAreBadData) {
    struct Case {
        bool zip;
        LONG size;
        LONG filePosition;  // where the reader stops
    };
    // ZIP sizes are checked against 30 before anything is read, and
    // against 30 + name + extra after the header (a 3-byte name here).
    const Case cases[] = {{false, 1, 0}, {false, 3, 0}, {false, -5, 0}, {true, 29, 0},
                          {true, 32, 30},  {true, -1, 0}};
    for (const Case &c : cases) {
        ResetDecoderState();
        SetZipFraming(c.zip);
        Bytes contents = ZipItem(StoredStream(Bytes(100, 1)), 0, "abc");
        TempFile f(contents);
        DWORD crc = 0x5A5A5A5A;
        EXPECT_EQ(ExtractItem(f.handle(), 0, c.size, &crc), -1);
        EXPECT_EQ(gStub.bError, 2);
        EXPECT_EQ(f.Position(), c.filePosition);
        EXPECT_EQ(gStub.lArchivePos, 0) << "no compressed byte is read";
        EXPECT_EQ(crc, 0x5A5A5A5Au);
    }
}

TEST_F(ExtractItemTest, WellFormedTrailerItemFromTheArchive) {
    Bytes data = MakeText(3000, 5);
    Bytes stream = StoredStream(data);
    Bytes item = TrailerItem(stream, ReferenceCrc32(data));
    gStub.lArchivePos = 1000;
    gStub.pfnUpdateScreen = CountScreenUpdates;
    Extraction x = ExtractFromFile(item, Sink::Memory);
    EXPECT_EQ(x.result, 0);
    EXPECT_EQ(x.bError, 0);
    EXPECT_EQ(x.storedCrc, gStub.lCrc);
    EXPECT_EQ(x.storedCrc, ReferenceCrc32(data));
    EXPECT_EQ(x.filePosition, (LONG)item.size()) << "just past the trailer";
    EXPECT_EQ(x.archiveGrowth, (LONG)item.size() - 4);
    EXPECT_TRUE(x.output == data);
    EXPECT_EQ(gScreenUpdates, 1);
}

TEST_F(ExtractItemTest, ZipFramingTakesTheHeaderCrcAndReadsNoTrailer) {
    Bytes data = MakeText(3000, 6);
    Bytes stream = StoredStream(data);
    SetZipFraming(true);
    Bytes item = ZipItem(stream, ReferenceCrc32(data), "ENGINE01.DLL", 20);
    Extraction x = ExtractFromFile(item, Sink::File);
    EXPECT_EQ(x.result, 0);
    EXPECT_EQ(x.bError, 0);
    EXPECT_EQ(x.storedCrc, ReferenceCrc32(data));
    EXPECT_EQ(gStub.lInRemaining, 0);
    EXPECT_EQ(x.filePosition, (LONG)item.size()) << "the sentinel after the item is not read";
    EXPECT_EQ(x.archiveGrowth, (LONG)stream.size());
    EXPECT_EQ((LONG)item.size() - 62, (LONG)stream.size());
    EXPECT_TRUE(x.output == data);
}

TEST_F(ExtractItemTest, CrcMismatchIsBadData) {
    Bytes data = {'x', 'y'};
    for (bool zip : {false, true}) {
        ResetDecoderState();
        SetZipFraming(zip);
        DWORD wrong = ReferenceCrc32(data) ^ 0x100;
        Bytes stream = StoredStream(data);
        Extraction x = ExtractFromFile(zip ? ZipItem(stream, wrong) : TrailerItem(stream, wrong), Sink::Memory);
        EXPECT_EQ(x.result, 0);
        EXPECT_EQ(x.bError, 2);
        EXPECT_EQ(x.storedCrc, wrong);
        EXPECT_TRUE(x.output == data);
    }
}

TEST_F(ExtractItemTest, CancelAlreadySet) {
    // The first block header comes from fill bytes: last block, type 3.
    Bytes stream = TwoBlocks();
    for (bool zip : {false, true}) {
        ResetDecoderState();
        SetZipFraming(zip);
        gStub.fCancel = 1;
        Bytes item = zip ? ZipItem(stream, 0, "N") : TrailerItem(stream, 0);
        Extraction x = ExtractFromFile(item, Sink::Memory);
        EXPECT_EQ(x.result, -2);
        EXPECT_EQ(x.bError, 0);
        EXPECT_EQ(x.archiveGrowth, 0);
        EXPECT_EQ(x.filePosition, zip ? 31 : 0) << "only a ZIP header is read";
        EXPECT_EQ(x.storedCrc, 0xA5A5A5A5u);
    }
}

TEST_F(ExtractItemTest, ErrorAlreadySetStopsAfterTheFirstBlock) {
    Bytes stream = TwoBlocks();
    Bytes item = TrailerItem(stream, 0xFFFFFFFFu);
    gStub.bError = 1;
    Extraction x = ExtractFromFile(item, Sink::Memory);
    EXPECT_EQ(x.result, 0);
    EXPECT_EQ(x.bError, 1) << "no comparison is made";
    EXPECT_TRUE(x.output == Bytes({'a', 'b', 'c'}));
    // The whole (small) stream was read in one chunk; the trailer read
    // then takes the 4 bytes after it.
    EXPECT_EQ(x.filePosition, (LONG)item.size());
    EXPECT_EQ(x.storedCrc, 0xFFFFFFFFu);
}

TEST_F(ExtractItemTest, CancelDuringAnItem) {
    // Set by the screen update before the second block: a stored block of
    // one or more bytes and a fixed block stop at their first test (the
    // fixed block after building its trees); an empty stored block ends.
    struct Case {
        const char *name;
        std::function<void(BitWriter &)> second;
        int result;
        LONG tableEntries;
    };
    const Case cases[] = {
        {"stored 1 byte", [](BitWriter &w) { w.Stored(true, {'z'}); }, -1, 0},
        {"stored 0 bytes", [](BitWriter &w) { w.Stored(true, {}); }, 0, 0},
        {"fixed", [](BitWriter &w) { w.Header(true, 1).FixedLiteral('z').FixedLiteral(256); }, -1, 497 + 33},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResetDecoderState();
        gScreenUpdates = 0;
        gStub.pfnUpdateScreen = CancelOnSecondBlock;
        BitWriter w;
        w.Stored(false, {'a'});
        c.second(w);
        Extraction x = ExtractFromFile(TrailerItem(w.Finish(), 0), Sink::Memory);
        EXPECT_EQ(x.result, c.result);
        EXPECT_EQ(x.bError, 0);
        EXPECT_EQ(x.fCancel, 1);
        EXPECT_EQ(gStub.nTableEntries, c.tableEntries);
        EXPECT_TRUE(x.output == (c.result == 0 ? Bytes{'a'} : Bytes{}));
    }
    // The failed fixed block left its trees counted; the next item that
    // completes gives them back.
    ResetDecoderState();
    EXPECT_EQ(gStub.nArenaUsers, 0);
}

TEST_F(ExtractItemTest, FailedBlockKeepsTablesUntilTheNextItemEnds) {
    BitWriter bad;
    bad.Header(true, 1).FixedLiteral(287);
    Extraction x = ExtractFromFile(TrailerItem(bad.Finish(), 0), Sink::Memory);
    EXPECT_EQ(x.result, -1);
    EXPECT_EQ(gStub.nArenaUsers, 105 + 1) << "both fixed trees, one block per table";
    gStub.bError = 0;
    BitWriter good;
    good.Header(true, 1).FixedLiteral('q').FixedLiteral(256);
    x = ExtractFromFile(TrailerItem(good.Finish(), ReferenceCrc32({'q'})), Sink::Memory);
    EXPECT_EQ(x.bError, 0);
    EXPECT_EQ(gStub.nArenaUsers, 0);
    EXPECT_EQ(gStub.pArenaFirst, nullptr);
}

TEST_F(ExtractItemTest, FileDrainsComeInWholeWindows) {
    struct Case {
        size_t size;
        std::vector<UINT> writes;
    };
    const Case cases[] = {
        {100000, {32768, 32768, 32768, 1696}},
        {65536, {32768, 32768}},
        {1, {1}},
    };
    for (const Case &c : cases) {
        for (bool counting : {false, true}) {
            ResetDecoderState();
            gStub.abHeaderFlags[2] = counting ? HF2_COUNT_BYTES : 0;
            Bytes data = MakeRandom(c.size, (uint32_t)c.size);
            Bytes stream = StoredStream(data);
            Extraction x = ExtractFromFile(TrailerItem(stream, ReferenceCrc32(data)), Sink::File);
            EXPECT_EQ(x.bError, 0);
            EXPECT_EQ(gWrites.calls, c.writes) << c.size;
            EXPECT_EQ(gWrites.lastFile, 77);
            EXPECT_TRUE(x.output == data);
            EXPECT_EQ(gStub.lWrittenBytes, (LONG)c.size);
            EXPECT_EQ(gStub.lCountedBytes, counting ? (LONG)c.size : 0);
        }
    }
}

TEST_F(ExtractItemTest, InputComesInChunksOfAWindow) {
    // 100,000 compressed bytes are read as 32,768 x 3 + 1,696.
    Bytes data = MakeRandom(100000 - 2 * 5, 77);  // two stored headers of 5 bytes
    Bytes stream = StoredStream(data);
    ASSERT_EQ(stream.size(), 100000u);
    Extraction x = ExtractFromFile(TrailerItem(stream, ReferenceCrc32(data)), Sink::Memory);
    EXPECT_EQ(x.bError, 0);
    EXPECT_EQ(x.archiveGrowth, 100000);
    EXPECT_EQ(gStub.nInCount, 1696u);
}

TEST_F(ExtractItemTest, ShortWriteCancelsTheItem) {
    Bytes data = MakeRandom(80000, 3);
    gWrites.failAt = 0;
    gWrites.shortBy = 10;
    gStub.abHeaderFlags[2] = HF2_COUNT_BYTES;
    Extraction x = ExtractFromFile(TrailerItem(StoredStream(data), ReferenceCrc32(data)), Sink::File);
    EXPECT_EQ(x.result, -1);
    EXPECT_EQ(x.fCancel, 1);
    EXPECT_EQ(x.bError, 1);
    EXPECT_EQ(gWrites.calls, std::vector<UINT>({32768}));
    EXPECT_EQ(gStub.lWrittenBytes, 32768);
    EXPECT_EQ(gStub.lCountedBytes, 32768);
}

TEST_F(ExtractItemTest, WindowCrossingDrainsOnceAndWraps) {
    // 32,760 stored bytes, then a fixed block: 20 bytes at distance 100
    // cross window position 32,767 and go on at 0.
    Bytes data = MakeRandom(32760, 11);
    BitWriter w;
    w.Stored(false, data);
    w.Header(true, 1);
    w.FixedLiteral(268).Bits(1, 1);     // length 17 + 1 = 18
    w.FixedDistance(13).Bits(3, 5);     // distance 97 + 3 = 100
    w.FixedLiteral(257).FixedDistance(0);  // 3 more at distance 1
    w.FixedLiteral(256);
    Bytes want = data;
    for (int i = 0; i < 18; i++) want.push_back(want[want.size() - 100]);
    for (int i = 0; i < 3; i++) want.push_back(want.back());
    Extraction x = ExtractFromFile(TrailerItem(w.Finish(), ReferenceCrc32(want)), Sink::File);
    EXPECT_EQ(x.bError, 0);
    EXPECT_EQ(gWrites.calls, std::vector<UINT>({32768, 13}));
    EXPECT_TRUE(x.output == want);
}

TEST_F(ExtractItemTest, DistanceBeyondTheOutputReadsTheWindow) {
    // The window keeps what an earlier item left there; a distance that
    // reaches before this item's first byte copies it without complaint.
    for (UINT i = 0; i < WINDOW_SIZE; i++) gStub.pWindow[i] = (BYTE)(i % 251);
    BitWriter w;
    w.Header(true, 1).FixedLiteral('a');
    w.FixedLiteral(257).FixedDistance(6).Bits(1, 2);  // length 3, distance 9 + 1 = 10
    w.FixedLiteral(256);
    Bytes want = {'a', (BYTE)((WINDOW_SIZE - 9) % 251), (BYTE)((WINDOW_SIZE - 8) % 251),
                  (BYTE)((WINDOW_SIZE - 7) % 251)};
    Extraction x = ExtractFromFile(TrailerItem(w.Finish(), ReferenceCrc32(want)), Sink::Memory);
    EXPECT_EQ(x.result, 0);
    EXPECT_EQ(x.bError, 0);
    EXPECT_TRUE(x.output == want);
}

TEST_F(ExtractItemTest, DiskPrompts) {
    Bytes data = MakeText(2000, 8);
    Bytes stream = StoredStream(data);
    uint32_t crc = ReferenceCrc32(data);
    gStub.lDiskBase = 5000;
    gStub.lArchivePos = 5000 + 7;  // the item lies at offset 7 of the archive
    gPriv.pfnDiskPrompt = RecordingPrompt;

    // ZIP framing, input -1, the prompt answers 0: the item is read from
    // hArchive at lArchivePos - lDiskBase.
    SetZipFraming(true);
    Bytes zipItem = ZipItem(stream, crc, "B.DAT");
    Bytes file(7, 0xEE);
    file.insert(file.end(), zipItem.begin(), zipItem.end());
    {
        TempFile archive(file);
        gStub.hArchive = archive.handle();
        Bytes out(data.size());
        gStub.pMemOut = out.data();
        gPriv.pMemEnd = out.data() + out.size();
        DWORD stored = 0;
        EXPECT_EQ(ExtractItem(HFILE_ERROR, 0, (LONG)zipItem.size(), &stored), 0);
        EXPECT_EQ(gStub.bError, 0);
        EXPECT_EQ(gStub.hInput, archive.handle());
        EXPECT_EQ(stored, crc);
        EXPECT_TRUE(out == data);
        ASSERT_GE(gPrompts.size(), 1u);
        EXPECT_EQ(gPrompts[0].remaining, 0);
        EXPECT_EQ(gPrompts[0].wanted, 0);
    }

    // Trailer framing, input -1: the first read fails, the prompt gets
    // (lInRemaining, wanted), and the item and its trailer come from
    // hArchive.
    ResetDecoderState();
    gPriv.pfnDiskPrompt = RecordingPrompt;
    gPrompts.clear();
    gStub.lDiskBase = 100;
    gStub.lArchivePos = 100 + 3;
    Bytes trailerItem = TrailerItem(stream, crc);
    Bytes file2(3, 0xEE);
    file2.insert(file2.end(), trailerItem.begin(), trailerItem.end());
    {
        TempFile archive(file2);
        gStub.hArchive = archive.handle();
        Bytes out(data.size());
        gStub.pMemOut = out.data();
        DWORD stored = 0;
        EXPECT_EQ(ExtractItem(HFILE_ERROR, 0, (LONG)trailerItem.size(), &stored), 0);
        EXPECT_EQ(gStub.bError, 0);
        EXPECT_EQ(stored, crc);
        EXPECT_TRUE(out == data);
        ASSERT_GE(gPrompts.size(), 1u);
        EXPECT_EQ(gPrompts[0].remaining, (LONG)stream.size());
        EXPECT_EQ(gPrompts[0].wanted, (LONG)stream.size());
        EXPECT_EQ(archive.Position(), (LONG)file2.size());
    }
}

TEST_F(ExtractItemTest, ZipPromptRefusedOrMissing) {
    SetZipFraming(true);
    // A non-zero answer ends the call quietly.
    gPriv.pfnDiskPrompt = RecordingPrompt;
    gPromptAnswer = 1;
    DWORD stored = 0x5A5A5A5A;
    EXPECT_EQ(ExtractItem(HFILE_ERROR, 0, 100, &stored), 0);
    EXPECT_EQ(gStub.bError, 0);
    EXPECT_EQ(stored, 0x5A5A5A5Au);
    EXPECT_EQ(gPrompts.size(), 1u);
    // Without a prompt routine the archive cannot be reached: bad data.
    gPriv.pfnDiskPrompt = nullptr;
    EXPECT_EQ(ExtractItem(HFILE_ERROR, 0, 100, &stored), -1);
    EXPECT_EQ(gStub.bError, 2);
    EXPECT_EQ(stored, 0x5A5A5A5Au);
}

TEST_F(ExtractItemTest, InputThatRunsOutIsBadData) {
    // A fixed block cut short at a byte boundary: without a bound the fill
    // bytes (nine one bits: the literal 255) decode for ever.  Also with a prompt that keeps refusing.
    for (bool prompt : {false, true}) {
        ResetDecoderState();
        gPrompts.clear();
        gPromptAnswer = 1;
        gPriv.pfnDiskPrompt = prompt ? RecordingPrompt : nullptr;
        BitWriter w;
        w.Header(false, 1);
        for (int i = 0; i < 5; i++) w.FixedLiteral(200);  // 3 + 5 x 9 bits: ends on a byte
        ASSERT_EQ(w.BitCount(), 48u);
        Extraction x = ExtractFromFile(TrailerItem(w.Finish(), 0), Sink::Memory);
        EXPECT_EQ(x.result, -1);
        EXPECT_EQ(x.bError, 2);
        EXPECT_EQ(gPriv.nFillBytes, FILL_BYTES_MAX + 1);
        EXPECT_LE(gPrompts.size(), FILL_BYTES_MAX + 1);
    }
}

TEST_F(ExtractItemTest, FinalLookupMayReachPastTheData) {
    // End of block has a 1-bit code and the literal/length table 9 bits:
    // when that bit is the stream's last, the lookup takes a fill byte,
    // and the item still decodes; the count starts afresh per item.
    std::vector<int> lit(257, 0);
    lit[256] = 1;
    for (int s = 0; s < 8; s++) lit[s] = s + 2;  // 2..9
    lit[8] = 9;
    std::vector<int> cl(19, 0);  // symbols 0..12, 16, 17, 18: 4 bits each
    for (int s = 0; s <= 12; s++) cl[s] = 4;
    cl[16] = cl[17] = cl[18] = 4;
    CanonicalCode clc(cl), litc(lit);
    for (int round = 0; round < 2; round++) {
        BitWriter w;
        w.Header(true, 2).Bits(0, 5).Bits(0, 5).Bits(15, 4);
        for (int i = 0; i < 19; i++) w.Bits((uint32_t)cl[kCodeLengthOrder[i]], 3);
        clc.Write(w, 2);               // symbol 0: length 2
        for (int s = 1; s <= 8; s++) clc.Write(w, lit[s]);
        clc.Write(w, 18);
        w.Bits(127, 7);                // 138 zeros: 9..146
        clc.Write(w, 18);
        w.Bits(98, 7);                 // 109 zeros: 147..255
        clc.Write(w, 1);               // end of block
        clc.Write(w, 0);               // the one distance length
        Bytes want;
        while (w.BitCount() % 8 != 7) {
            litc.Write(w, 1);  // 3 bits each
            want.push_back(1);
        }
        litc.Write(w, 256);
        Bytes stream = w.Finish();
        Extraction x = ExtractFromFile(TrailerItem(stream, ReferenceCrc32(want)), Sink::Memory);
        EXPECT_EQ(x.result, 0);
        EXPECT_EQ(x.bError, 0);
        EXPECT_TRUE(x.output == want);
        EXPECT_EQ(gPriv.nFillBytes, 1u);
    }
}

TEST_F(ExtractItemTest, MemoryItemNeverPassesItsBuffer) {
    Bytes data = MakeText(40000, 12);
    Bytes item = TrailerItem(StoredStream(data), ReferenceCrc32(data));
    Extraction x = ExtractFromFile(item, Sink::Memory, 39999);
    EXPECT_EQ(x.bError, 2);
    EXPECT_EQ(x.output.size(), 39999u);
    EXPECT_TRUE(std::equal(x.output.begin(), x.output.end(), data.begin()));
    ResetDecoderState();
    x = ExtractFromFile(item, Sink::Memory, 40000);
    EXPECT_EQ(x.bError, 0);
}

}  // namespace
