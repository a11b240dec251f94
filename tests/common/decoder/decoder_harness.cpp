/*
 * Sets up the decoder's globals for each test and drives ExtractItem over a temporary file.
 * ResetDecoderState restores flags, counters, sink pointers and callbacks, and routes every file
 * write to RecordingFileWrite, which collects the bytes in gWrites and can report a short write.
 * TrailerItem and ZipItem frame a raw DEFLATE stream with its CRC. ExtractFromFile writes the item
 * to a file, points the memory sink at a local buffer, calls ExtractItem and copies back the
 * result, flags, file position and output. The generators build repeatable test data from a
 * xorshift sequence seeded per call.
 */
#include "decoder_harness.h"

#include "stub/package_header.h"
#include "record/stub_record.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

// Records every write: the last handle, all bytes concatenated, and the count of each call. failAt
// picks the zero-based call that reports shortBy fewer bytes.
WriteRecord gWrites;

int WINAPI RecordingFileWrite(HFILE file, LPCVOID bytes, UINT count) {
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    gWrites.lastFile = file;
    gWrites.bytes.insert(gWrites.bytes.end(), p, p + count);
    size_t call = gWrites.calls.size();
    gWrites.calls.push_back(count);
    // The failing call still records its full count of bytes; only the returned value is short.
    if (call == gWrites.failAt) return (int)count - gWrites.shortBy;
    return (int)count;
}

void ResetDecoderState() {
    // InitBuffers runs once per process; a failure is thrown again on every later reset.
    static bool buffers = InitBuffers();
    if (!buffers) throw std::runtime_error("InitBuffers failed");
    while (gStub.nArenaUsers != 0) ArenaFree(nullptr);
    gStub.fCancel = 0;
    gStub.bError = 0;
    for (BYTE &f : gStub.abHeaderFlags) f = 0;
    gStub.pMemOut = nullptr;
    gPriv.pMemEnd = nullptr;
    gStub.pfnUpdateScreen = nullptr;
    gPriv.pfnDiskPrompt = nullptr;
    gStub.pfnFileWrite = RecordingFileWrite;
    gStub.lCountedBytes = 0;
    gStub.lWrittenBytes = 0;
    gStub.lArchivePos = 0;
    gStub.lDiskBase = 0;
    gStub.hArchive = HFILE_ERROR;
    gStub.nOutPos = 0;
    gWrites = WriteRecord();
}

