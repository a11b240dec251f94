// Arbitrary bytes as one package item, through ExtractItem, in memory
// (no file system per input), with everything an engine can do around it.
//
// Input layout: four control bytes, then the item as it lies in the
// package (or, in differential mode, a raw DEFLATE stream).
//   byte 0  bit 0   ZIP framing (else trailer framing)
//           bit 1   the decoded bytes go through a file-write routine
//                   (else to a memory sink)
//           bit 2   no address for the stored CRC
//           bits 3-4  the disk prompt: none, refusing, accepting (the rest
//                   of the item is on the "next disk"), accepting with an
//                   empty next disk
//           bit 5   differential mode, see below; the other knobs are off
//           bit 6   UpdateScreen is set (and may cancel, byte 2)
//           bit 7   input handle -1 (ZIP framing: the item is reached
//                   through the disk prompt at lArchivePos)
//   byte 1  bits 0-2  the longest read (a pipe or share that returns
//                   short counts); bits 3-6  the read that fails with -1,
//                   with every later one; bit 7 the first disk ends after
//                   as many bytes as byte 3 says
//   byte 2  bits 0-3  the UpdateScreen call that sets fCancel; bits 4-7
//                   the FileWrite call that misbehaves
//   byte 3  the memory sink's capacity (0 to 128 KB, see SinkCapacity),
//           or the first disk's length; bit 0 chooses how FileWrite
//           misbehaves: a short count, or a cancel while writing in full
//
// Differential mode: the bytes are a raw DEFLATE stream.  When zlib
// decodes it to its end (within an output bound), it is framed with the
// CRC-32 of zlib's output and must decode here to the very same bytes with
// bError and fCancel 0.  The only differences allowed are the documented
// ones, which zlib refuses and this decoder accepts: a distance reaching
// into the window before the item's output (the window is cleared per
// input, so such bytes are zeros) and fill bytes past the end of the data.
//
// Every input starts from the stub record as it stood after InitBuffers,
// with a cleared window, and leaves the table arena empty.
#include "decoder/decoder.h"
#include "package/format.h"
#include "platform/test_hooks.h"

#include <zlib.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

StubRecord gInitial;  // the record after InitBuffers
std::vector<uint8_t> gFileOut;  // what the file-write routine received
z_stream gZ;

// The engine's side of the current input.
struct EngineSide {
    unsigned updateCalls, cancelAtUpdate;
    unsigned writeCalls, misbehaveAtWrite;
    bool shortWrite;
    bool keepOutput;  // differential mode: the file-write routine keeps the bytes
    size_t writtenToFile;
    int prompt;  // 0 none, 1 refusing, 2 accepting, 3 accepting, empty disk
    unsigned prompts;
    HFILE nextDisk;
    LONG nextDiskStart;  // lArchivePos of the item's first byte on it
    LONG itemStart;      // lArchivePos when the item began
    LONG zipHeaderLength;
    bool headerViaPrompt;  // ZIP framing at input -1: the first prompt seeks to the header
} gEngine;

void WINAPI FuzzUpdateScreen(int) {
    if (++gEngine.updateCalls == gEngine.cancelAtUpdate) gStub.fCancel = 1;
}

int WINAPI FuzzFileWrite(HFILE, LPCVOID bytes, UINT count) {
    if (++gEngine.writeCalls == gEngine.misbehaveAtWrite) {
        if (gEngine.shortWrite) return count ? (int)count - 1 : 0;
        gStub.fCancel = 1;  // the user stopped while this window was written
    }
    gEngine.writtenToFile += count;
    // An engine may stop an item at any write; stopping one that has grown
    // past 256 KB keeps every input quick (DEFLATE expands up to 1032
    // times, and past the first windows nothing new happens).
    if (gEngine.writtenToFile > (256u << 10) && !gEngine.keepOutput) gStub.fCancel = 1;
    if (gEngine.keepOutput) gFileOut.insert(gFileOut.end(), (const uint8_t *)bytes, (const uint8_t *)bytes + count);
    return (int)count;
}

