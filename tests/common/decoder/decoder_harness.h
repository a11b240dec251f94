// Running items through ExtractItem from real files, with the output
// collected from the memory sink or from a recording file-write routine.
#ifndef TRNX_TESTS_COMMON_DECODER_DECODER_HARNESS_H
#define TRNX_TESTS_COMMON_DECODER_DECODER_HARNESS_H

#include "decoder/decoder.h"
#include "tests/common/temp_file.h"

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// Allocates the decoder buffers once per process and puts the StubBlock
// fields that steer an extraction back to a quiet default: trailer
// framing, no callbacks but the recording file writer, no flags, counters
// 0, the arena empty, and the recorder cleared.
void ResetDecoderState();

// zlib-compatible CRC-32, computed independently of the decoder.
uint32_t ReferenceCrc32(const Bytes &data);

// Items in the two framings.
Bytes TrailerItem(const Bytes &stream, uint32_t crc);
Bytes ZipItem(const Bytes &stream, uint32_t crc, const std::string &name = "", size_t extraLength = 0);

// The recording file-write routine and what it saw.
struct WriteRecord {
    std::vector<UINT> calls;  // count of each call
    Bytes bytes;              // everything it was given
    HFILE lastFile = 0;
    int shortBy = 0;          // return count - shortBy (once, on call failAt)
    size_t failAt = SIZE_MAX;
};
extern WriteRecord gWrites;
int WINAPI RecordingFileWrite(HFILE file, LPCVOID bytes, UINT count);

struct Extraction {
    int result = 0;
    BYTE bError = 0;
    BOOL fCancel = 0;
    Bytes output;            // memory buffer contents or recorded writes
    DWORD storedCrc = 0xA5A5A5A5u;  // untouched unless written
    LONG filePosition = 0;   // of the input file after the call
    LONG archiveGrowth = 0;  // change of lArchivePos
};

enum class Sink { Memory, File };

// Writes `item` followed by a 4-byte sentinel to a file and extracts it
// with the current StubBlock settings (abHeaderFlags chooses the framing).
// With the memory sink, `capacity` bytes are provided and pMemEnd bounds
// them when `bounded`.
Extraction ExtractFromFile(const Bytes &item, Sink sink, size_t capacity = 1 << 20, bool bounded = true);

// The code lengths of the fixed literal/length code (RFC 1951 3.2.6):
// 288 symbols of 8, 9, 7 and 8 bits.
std::vector<LONG> FixedLiteralLengths();

// Sets the framing flag of abHeaderFlags[1].
void SetZipFraming(bool zip);

// Deterministic data generators for the peer tests and the benchmark.
Bytes MakeText(size_t size, uint32_t seed);
Bytes MakeBinary(size_t size, uint32_t seed);
Bytes MakeRandom(size_t size, uint32_t seed);
Bytes MakeRuns(size_t size, uint32_t seed);

#endif
