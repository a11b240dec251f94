// File helpers shared by the Win32 tests: paths beside the test program,
// whole-file reads and writes, and the CRC-32 of expected contents,
// computed here bit by bit, apart from the stub's table-driven routine.
#ifndef TRNX_TESTS_WIN32_COMMON_TEST_FILES_H
#define TRNX_TESTS_WIN32_COMMON_TEST_FILES_H

#include "tests/win32/common/message_box_probe.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The package NAME.exe that the build put beside the test program.
inline std::string PackagePath(const char *name) { return ProgramDirectory() + name + ".exe"; }

// The whole file, or nothing when it cannot be read.
inline std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

inline bool FileExists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string Repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
inline std::vector<uint8_t> Bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// CRC-32, reflected polynomial 0xEDB88320.
inline unsigned long Crc32(const uint8_t *data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
inline unsigned long Crc32(const std::vector<uint8_t> &data) { return Crc32(data.data(), data.size()); }
inline unsigned long Crc32(const std::string &data) { return Crc32((const uint8_t *)data.data(), data.size()); }

#endif