// Accepting: the next disk holds the whole item, and lDiskBase is set so
// that lArchivePos - lDiskBase is where the next byte to read lies on it.
int WINAPI FuzzDiskPrompt(LONG, LONG) {
    ++gEngine.prompts;
    if (gEngine.prompt == 1 || gEngine.prompts > 64) return 1;
    gStub.hArchive = gEngine.nextDisk;
    LONG readSoFar = gStub.lArchivePos - gEngine.itemStart;
    LONG next = gEngine.headerViaPrompt && gEngine.prompts == 1 ? 0 : readSoFar + gEngine.zipHeaderLength;
    gStub.lDiskBase = gStub.lArchivePos - next;
    return 0;
}

// The memory sinks: a sink of n bytes is the last n bytes of this array,
// so that a write past its end meets the array's red zone, without an
// allocation per input.
uint8_t gSinkArea[140 * 1024];
uint8_t *SinkOf(size_t capacity) { return gSinkArea + sizeof gSinkArea - capacity; }

size_t SinkCapacity(uint8_t b) {
    if (b < 64) return b;                      // 0 to 63 bytes
    if (b < 128) return (size_t)(b - 64) * 517;  // to about 32 KB
    return (size_t)(b - 128) * 1031;           // to about 128 KB
}

void ResetState() {
    memcpy(&gStubRecord, &gInitial, sizeof gStubRecord);
    memset(gStub.pWindow, 0, 32768);
    memset(&gEngine, 0, sizeof gEngine);
    gFileOut.clear();
    PlatformShapeMemoryReads(0, 0);
}

// Runs one item of `size` bytes from `input`, with `archive` as hArchive;
// returns ExtractItem's result.
int Run(HFILE input, HFILE archive, LONG size, bool zip, bool toFile, uint8_t *memory, size_t capacity,
        DWORD *stored) {
    gStub.abHeaderFlags[1] = zip ? HF1_ZIP_FRAMING : 0;
    gStub.abHeaderFlags[2] = HF2_COUNT_BYTES;
    gStub.hArchive = archive;
    gStub.pMemOut = toFile ? nullptr : memory;
    gPriv.pMemEnd = toFile ? nullptr : memory + capacity;
    gEngine.itemStart = gStub.lArchivePos;
    return ExtractItem(input, 1, size, stored);
}

void CheckEnd(int r, uint8_t *memory, size_t capacity, bool toFile) {
    if (r == 0 && gStub.bError == 0 && !gStub.fCancel && gStub.nArenaUsers != 0) abort();
    if (!toFile && (gStub.pMemOut < memory || gStub.pMemOut > memory + capacity)) abort();
    if (gStub.nBitCount > 32 || gStub.nOutPos > 32768) abort();
    // A failed item leaves its tables to the next completed item; give
    // them back so that the next input starts from an empty arena.
    while (gStub.nArenaUsers != 0) ArenaFree(nullptr);
}

void Differential(const uint8_t *stream, size_t size, bool zip, bool toFile) {
    // 64 KB of output: two windows' worth, enough for every path through
    // the window, and cheap enough per input.
    static std::vector<uint8_t> expected(1 << 16), item;
    gZ.next_in = (Bytef *)stream;
    gZ.avail_in = (uInt)size;
    gZ.next_out = expected.data();
    gZ.avail_out = (uInt)expected.size();
    if (inflateReset(&gZ) != Z_OK) abort();
    if (inflate(&gZ, Z_FINISH) != Z_STREAM_END) return;  // refused, or beyond the bound
    size_t used = gZ.total_in, produced = gZ.total_out;
    uint32_t crc = (uint32_t)crc32(0, expected.data(), (uInt)produced);
    item.clear();
    if (zip) {
        item.assign(ZIP_LOCAL_HEADER_SIZE, 0);
        for (int i = 0; i < 4; ++i) item[ZIP_CRC_AT + i] = (uint8_t)(crc >> (8 * i));
    }
    item.insert(item.end(), stream, stream + used);
    if (!zip)
        for (int i = 0; i < 4; ++i) item.push_back((uint8_t)(crc >> (8 * i)));

    gStub.pfnFileWrite = FuzzFileWrite;
    gEngine.keepOutput = true;
    // The memory sink is exactly as long as the output.
    uint8_t *memory = SinkOf(produced);
    HFILE disk = PlatformOpenMemoryFile(item.data(), item.size());
    DWORD stored = 0;
    int r = Run(disk, disk, (LONG)item.size(), zip, toFile, memory, produced, &stored);
    if (r != 0 || gStub.bError != 0 || gStub.fCancel || stored != crc || gStub.lCrc != crc) abort();
    const uint8_t *got = toFile ? gFileOut.data() : memory;
    size_t gotLength = toFile ? gFileOut.size() : (size_t)(gStub.pMemOut - memory);
    if (gotLength != produced || (produced && memcmp(got, expected.data(), produced) != 0)) abort();
    CheckEnd(r, memory, produced, toFile);
    _lclose(disk);
}

}  // namespace

