// DecodePackageItem: the stub's decoder driven for the tools, from an input
// of one or more parts (files), with the outcome read from the record and
// the record put back as it was.
#include "decoder_harness.h"

#include "decoder/item_decoding.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// "trnx items decode to trnx text, trnx text to trnx items.\n" (57 bytes,
// CRC-32 A32B27AA) as one fixed-code block of 38 bytes (zlib level 9, raw).
const Bytes kFixedStream = {0x2B, 0x29, 0xCA, 0xAB, 0x50, 0xC8, 0x2C, 0x49, 0xCD, 0x2D, 0x56, 0x48, 0x49,
                            0x4D, 0xCE, 0x4F, 0x49, 0x55, 0x28, 0xC9, 0x57, 0x28, 0x01, 0x09, 0x96, 0xA4,
                            0x56, 0x94, 0xE8, 0x20, 0x98, 0x70, 0x71, 0xB0, 0x62, 0x3D, 0x2E, 0x00};
// "0123456789abcdef" (CRC-32 68C4F033) as one stored block: the final-block
// bit with type 0, LEN 16, NLEN, the 16 bytes.  21 bytes.
const Bytes kStoredStream = {0x01, 0x10, 0x00, 0xEF, 0xFF, '0', '1', '2', '3', '4', '5',
                             '6',  '7',  '8',  '9',  'a',  'b', 'c', 'd', 'e', 'f'};

Bytes Joined(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The first `end` bytes of `whole` as two parts, cut at `cut`.
std::vector<Bytes> TwoParts(const Bytes &whole, size_t cut, size_t end) {
    return {Bytes(whole.begin(), whole.begin() + (long)cut),
            Bytes(whole.begin() + (long)cut, whole.begin() + (long)end)};
}

// The parts of an input as files, presented as one run of bytes, as a
// package cut into volumes is: a part's handle at an offset that ends it
// is the next part's (at the input's end, the last part's).
class PartsInput : public ItemInput {
  public:
    explicit PartsInput(const std::vector<Bytes> &parts) {
        for (const Bytes &part : parts) {
            starts_.push_back((int64_t)whole_.size());
            whole_.insert(whole_.end(), part.begin(), part.end());
            files_.push_back(std::make_unique<TempFile>(part));
        }
        starts_.push_back((int64_t)whole_.size());
    }
    bool Read(int64_t offset, void *buffer, size_t count) override {
        if (offset < 0 || offset > (int64_t)whole_.size() || (int64_t)count > (int64_t)whole_.size() - offset)
            return false;
        std::copy(whole_.begin() + offset, whole_.begin() + offset + (int64_t)count, (uint8_t *)buffer);
        return true;
    }
    int DecoderHandle(int64_t offset, int64_t *base) override {
        for (size_t i = 0; i < files_.size(); ++i) {
            const bool last = i + 1 == files_.size();
            if (offset < starts_[i] || offset > starts_[i + 1] || (offset == starts_[i + 1] && !last)) continue;
            _llseek(files_[i]->handle(), (LONG)(offset - starts_[i]), FILE_BEGIN);
            *base = starts_[i];
            return files_[i]->handle();
        }
        return HFILE_ERROR;
    }
    int NextPart(int64_t offset, int64_t *base) override { return DecoderHandle(offset, base); }

  private:
    Bytes whole_;
    std::vector<int64_t> starts_;
    std::vector<std::unique_ptr<TempFile>> files_;
};

struct Case {
    const char *name;
    std::vector<Bytes> parts;
    ItemPlace place;
    ItemDecodingOutcome outcome;
    int result;
    int64_t dataBytes, bytesIn, bytesOut;
    uint32_t crc, storedCrc, fillBytes;
    int64_t itemBytes;
    const char *text;      // what the sink receives
    int64_t lastProgress;  // the item's bytes taken at the last drain; -1: never drained
};

std::ostream &operator<<(std::ostream &out, const Case &c) { return out << c.name; }

class ItemDecodingTest : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override { ResetDecoderState(); }
};

TEST_P(ItemDecodingTest, ReportsWhatTheStubsDecoderFound) {
    const Case &c = GetParam();
    PartsInput input(c.parts);
    std::string received;
    int64_t lastProgress = -1;
    ItemDecoding found = DecodePackageItem(
        input, c.place,
        [&](const uint8_t *bytes, size_t count) {
            received.append((const char *)bytes, count);
            return true;
        },
        [&](int64_t taken) { lastProgress = taken; });
    EXPECT_EQ(found.outcome, c.outcome);
    EXPECT_EQ(found.result, c.result);
    EXPECT_EQ(found.dataBytes, c.dataBytes);
    EXPECT_EQ(found.bytesIn, c.bytesIn);
    EXPECT_EQ(found.bytesOut, c.bytesOut);
    EXPECT_EQ(found.crc, c.crc);
    EXPECT_EQ(found.storedCrc, c.storedCrc);
    EXPECT_EQ(found.fillBytes, c.fillBytes);
    EXPECT_EQ(found.itemBytes, c.itemBytes);
    EXPECT_EQ(received, c.text);
    EXPECT_EQ(lastProgress, c.lastProgress);
}

