// The package writer: the stub image it accepts, the header it writes, and
// items that the stub's own decoder reads back.
#include "decoder/decoder.h"
#include "package/bytes.h"
#include "package/format.h"
#include "stub/package_header.h"
#include "tools/library/package_writer.h"
#include "tools/library/stub_image.h"
#include "tests/common/example_flags.h"
#include "tests/native/common/command_test.h"
#include "tests/common/stub_state.h"
#include "tests/common/temp_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

namespace {

using namespace trnx;
using namespace trnx::lib;
using command_test::FakeStub;

// A linear congruential sequence sets every seventh byte; the rest cycle through 'a' to 'm'. The
// data thus compresses partly, is the same each run, and differs between seeds.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        v[i] = (uint8_t)((i % 7 == 0) ? (seed >> 24) : 'a' + (i % 13));
    }
    return v;
}

std::vector<uint8_t> InflateRaw(const uint8_t *data, size_t size, size_t expected) {
    // One byte more than expected, so a stream that inflates too long shows as a wrong length
    // rather than filling the buffer exactly.
    std::vector<uint8_t> out(expected + 1);
    z_stream z = {};
    // Window bits of -15 select raw deflate, with no zlib header or checksum.
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t *>(data);
    z.avail_in = (uInt)size;
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    int rc = inflate(&z, Z_FINISH);
    EXPECT_EQ(rc, Z_STREAM_END);
    // Any input left over means the item's stated size runs past its stream.
    EXPECT_EQ(z.avail_in, 0u) << "the stream must end exactly at the item's end";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

PackageContents ExampleContents() {
    PackageContents contents;
    contents.headerFlags = {EXAMPLE_FLAG0, EXAMPLE_FLAG1, EXAMPLE_FLAG2, EXAMPLE_FLAG3};
    // Byte 4, 0xAC, is checked in the written header below.
    contents.headerExtra = {0, 0, 0, 0, 0xAC, 0x18, 0, 0};
    // Title and text of 44 and 40 characters take 45 and 41 bytes with their terminators. With the
    // 14 of "MS Sans Serif", they give the 100 bytes of strings below.
    contents.title = std::string(44, 'T');
    contents.text = std::string(40, 'x');
    contents.splash = Pattern(16824, 1);
    contents.script = Pattern(6316, 2);
    contents.engine = Pattern(147456, 3);
    // One 100000-byte extra item and one empty one.
    contents.extraItems = {Pattern(100000, 4), {}};
    return contents;
}

TEST(PackageWriter, HeaderFollowsTheImageWithTheExampleLayout) {
    std::vector<uint8_t> stub = FakeStub(0x7200);
    PackageLayout layout;
    std::vector<uint8_t> pkg = BuildPackage(stub, ExampleContents(), &layout);
    ASSERT_EQ(layout.payloadOffset, 0x7200u);
    EXPECT_EQ(layout.headerSize, PACKAGE_HEADER_FIXED_SIZE + 100u);  // 14 + 45 + 41 bytes of strings
    // 0x72C0 - 0x7200 = 192, the header's whole size, so the first item starts right after the
    // header. PACKAGE_HEADER_FIXED_SIZE is thus 92.
    EXPECT_EQ(layout.itemOffsets[0], 0x72C0u);
    const uint8_t *h = &pkg[0x7200];
    EXPECT_EQ(h[HEADER_RESERVED_AT], 0);
    EXPECT_EQ(std::vector<uint8_t>(h + HEADER_FLAGS_AT, h + HEADER_FLAGS_AT + HEADER_FLAG_BYTES),
              (std::vector<uint8_t>{EXAMPLE_FLAG0, EXAMPLE_FLAG1, EXAMPLE_FLAG2, EXAMPLE_FLAG3}));
    // ExampleContents sets no colours, so these signed entries are the writer's own values.
    EXPECT_EQ((int16_t)LoadLe16(h + HEADER_COLORS_AT + 2 * 2), 255);
    EXPECT_EQ((int16_t)LoadLe16(h + HEADER_COLORS_AT + 2 * 5), -255);
    EXPECT_EQ(h[HEADER_EXTRA_AT + 4], 0xAC);
    // The sizes table is read in 4-byte slots. itemSizes runs splash, script, engine, then the
    // extras: indices 0 to 4.
    EXPECT_EQ(LoadLe32(h + HEADER_SIZES_AT + 4 * SIZE_SCRIPT_DECODED), 6316u);
    EXPECT_EQ(LoadLe32(h + HEADER_SIZES_AT + 4 * SIZE_SCRIPT_ITEM), layout.itemSizes[1]);
    EXPECT_EQ(LoadLe32(h + HEADER_SIZES_AT + 4 * SIZE_ENGINE_ITEM), layout.itemSizes[2]);
    EXPECT_EQ(LoadLe32(h + HEADER_SIZES_AT + 4 * SIZE_FIRST_ENGINE_ENTRY), layout.itemSizes[3])
        << "extra item sizes travel in the engine's entries";
    EXPECT_EQ(LoadLe32(h + HEADER_SIZES_AT + 4 * (SIZE_FIRST_ENGINE_ENTRY + 1)), 0u) << "an empty extra item";
    EXPECT_EQ(LoadLe32(h + HEADER_SIZES_AT + 4 * SIZE_ARCHIVE_EXPECTED), 0u) << "no size check unless asked";
    EXPECT_EQ(LoadLe32(h + HEADER_SIZES_AT + 4 * SIZE_SPLASH_ITEM), layout.itemSizes[0]);
    EXPECT_EQ(LoadLe32(h + HEADER_SIZES_AT + 4 * SIZE_SPLASH_DECODED), 16824u);
    EXPECT_EQ(h[HEADER_CHARSET_AT], 0);
    EXPECT_EQ(h[HEADER_POINT_SIZE_AT], 8);
    EXPECT_EQ(h[HEADER_STRINGS_LENGTH_AT], 100);
    EXPECT_STREQ((const char *)h + PACKAGE_HEADER_FIXED_SIZE, "MS Sans Serif");
    // Items follow one another without gaps, to the end of the file.
    size_t end = layout.itemOffsets.back() + layout.itemSizes.back();
    EXPECT_EQ(end, pkg.size());
}

TEST(PackageWriter, ItemsAreRawDeflateWithTheirCrc) {
    PackageContents contents = ExampleContents();
    for (Framing framing : {Framing::Trailer, Framing::Zip}) {
        SCOPED_TRACE(framing == Framing::Zip ? "zip" : "trailer");
        contents.framing = framing;
        PackageLayout layout;
        std::vector<uint8_t> pkg = BuildPackage(FakeStub(4096), contents, &layout);
        // The framing is announced by one bit in the second flag byte.
        EXPECT_EQ(pkg[4096 + HEADER_FLAGS_AT + 1] & HF1_ZIP_FRAMING, framing == Framing::Zip ? HF1_ZIP_FRAMING : 0);
        const std::vector<uint8_t> *data[] = {&contents.splash, &contents.script, &contents.engine, &contents.extraItems[0]};
        for (int i = 0; i < 4; ++i) {
            const uint8_t *item = &pkg[layout.itemOffsets[(size_t)i]];
            size_t size = layout.itemSizes[(size_t)i];
            const uint8_t *stream = item;
            // In trailer framing, the deflate stream is followed by ITEM_TRAILER_SIZE bytes that
            // begin with the CRC.
            size_t streamSize = size - ITEM_TRAILER_SIZE;
            uint32_t crc = LoadLe32(item + size - ITEM_TRAILER_SIZE);
            if (framing == Framing::Zip) {
                EXPECT_EQ(LoadLe32(item + ZIP_SIGNATURE_AT), ZIP_LOCAL_SIGNATURE);
                // A zip item starts with a fixed local header plus its name and extra fields. The
                // stream runs from there to the item's end, and the CRC comes from the header.
                size_t skip = ZIP_LOCAL_HEADER_SIZE + LoadLe16(item + ZIP_NAME_LENGTH_AT) +
                              LoadLe16(item + ZIP_EXTRA_LENGTH_AT);
                stream = item + skip;
                streamSize = size - skip;
                crc = LoadLe32(item + ZIP_CRC_AT);
                EXPECT_EQ(LoadLe32(item + ZIP_PACKED_SIZE_AT), streamSize);
                EXPECT_EQ(LoadLe32(item + ZIP_SIZE_AT), data[i]->size());
            }
            EXPECT_EQ(InflateRaw(stream, streamSize, data[i]->size()), *data[i]);
            // zlib's crc32 starting from 0, over the uncompressed bytes.
            EXPECT_EQ(crc, (uint32_t)crc32(0, data[i]->data(), (uInt)data[i]->size()));
        }
        // The empty extra item takes no bytes at all in either framing.
        EXPECT_EQ(layout.itemSizes[4], 0u);
    }
}

TEST(PackageWriter, ExpectedSizeIsThePackageLength) {
    PackageContents contents = ExampleContents();
    contents.checkArchiveSize = true;
    std::vector<uint8_t> pkg = BuildPackage(FakeStub(2048), contents);
    // The slot holds the whole package's length, stub included.
    EXPECT_EQ(LoadLe32(&pkg[2048 + HEADER_SIZES_AT + 4 * SIZE_ARCHIVE_EXPECTED]), pkg.size());
}

TEST(PackageWriter, RefusesImagesThatCannotStart) {
    PackageContents contents = ExampleContents();
    std::vector<uint8_t> stale = FakeStub(4096);
    stale.push_back(0);  // the word no longer holds the length
    EXPECT_THROW(BuildPackage(stale, contents), PackageError);
    // The expected refusal follows only from FakeStub's second argument.
    EXPECT_THROW(BuildPackage(FakeStub(4096, 0), contents), PackageError);
    EXPECT_THROW(BuildPackage(FakeStub(4096, 2), contents), PackageError);
    // The strings then total over 255 bytes, more than the single byte at HEADER_STRINGS_LENGTH_AT
    // can state.
    contents.text = std::string(300, 't');
    EXPECT_THROW(BuildPackage(FakeStub(4096), contents), PackageError);
}

// The whole road: the writer's package, read back by the stub's header
// reader and its decoder.
TEST(PackageWriter, StubDecoderReadsThePackageBack) {
    PackageContents contents = ExampleContents();
    for (Framing framing : {Framing::Trailer, Framing::Zip}) {
        SCOPED_TRACE(framing == Framing::Zip ? "zip" : "trailer");
        contents.framing = framing;
        std::vector<uint8_t> pkg = BuildPackage(FakeStub(3000), contents);
        TempFile archive(pkg);

        // The stub keeps its state in gStub. It is reset and its buffers made before each
        // framing's run, and freed at the end of each run.
        ResetStubRecord();
        ASSERT_TRUE(InitBuffers());
        gStub.pfnFileWrite = StubFileWrite;
        gStub.hArchive = archive.handle();
        // The header begins where the stub image ends, at 3000.
        _llseek(gStub.hArchive, 3000, FILE_BEGIN);
        char strings[256];
        // Fills gStub.alSizes, from which the buffers and the item sizes below are taken.
        ReadPackageHeader(gStub.hArchive, strings);
        std::vector<uint8_t> splash((size_t)gStub.alSizes[SIZE_SPLASH_DECODED]);
        std::vector<uint8_t> script((size_t)gStub.alSizes[SIZE_SCRIPT_DECODED]);
        // No seek happens between the extractions, so they follow the items' order in the file:
        // splash, script, engine. pMemOut sends each item into memory.
        gStub.pMemOut = splash.data();
        ExtractItem(gStub.hArchive, 0, gStub.alSizes[SIZE_SPLASH_ITEM], nullptr);
        gStub.pMemOut = script.data();
        ExtractItem(gStub.hArchive, 0, gStub.alSizes[SIZE_SCRIPT_ITEM], nullptr);
        // Cleared so the engine goes through the file handle and pfnFileWrite, which count the
        // written bytes checked below.
        gStub.pMemOut = nullptr;
        std::string enginePath = archive.path() + ".dll";
        HFILE engine = _lcreat(enginePath.c_str(), 0);
        ExtractItem(gStub.hArchive, engine, gStub.alSizes[SIZE_ENGINE_ITEM], nullptr);
        _lclose(engine);
        EXPECT_EQ(gStub.bError, 0);
        EXPECT_EQ(splash, contents.splash);
        EXPECT_EQ(script, contents.script);
        EXPECT_EQ(ReadWholeFile(enginePath), contents.engine);
        EXPECT_EQ(gStub.lWrittenBytes, (LONG)contents.engine.size());
        // Frees the buffers made by InitBuffers, so the next framing starts fresh.
        FreeBuffers();
        std::remove(enginePath.c_str());
    }
}

}  // namespace
