// File helpers shared by the Win32 tests: paths beside the test program,
// whole-file reads and writes, folder trees, the stub's temporary engine
// files, the reference packages' two items, and the CRC-32 of expected
// contents, computed here bit by bit, apart from the stub's table-driven
// routine.
#ifndef TRNX_TESTS_WIN32_COMMON_TEST_FILES_H
#define TRNX_TESTS_WIN32_COMMON_TEST_FILES_H

#include "tests/win32/common/message_box_probe.h"

#include <gtest/gtest.h>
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
inline void WriteText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline bool FileExists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string Repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
inline std::vector<uint8_t> BytesOf(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The two items of the reference engine's and the delivery tests'
// packages, as their CMakeLists.txt write them.
inline const std::string kAlpha = Repeat("alpha 0123456789\r\n", 3000);
inline const std::string kBeta = Repeat("beta: the quick brown fox jumps over the lazy dog\n", 2000);

// Every file and folder under `dir`, as names relative to it (`prefix`
// in front), each folder before what it holds.
inline void ListTree(const std::string &dir, const std::string &prefix, std::vector<std::string> *out) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        out->push_back(prefix + name);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ListTree(dir + "\\" + name, prefix + name + "\\", out);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

// Removes `dir` and everything under it, as far as it can.
inline void RemoveTree(const std::string &dir) {
    std::vector<std::string> names;
    ListTree(dir, "", &names);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        std::string path = dir + "\\" + *it;
        if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
    }
    RemoveDirectoryA(dir.c_str());
}

// The running test's own empty work folder beside the test program,
// "run-" and the test's name, emptied of what an earlier run left there.
// A parameterised test's name holds a '/' before its case's name, which
// would make a folder below a missing one: it becomes '-'.
inline std::string FreshTestFolder() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char &c : name)
        if (c == '/') c = '-';
    std::string folder = ProgramDirectory() + "run-" + name;
    RemoveTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// The temporary folder, ending in a backslash.
inline std::string TempFolder() {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return folder;
}

// The names that match `pattern` (a path whose last part may hold * and
// ?), in the order the system lists them.
inline std::vector<std::string> FindNames(const std::string &pattern) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do out.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
}

// The names of the stub's temporary engine files (KWZxxxx.TMP) in `dir`,
// a folder path ending in a backslash.
inline std::vector<std::string> EngineTempFiles(const std::string &dir) { return FindNames(dir + "KWZ*.TMP"); }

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
