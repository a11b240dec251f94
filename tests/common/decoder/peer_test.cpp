// Streams made by real compressors decode to their input, with a matching
// CRC, in both framings and through both sinks.
#include "decoder_harness.h"
#include "tests/common/raw_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>
#ifdef TRNX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

// A named input; the name goes into each failure's trace so a failing case can be found among the
// many runs.
struct Shape {
    const char *name;
    Bytes data;
};

// Builds the inputs anew on each call: 7 fixed shapes plus 14 around the window's size, 21 in all.
std::vector<Shape> Shapes() {
    std::vector<Shape> shapes = {
        {"empty", {}},
        {"one_byte", {0x7A}},
        {"text_100k", MakeText(100000, 1)},
        {"binary_70k", MakeBinary(70000, 2)},
        {"random_40k", MakeRandom(40000, 3)},
        {"runs_90k", MakeRuns(90000, 4)},
        {"zeros_200k", Bytes(200000, 0)},
    };
    // Sizes at and around the window's multiples.
    for (size_t size : {32767u, 32768u, 32769u, 65535u, 65536u, 65537u, 98305u}) {
        // Seeding with the size gives each length its own content.
        shapes.push_back({"text_around_32k", MakeText(size, (uint32_t)size)});
        // The seed is offset by 7 so that it differs from the text shape's seed at the same size.
        shapes.push_back({"mixed_around_32k", MakeBinary(size, (uint32_t)size + 7)});
    }
    return shapes;
}

// Decodes `stream` in trailer framing to memory and in ZIP framing to a
// file, and checks bytes, CRC and the outcome fields.
void ExpectRoundTrip(const Bytes &data, const Bytes &stream, const std::string &what) {
    // zlib's CRC is checked against the harness's own first, so a mismatch further on points at
    // the decoder.
    uint32_t crc = (uint32_t)crc32(0, data.data(), (uInt)data.size());
    ASSERT_EQ(crc, ReferenceCrc32(data));
    for (bool zip : {false, true}) {
        ResetDecoderState();
        SetZipFraming(zip);
        Bytes item = zip ? ZipItem(stream, crc, "SETUP.DLL", 9) : TrailerItem(stream, crc);
        // The memory sink gets room for one byte more than the data.
        Extraction x = ExtractFromFile(item, zip ? Sink::File : Sink::Memory, data.size() + 1);
        SCOPED_TRACE(what + (zip ? " zip/file" : " trailer/memory"));
        ASSERT_EQ(x.result, 0);
        ASSERT_EQ(x.bError, 0);
        ASSERT_EQ(x.fCancel, 0);
        ASSERT_TRUE(x.output == data) << "decoded " << x.output.size() << " of " << data.size();
        // A ZIP item whose stream is empty is the one case where the stored CRC is not compared.
        if (!stream.empty() || !zip) ASSERT_EQ(x.storedCrc, crc);
        ASSERT_EQ(gStub.lCrc, crc);
        // The extraction must have consumed the item exactly, framing included, no more and no
        // less.
        ASSERT_EQ(x.filePosition, (LONG)item.size()) << "the file must stand at the next item";
        ASSERT_EQ(x.archiveGrowth, (LONG)stream.size());
        // Every arena user must have been released by the end of the extraction.
        ASSERT_EQ(gStub.nArenaUsers, 0);
        ASSERT_LE(gPriv.nFillBytes, FILL_BYTES_MAX);
    }
}

// With 21 shapes, 10 levels and 5 strategies, this decodes 1050 streams, each in both framings.
TEST(PeerStreams, ZlibEveryLevelAndStrategy) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    const char *names[] = {"default", "filtered", "huffman", "rle", "fixed"};
    for (const Shape &shape : Shapes()) {
        for (int level = 0; level <= 9; level++) {
            for (int s = 0; s < 5; s++) {
                Bytes stream = raw_deflate::RawDeflate(shape.data, level, strategies[s]);
                ExpectRoundTrip(shape.data, stream,
                                std::string(shape.name) + " size " + std::to_string(shape.data.size()) +
                                    " zlib -" + std::to_string(level) + " " + names[s]);
                // An ASSERT inside ExpectRoundTrip returns only from the helper, so the loop
                // checks for it here and stops at the first failure.
                if (HasFatalFailure()) return;
            }
        }
    }
}

#ifdef TRNX_HAVE_LIBDEFLATE
TEST(PeerStreams, LibdeflateEveryLevel) {
    for (const Shape &shape : Shapes()) {
        for (int level = 1; level <= 12; level++) {
            libdeflate_compressor *c = libdeflate_alloc_compressor(level);
            ASSERT_NE(c, nullptr);
            // Sized by libdeflate's bound; a result of 0 would mean the stream did not fit.
            Bytes stream(libdeflate_deflate_compress_bound(c, shape.data.size()));
            size_t n = libdeflate_deflate_compress(c, shape.data.data(), shape.data.size(), stream.data(),
                                                   stream.size());
            libdeflate_free_compressor(c);
            ASSERT_GT(n, 0u);
            stream.resize(n);
            ExpectRoundTrip(shape.data, stream,
                            std::string(shape.name) + " size " + std::to_string(shape.data.size()) +
                                " libdeflate -" + std::to_string(level));
            if (HasFatalFailure()) return;
        }
    }
}
#endif

// Items follow one another in one file, each extraction starting where
// the previous one left the file.
TEST(PeerStreams, ItemsBackToBackInOneFile) {
    ResetDecoderState();
    Bytes a = MakeText(50000, 9), b = MakeBinary(40000, 10);
    Bytes itemA = TrailerItem(raw_deflate::RawDeflate(a, 9), ReferenceCrc32(a));
    Bytes itemB = TrailerItem(raw_deflate::RawDeflate(b, 1), ReferenceCrc32(b));
    Bytes file = itemA;
    file.insert(file.end(), itemB.begin(), itemB.end());
    TempFile archive(file);
    // One buffer exactly the size of both outputs; pMemOut advances through it, so the second item
    // lands right after the first.
    Bytes out(a.size() + b.size());
    gStub.pMemOut = out.data();
    gPriv.pMemEnd = out.data() + out.size();
    // Both calls pass the same offset argument, so the second one depends on the file position the
    // first extraction left behind.
    EXPECT_EQ(ExtractItem(archive.handle(), 0, (LONG)itemA.size(), nullptr), 0);
    EXPECT_EQ(ExtractItem(archive.handle(), 0, (LONG)itemB.size(), nullptr), 0);
    EXPECT_EQ(gStub.bError, 0);
    // After both items, the handle must stand exactly at the file's end.
    EXPECT_EQ(archive.Position(), (LONG)file.size());
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_TRUE(out == both);
}

}  // namespace
