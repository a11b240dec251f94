// The engine's CRC-32 (item_crc.h): a table of 256 entries, one byte a step.
#include "engine/reference/item_crc.h"

namespace reference_engine {

namespace {

// The reflected form of the standard CRC-32 polynomial.
const DWORD kCrcPolynomial = 0xEDB88320u;

// The remainder of each byte value, for one table lookup per byte.
DWORD crcTable[256];

}  // namespace

// Fills crcTable: the remainder of each byte value after eight steps of
// the bit-at-a-time division.
void BuildCrcTable() {
    for (DWORD n = 0; n < 256; ++n) {
        DWORD c = n;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (kCrcPolynomial & (0u - (c & 1u)));
        crcTable[n] = c;
    }
}

// Folds `count` bytes into `crc`, least significant bit first.
DWORD CrcFold(DWORD crc, const BYTE *bytes, UINT count) {
    for (UINT i = 0; i < count; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

}  // namespace reference_engine
