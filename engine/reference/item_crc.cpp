// The engine's CRC-32 (item_crc.h): a table of 256 entries, one byte a step.
#include "engine/reference/item_crc.h"

#include "engine/reference/engine_state.h"
#include "engine/reference/wow64.h"

#include "engine/reference/wide_text.h"

#include <vector>

namespace reference_engine {

namespace {

// The reflected form of the standard CRC-32 polynomial.
const DWORD kCrcPolynomial = 0xEDB88320u;

// Files are read back in pieces of this size.
const DWORD kReadPiece = 64 * 1024;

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

// The length is compared first, so a file of another length is not read.
bool FileIsAsInstalled(const char *path, unsigned long length, unsigned long crc) {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0, low = GetFileSize(file, &high);
    bool same = low != INVALID_FILE_SIZE && high == 0 && low == length;
    DWORD sum = 0xFFFFFFFFu;
    std::vector<BYTE> piece(kReadPiece);
    for (DWORD left = same ? low : 0; left > 0;) {
        DWORD got = 0;
        if (!ReadFile(file, piece.data(), left < kReadPiece ? left : kReadPiece, &got, nullptr) || got == 0) {
            same = false;
            break;
        }
        sum = CrcFold(sum, piece.data(), got);
        left -= got;
    }
    CloseHandle(file);
    return same && ~sum == crc;
}

}  // namespace reference_engine