// Every item takes its decoding tables from arena chunks of 32 KB that go
// back at its end.  AddressSanitizer would fill each new chunk and keep
// every freed one in a quarantine of 256 MB, touching fresh pages for each
// input; filling serves nothing here (the decoder writes every table entry
// it reads), and a quarantine of a few dozen chunks still catches a use
// after the item's end.  Ten times the executions per second.
extern "C" const char *__asan_default_options() { return "max_malloc_fill_size=0:quarantine_size_mb=8"; }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!InitBuffers()) abort();
    memcpy(&gInitial, &gStubRecord, sizeof gStubRecord);
    if (inflateInit2(&gZ, -15) != Z_OK) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    uint8_t mode = data[0], reads = data[1], faults = data[2], extent = data[3];
    const uint8_t *item = data + 4;
    size_t itemSize = size - 4;
    ResetState();
    bool zip = mode & 1, toFile = mode & 2;
    if (mode & 0x20) {
        Differential(item, itemSize, zip, toFile);
        return 0;
    }

    static const unsigned kChunks[8] = {0, 1, 3, 16, 100, 4096, 32767, 32768};
    PlatformShapeMemoryReads(kChunks[reads & 7], (reads >> 3) & 15);
    gEngine.prompt = (mode >> 3) & 3;
    gEngine.cancelAtUpdate = faults & 15;
    gEngine.misbehaveAtWrite = faults >> 4;
    gEngine.shortWrite = extent & 1;
    gStub.pfnFileWrite = FuzzFileWrite;
    gStub.pfnUpdateScreen = (mode & 0x40) ? FuzzUpdateScreen : nullptr;
    gPriv.pfnDiskPrompt = gEngine.prompt ? FuzzDiskPrompt : nullptr;
    if (zip && itemSize >= ZIP_LOCAL_HEADER_SIZE)
        gEngine.zipHeaderLength = ZIP_LOCAL_HEADER_SIZE + (item[ZIP_NAME_LENGTH_AT] | item[ZIP_NAME_LENGTH_AT + 1] << 8) +
                                  (item[ZIP_NAME_LENGTH_AT + 2] | item[ZIP_NAME_LENGTH_AT + 3] << 8);

    // The first disk may end early; the next one holds the whole item (or
    // nothing).
    size_t firstDisk = (reads & 0x80) ? (size_t)extent * 16 : itemSize;
    if (firstDisk > itemSize) firstDisk = itemSize;
    HFILE disk = PlatformOpenMemoryFile(item, firstDisk);
    gEngine.nextDisk = PlatformOpenMemoryFile(item, gEngine.prompt == 3 ? 0 : itemSize);
    size_t capacity = SinkCapacity(extent);
    uint8_t *memory = SinkOf(capacity);

    DWORD stored = 0;
    HFILE input = (mode & 0x80) ? HFILE_ERROR : disk;
    gEngine.headerViaPrompt = input == HFILE_ERROR && zip;
    int r = Run(input, disk, (LONG)itemSize, zip, toFile, memory, capacity, (mode & 4) ? nullptr : &stored);
    CheckEnd(r, memory, capacity, toFile);
    if (toFile && gEngine.writtenToFile > (size_t)(DWORD)gStub.lWrittenBytes) abort();

    _lclose(disk);
    _lclose(gEngine.nextDisk);
    return 0;
}