// The reflected CRC-32 with polynomial 0xEDB88320, one bit at a time; 0u - (crc & 1) is all ones
// when the low bit is set. Empty input gives 0.
uint32_t ReferenceCrc32(const Bytes &data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; i++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Appends `width` bytes, low byte first.
static void PutLe(Bytes &out, uint32_t v, int width) {
    for (int i = 0; i < width; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

Bytes TrailerItem(const Bytes &stream, uint32_t crc) {
    Bytes item = stream;
    PutLe(item, crc, 4);
    return item;
}

// The extra field is filled with bytes 0xE0, 0xE1, ... so it is never all zero.
Bytes ZipItem(const Bytes &stream, uint32_t crc, const std::string &name, size_t extraLength) {
    Bytes item;
    PutLe(item, ZIP_LOCAL_SIGNATURE, 4);
    PutLe(item, ZIP_VERSION_DEFLATE, 2);
    PutLe(item, 0, 2);            // flags
    PutLe(item, ZIP_METHOD_DEFLATE, 2);
    PutLe(item, 0, 4);            // time, date
    PutLe(item, crc, 4);
    PutLe(item, (uint32_t)stream.size(), 4);
    PutLe(item, 0xDEADBEEFu, 4);  // uncompressed size, never examined
    PutLe(item, (uint32_t)name.size(), 2);
    PutLe(item, (uint32_t)extraLength, 2);
    item.insert(item.end(), name.begin(), name.end());
    for (size_t i = 0; i < extraLength; i++) item.push_back((uint8_t)(0xE0 + i));
    item.insert(item.end(), stream.begin(), stream.end());
    return item;
}


// The fixed literal/length lengths of RFC 1951: 8 for 0..143, 9 for 144..255, 7 for 256..279, 8
// for 280..287.
std::vector<LONG> FixedLiteralLengths() {
    std::vector<LONG> l(288);
    for (int i = 0; i < 288; i++) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return l;
}

void SetZipFraming(bool zip) {
    if (zip) {
        gStub.abHeaderFlags[1] |= HF1_ZIP_FRAMING;
    } else {
        gStub.abHeaderFlags[1] &= (BYTE)~HF1_ZIP_FRAMING;
    }
}

Extraction ExtractFromFile(const Bytes &item, Sink sink, size_t capacity, bool bounded) {
    Bytes contents = item;
    // With these bytes after the item, a read past item.size() finds more data rather than end of
    // file, and Position shows where reading stopped.
    const uint8_t sentinel[4] = {'N', 'E', 'X', 'T'};
    contents.insert(contents.end(), sentinel, sentinel + 4);
    TempFile file(contents);

    Bytes memory(sink == Sink::Memory ? capacity : 0);
    if (sink == Sink::Memory) {
        gStub.pMemOut = memory.data();
        // A null end pointer leaves the memory sink unbounded.
        gPriv.pMemEnd = bounded ? memory.data() + memory.size() : nullptr;
    } else {
        gStub.pMemOut = nullptr;
        gPriv.pMemEnd = nullptr;
    }
    Extraction x;
    LONG archiveBefore = gStub.lArchivePos;
    x.result = ExtractItem(file.handle(), sink == Sink::File ? 77 : 0, (LONG)item.size(), &x.storedCrc);
    x.bError = gStub.bError;
    x.fCancel = gStub.fCancel;
    x.filePosition = file.Position();
    x.archiveGrowth = gStub.lArchivePos - archiveBefore;
    if (sink == Sink::Memory) {
        // Output runs from the buffer start to where the decoder left pMemOut; a null pMemOut
        // gives empty output.
        x.output.assign(memory.data(), gStub.pMemOut ? gStub.pMemOut : memory.data());
    } else {
        x.output = gWrites.bytes;
    }
    // The buffer is local and dies on return, so the globals must not keep pointing into it.
    gStub.pMemOut = nullptr;
    gPriv.pMemEnd = nullptr;
    return x;
}

// A small generator with a fixed sequence on every host.
static uint32_t Next(uint32_t &state) {
    // Xorshift with shifts 13, 17, 5. A zero state stays zero forever, which is why every seed is
    // ORed with 1.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

Bytes MakeText(size_t size, uint32_t seed) {
    static const char *const words[] = {"the", "installer", "reads", "each", "item", "of", "a",
                                        "package", "and", "writes", "its", "bytes", "to", "disk",
                                        "window", "setup", "file", "copy", "version", "system"};
    uint32_t s = seed | 1;
    Bytes out;
    while (out.size() < size) {
        // Picks one of the 20 words. A word may be cut short at `size`. About one separator in 11
        // is a newline.
        const char *w = words[Next(s) % 20];
        while (*w && out.size() < size) out.push_back((uint8_t)*w++);
        if (out.size() < size) out.push_back((Next(s) % 11) == 0 ? '\n' : ' ');
    }
    return out;
}

Bytes MakeBinary(size_t size, uint32_t seed) {
    // Records of small integers, repeated opcodes and zero padding, the
    // texture of an executable's code and tables.
    uint32_t s = seed | 1;
    Bytes out;
    while (out.size() < size) {
        // Each pass appends one of four record kinds: a 16-byte step table, a 4-byte little-endian
        // value below 4096, a fixed 5-byte opcode run plus one varying byte, or 0 to 23 zeros.
        switch (Next(s) % 4) {
        case 0:
            for (int i = 0; i < 16; i++) out.push_back((uint8_t)(i * 4));
            break;
        case 1: {
            uint32_t v = Next(s) % 4096;
            for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
            break;
        }
        case 2:
            out.insert(out.end(), {0x55, 0x8B, 0xEC, 0x83, 0xEC, (uint8_t)(Next(s) & 0x3C)});
            break;
        default:
            out.insert(out.end(), Next(s) % 24, 0);
            break;
        }
    }
    // The last record can overshoot, so the output is cut back to `size`.
    out.resize(size);
    return out;
}

Bytes MakeRandom(size_t size, uint32_t seed) {
    uint32_t s = seed | 1;
    Bytes out(size);
    for (auto &b : out) b = (uint8_t)Next(s);
    return out;
}

Bytes MakeRuns(size_t size, uint32_t seed) {
    uint32_t s = seed | 1;
    Bytes out;
    while (out.size() < size) out.insert(out.end(), 1 + Next(s) % 3000, (uint8_t)Next(s));
    out.resize(size);
    return out;
}
