// Pieces of one DEFLATE stream compressed apart: laid end to end they
// decode (by zlib, a decoder of its own) to the whole input at every
// level and for every kind of block; the walk that finds a stream's final
// block, and the empty stored block that opens its end; the image
// checksum summed in pieces.
#include "tools/library/deflate_pieces.h"
#include "tools/library/package_writer.h"
#include "tools/library/stub_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

using namespace trnx::lib;
using Bytes = std::vector<uint8_t>;

// Text-like bytes with a random byte every seventh (dynamic blocks), or
// random bytes throughout (stored blocks).
Bytes Pattern(size_t n, uint32_t seed, bool random) {
    Bytes v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        v[i] = (uint8_t)(random || i % 7 == 0 ? seed >> 24 : 'a' + (i % 13));
    }
    return v;
}

// zlib's raw inflate of the whole of `stream`, which must end exactly at
// its final block.
Bytes Inflate(const Bytes &stream, size_t expected) {
    Bytes out(expected + 1);
    z_stream z = {};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t *>(stream.data());
    z.avail_in = (uInt)stream.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "the stream must end at its last byte";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

struct PiecesCase {
    const char *name;
    int level;
    std::vector<size_t> pieces;  // lengths, in order
    bool random;
};

class Pieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(Pieces, LaidEndToEndDecodeToTheWhole) {
    const PiecesCase &c = GetParam();
    size_t total = 0;
    for (size_t n : c.pieces) total += n;
    Bytes data = Pattern(total, 7, c.random);
    PieceCompressor compressor(c.level);
    Bytes stream;
    size_t at = 0;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
        Bytes piece = compressor.Compress(data.data() + at, c.pieces[i], i + 1 == c.pieces.size());
        if (i + 1 < c.pieces.size()) {
            ASSERT_GE(piece.size(), 5u);
            EXPECT_EQ(Bytes(piece.end() - 4, piece.end()), (Bytes{0x00, 0x00, 0xFF, 0xFF})) << "piece " << i;
        }
        stream.insert(stream.end(), piece.begin(), piece.end());
        at += c.pieces[i];
    }
    EXPECT_EQ(Inflate(stream, total), data);
}

const PiecesCase kPiecesCases[] = {
    {"TextAtTheSmallestLevel", 1, {100000, 100000, 7}, false},
    {"TextAtTheDefaultLevel", 6, {65536, 1, 65536}, false},
    {"TextAtTheLargestLevel", 12, {300000, 300000, 12345}, false},
    {"RandomBytesInStoredBlocks", 12, {70000, 70000, 70000}, true},
    {"OneByteEachFixedBlocks", 12, {1, 1, 1, 1}, false},
    {"OnePieceIsAPlainStream", 9, {5000}, false},
};
INSTANTIATE_TEST_SUITE_P(DeflatePieces, Pieces, ::testing::ValuesIn(kPiecesCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DeflatePieces, OnePieceIsWhatTheWholeFileCompressesTo) {
    // A file of at most a piece is compressed as before pieces existed, so
    // that the packages of small files keep their bytes.
    Bytes data = Pattern(kPieceSize, 3, false);
    PieceCompressor compressor(12);
    EXPECT_EQ(compressor.Compress(data.data(), data.size(), true), DeflateRaw(data, 12));
}

TEST(DeflatePieces, TheWalkFindsTheFinalBlockAndTheStreamsEnd) {
    // "a" in a fixed block (3 header bits, an 8-bit literal, the 7-bit end
    // code); a stored block of "x" before it.
    const Bytes fixed = {0x4B, 0x04, 0x00};
    FinalBlockPlace place = FindFinalBlock(fixed);
    EXPECT_EQ(place.headerBit, 0u);
    EXPECT_EQ(place.endBit, 18u);
    const Bytes storedThenFixed = {0x00, 0x01, 0x00, 0xFE, 0xFF, 'x', 0x4B, 0x04, 0x00};
    place = FindFinalBlock(storedThenFixed);
    EXPECT_EQ(place.headerBit, 48u);
    EXPECT_EQ(place.endBit, 66u);
    EXPECT_EQ(Inflate(storedThenFixed, 2), (Bytes{'x', 'a'}));
}

TEST(DeflatePieces, OpeningTheEndClearsBfinalAndAppendsAnEmptyStoredBlock) {
    Bytes stream = {0x4B, 0x04, 0x00};
    OpenStreamEnd(stream);
    EXPECT_EQ(stream, (Bytes{0x4A, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF}));
    // A stored final block ends on a byte boundary: one byte of header and
    // padding, then the lengths.
    Bytes stored = {0x01, 0x01, 0x00, 0xFE, 0xFF, 'x'};
    OpenStreamEnd(stored);
    EXPECT_EQ(stored, (Bytes{0x00, 0x01, 0x00, 0xFE, 0xFF, 'x', 0x00, 0x00, 0x00, 0xFF, 0xFF}));
    stored.insert(stored.end(), {0x4B, 0x04, 0x00});
    EXPECT_EQ(Inflate(stored, 2), (Bytes{'x', 'a'}));
}

TEST(DeflatePieces, TheWalkRefusesABrokenStream) {
    const Bytes cases[] = {
        {0x07},                                // block type 3
        {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a'},   // stored block cut short
        {0x01, 0x01, 0x00, 0xFF, 0xFF, 'a'},   // stored length and its complement disagree
        {0x4A, 0x04, 0x00},                    // no final block
        {},                                    // nothing
    };
    for (const Bytes &stream : cases) EXPECT_THROW(FindFinalBlock(stream), PackageError) << stream.size();
}

TEST(ImageChecksum, SumsWordsFoldsCarriesAndAddsTheLength) {
    ImageChecksum odd;
    odd.Add((const uint8_t *)"\x01\x02\x03", 3);
    EXPECT_EQ(odd.Value(), 0x0204u + 3);
    ImageChecksum carry;
    carry.Add((const uint8_t *)"\xFF\xFF\x02\x00", 4);
    EXPECT_EQ(carry.Value(), 0x0002u + 4);
}

TEST(ImageChecksum, PiecesOfAnyLengthSumAsTheWhole) {
    Bytes data = Pattern(100001, 11, true);
    ImageChecksum whole;
    whole.Add(data.data(), data.size());
    for (size_t step : {1u, 2u, 3u, 4095u, 65536u}) {
        ImageChecksum pieces;
        for (size_t at = 0; at < data.size(); at += step)
            pieces.Add(data.data() + at, std::min(step, data.size() - at));
        EXPECT_EQ(pieces.Value(), whole.Value()) << step;
    }
}

}  // namespace