// A trailer item followed by another item's bytes, found by its stream.
const Case kFoundByStream = {"SoundItemEndsFourBytesAfterItsStream",
                             {Joined(TrailerItem(kFixedStream, 0xA32B27AAu), {'N', 'E', 'X', 'T'})},
                             {0, 46, ItemFraming::Trailer, true},
                             ItemDecodingOutcome::Sound,
                             0,
                             42, 38, 57,
                             0xA32B27AAu, 0xA32B27AAu, 0,
                             42,
                             "trnx items decode to trnx text, trnx text to trnx items.\n",
                             38};
const Case kCrcMismatch = {"CrcMismatchKeepsBothCrcs",
                           {TrailerItem(kFixedStream, 0x01020304u)},
                           {0, 42, ItemFraming::Trailer, false},
                           ItemDecodingOutcome::CrcMismatch,
                           0,
                           38, 38, 57,
                           0xA32B27AAu, 0x01020304u, 0,
                           42,
                           "trnx items decode to trnx text, trnx text to trnx items.\n",
                           38};
// The ZIP item's 56 bytes: 30 of local header, "a.txt", the stream; the
// second part begins 5 bytes into the stream.  Its one drain comes after
// the whole item was taken, local header included.
const Case kZipAcrossParts = {"ZipItemGoesOnInTheNextPart",
                              TwoParts(ZipItem(kStoredStream, 0x68C4F033u, "a.txt"), 40, 56),
                              {0, 56, ItemFraming::Zip, false},
                              ItemDecodingOutcome::Sound,
                              0,
                              21, 21, 16,
                              0x68C4F033u, 0x68C4F033u, 0,
                              56,
                              "0123456789abcdef",
                              56};
// The stored stream's first 16 bytes in two parts of 8, its end found by
// the stream: 12 data bytes (the last 4 would be the trailer) run dry
// after 7 of the block's 16; the third fill byte stops it, and a failed
// item is never drained.
const Case kCutShort = {"CutShortAcrossTwoParts",
                        TwoParts(kStoredStream, 8, 16),
                        {0, 16, ItemFraming::Trailer, true},
                        ItemDecodingOutcome::CutShort,
                        -1,
                        12, 15, 0,
                        0, 0, 3,
                        16,
                        "",
                        -1};

INSTANTIATE_TEST_SUITE_P(Items, ItemDecodingTest,
                         ::testing::Values(kFoundByStream, kCrcMismatch, kZipAcrossParts, kCutShort),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A sink that refuses the bytes ends the item as a failed write, and the
// record's fields that steer an extraction are as they were before.
TEST(ItemDecoding, RefusedBytesEndAsAFailedWriteAndTheRecordIsPutBack) {
    ResetDecoderState();
    gStub.abHeaderFlags[2] = HF2_COUNT_BYTES;
    PartsInput input({TrailerItem(kFixedStream, 0xA32B27AAu)});
    ItemDecoding found = DecodePackageItem(input, {0, 42, ItemFraming::Trailer, false},
                                           [](const uint8_t *, size_t) { return false; });
    EXPECT_EQ(found.outcome, ItemDecodingOutcome::WriteFailed);
    EXPECT_EQ(found.bytesOut, 57);
    EXPECT_EQ(gStub.pfnFileWrite, RecordingFileWrite);
    EXPECT_EQ(gPriv.pfnDiskPrompt, nullptr);
    EXPECT_EQ(gStub.abHeaderFlags[2], HF2_COUNT_BYTES);
    EXPECT_EQ(gStub.fCancel, 0);
    EXPECT_EQ(gStub.bError, 0);
    EXPECT_EQ(gStub.lWrittenBytes, 0);
    EXPECT_EQ(gStub.nArenaUsers, 0);
    EXPECT_TRUE(gWrites.bytes.empty());
}

// An empty item reads nothing at all, not even its framing.
TEST(ItemDecoding, EmptyItemIsSoundWithoutReading) {
    PartsInput input({});
    ItemDecoding found = DecodePackageItem(input, {0, 0, ItemFraming::Zip, false}, {});
    EXPECT_EQ(found.outcome, ItemDecodingOutcome::Sound);
    EXPECT_EQ(found.bytesOut, 0);
    EXPECT_EQ(found.itemBytes, 0);
}

}  // namespace
