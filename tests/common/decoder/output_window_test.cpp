// CRC-32 and the window's drains to the memory and file sinks.
#include "decoder_harness.h"

#include "stub/package_header.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>

namespace {

class OutputWindow : public ::testing::Test {
protected:
    void SetUp() override { ResetDecoderState(); }
    // Puts n bytes of a known pattern in the window, waiting to drain.
    void Fill(UINT n) {
        for (UINT i = 0; i < n; i++) gStub.pWindow[i] = (BYTE)(i * 7 + 3);
        gStub.nOutPos = n;
    }
};

TEST_F(OutputWindow, CrcMatchesTheStandardHoweverSplit) {
    Bytes data = MakeBinary(5000, 42);
    uint32_t want = (uint32_t)crc32(0, data.data(), (uInt)data.size());
    for (size_t split : {0u, 1u, 3u, 255u, 4096u, 4999u, 5000u}) {
        EXPECT_EQ(Crc32Update(nullptr, 12345), 0u);
        Crc32Update(data.data(), (DWORD)split);
        EXPECT_EQ(Crc32Update(data.data() + split, (DWORD)(data.size() - split)), want) << split;
    }
    // A count of 0 returns the finished value and changes nothing.
    DWORD reg = gPriv.lCrcRegister;
    EXPECT_EQ(Crc32Update(data.data(), 0), want);
    EXPECT_EQ(gPriv.lCrcRegister, reg);
    // "123456789" is the standard check value.
    Crc32Update(nullptr, 0);
    EXPECT_EQ(Crc32Update((const BYTE *)"123456789", 9), 0xCBF43926u);
    EXPECT_EQ(gStub.pCrcTable[1], 0x77073096u);
    EXPECT_EQ(gStub.pCrcTable[255], 0x2D02EF8Du);
}

// Every path the processor has (carry-less multiplication on 256-bit and
// 128-bit registers, the slicing tables, the byte loop) gives zlib's value
// for every length up to a few steps of the widest path, at every
// alignment up to a 64-byte line, and with the register carried in from
// earlier calls at points that leave each path a different remainder.
TEST_F(OutputWindow, CrcMatchesZlibOnEveryPathForEveryLengthAndAlignment) {
    Bytes data = MakeRandom(2048 + 64, 7);
    for (int path : {CRC32_PATH_CLMUL256, CRC32_PATH_CLMUL, CRC32_PATH_TABLES}) {
        if (Crc32UsePath(path) != path) {
            std::printf("CRC-32 path %d: not on this processor\n", path);
            continue;
        }
        for (size_t align = 0; align < 64; align++) {
            for (size_t n = 0; n <= 1100; n += (n < 300 ? 1 : 37)) {
                const BYTE *p = data.data() + align;
                uint32_t want = (uint32_t)crc32(0, p, (uInt)n);
                Crc32Update(nullptr, 0);
                ASSERT_EQ(Crc32Update(p, (DWORD)n), want) << "path " << path << " align " << align << " n " << n;
                // Carried in: 5 bytes, then 129 (one wide step and one
                // byte), then the rest.
                if (n > 5 + 129) {
                    Crc32Update(nullptr, 0);
                    Crc32Update(p, 5);
                    Crc32Update(p + 5, 129);
                    ASSERT_EQ(Crc32Update(p + 134, (DWORD)(n - 134)), want)
                        << "split, path " << path << " align " << align << " n " << n;
                }
            }
        }
        // Long runs, and the 32 KiB drain the window makes, whole and split
        // where the wide path leaves a remainder.
        Bytes big = MakeText(1 << 20, 3);
        for (size_t n : {size_t(32768), big.size()}) {
            uint32_t want = (uint32_t)crc32(0, big.data(), (uInt)n);
            Crc32Update(nullptr, 0);
            EXPECT_EQ(Crc32Update(big.data(), (DWORD)n), want) << "path " << path << " n " << n;
            Crc32Update(nullptr, 0);
            Crc32Update(big.data(), 1000);
            EXPECT_EQ(Crc32Update(big.data() + 1000, (DWORD)(n - 1000)), want) << "split, path " << path;
        }
    }
    Crc32UsePath(CRC32_PATH_CLMUL256);
}

TEST_F(OutputWindow, EmptyDrainDoesNothing) {
    gStub.lCrc = 0x1234;
    gStub.lWrittenBytes = 5;
    BYTE marker;
    gStub.pMemOut = nullptr;
    FlushOutput();
    gStub.pMemOut = &marker;
    FlushOutput();
    EXPECT_TRUE(gWrites.calls.empty());
    EXPECT_EQ(gStub.lCrc, 0x1234u);
    EXPECT_EQ(gStub.lWrittenBytes, 5);
    EXPECT_EQ(gStub.pMemOut, &marker);
}

TEST_F(OutputWindow, MemorySinkAdvancesAndCountsNothing) {
    Bytes out(100);
    gStub.pMemOut = out.data();
    gStub.abHeaderFlags[2] = HF2_COUNT_BYTES;
    Crc32Update(nullptr, 0);
    Fill(60);
    FlushOutput();
    EXPECT_EQ(gStub.pMemOut, out.data() + 60);
    EXPECT_EQ(gStub.nOutPos, 0u);
    EXPECT_TRUE(gWrites.calls.empty());
    EXPECT_EQ(gStub.lWrittenBytes, 0);
    EXPECT_EQ(gStub.lCountedBytes, 0);
    EXPECT_EQ(gStub.lCrc, ReferenceCrc32(Bytes(out.begin(), out.begin() + 60)));
    EXPECT_EQ(out[59], (BYTE)(59 * 7 + 3));
}

TEST_F(OutputWindow, MemorySinkStopsAtItsEnd) {
    Bytes out(100);  // exact size: a write past it is caught by the sanitizer
    gStub.pMemOut = out.data() + 70;
    gPriv.pMemEnd = out.data() + out.size();
    Fill(40);
    FlushOutput();
    EXPECT_EQ(gStub.pMemOut, out.data() + 100);
    EXPECT_EQ(gStub.bError, 2);
    EXPECT_EQ(out[99], (BYTE)(29 * 7 + 3));
    Fill(5);
    FlushOutput();
    EXPECT_EQ(gStub.pMemOut, out.data() + 100);
}

TEST_F(OutputWindow, FileSinkCountsAndWrites) {
    struct Case {
        BYTE flags2;
        size_t failAt;
        int shortBy;
        LONG counted;
        BYTE bError;
    };
    const Case cases[] = {
        {0, SIZE_MAX, 0, 0, 0},
        {HF2_COUNT_BYTES, SIZE_MAX, 0, 300, 0},
        {HF2_COUNT_BYTES | 0x80, 0, 1, 300, 1},  // short write
        {0, 0, 301, 0, 1},                        // -1 from the writer
    };
    for (const Case &c : cases) {
        ResetDecoderState();
        gStub.abHeaderFlags[2] = c.flags2;
        gStub.lWrittenBytes = 1000;
        gStub.hOutput = 9;
        gWrites.failAt = c.failAt;
        gWrites.shortBy = c.shortBy;
        Crc32Update(nullptr, 0);
        Fill(300);
        FlushOutput();
        ASSERT_EQ(gWrites.calls.size(), 1u);
        EXPECT_EQ(gWrites.calls[0], 300u);
        EXPECT_EQ(gWrites.lastFile, 9);
        EXPECT_EQ(gStub.lWrittenBytes, 1300);
        EXPECT_EQ(gStub.lCountedBytes, c.counted);
        EXPECT_EQ(gStub.bError, c.bError);
        EXPECT_EQ(gStub.fCancel, c.bError ? 1 : 0);
        EXPECT_EQ(gStub.nOutPos, 0u);
        EXPECT_EQ(gStub.lCrc, ReferenceCrc32(gWrites.bytes)) << "the CRC covers a failed write too";
    }
}

// The counters add up over a whole run, past 2 GiB and past 4 GiB, as
// unsigned 32-bit numbers.
TEST_F(OutputWindow, ByteCountersWrapAsUnsigned32Bit) {
    struct Case {
        DWORD before, after;
    };
    for (Case c : {Case{0x7FFFFFF0u, 0x8000001Cu}, Case{0xFFFFFFF0u, 0x0000001Cu}}) {
        ResetDecoderState();
        gStub.abHeaderFlags[2] = HF2_COUNT_BYTES;
        gStub.lWrittenBytes = (LONG)c.before;
        gStub.lCountedBytes = (LONG)c.before;
        Fill(44);
        FlushOutput();
        EXPECT_EQ((DWORD)gStub.lWrittenBytes, c.after);
        EXPECT_EQ((DWORD)gStub.lCountedBytes, c.after);
    }
}

TEST_F(OutputWindow, StubFileWriteReturnsTheWrittenCount) {
    std::string path = (std::filesystem::temp_directory_path() / "trnx-decoder-stubfilewrite").string();
    HFILE out = _lcreat(path.c_str(), 0);
    ASSERT_NE(out, HFILE_ERROR);
    EXPECT_EQ(StubFileWrite(out, "abcdef", 6), 6);
    _lclose(out);
    EXPECT_EQ(std::filesystem::file_size(path), 6u);
    std::filesystem::remove(path);
    EXPECT_EQ(StubFileWrite(HFILE_ERROR, "abc", 3), -1);
}

}  // namespace
