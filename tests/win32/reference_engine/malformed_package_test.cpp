// Malformed packages, one row each: a sound package (ref_good, trailer
// framing: the splash, the script, the engine, then alpha.txt and beta.bin)
// cut, resized, with a broken CRC-32 or an absurd size, made here from its
// bytes.  Each row runs silently and with its boxes, and gives the exit
// status, the box (none under /S), and that no temporary engine file is
// left, nothing is installed and the folder around the package is as before.
#include "tests/win32/common/message_box_probe.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string &path, const Bytes &b) {
    std::ofstream(path, std::ios::binary).write((const char *)b.data(), (std::streamsize)b.size());
}
uint32_t Load32(const Bytes &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
void Store32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}
uint32_t Crc32(const uint8_t *p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Where things lie in the sound package.
struct Layout {
    size_t payload = 0;            // the header's first byte
    size_t strings = 0;            // the strings block
    size_t items = 0;              // item 1's first byte
    size_t itemAt[6] = {}, itemSize[6] = {};  // items 1 to 5
    size_t SizeEntry(int entry) const { return payload + 25 + 4 * (size_t)entry; }
};
// Header size-table entries of items 1 to 5.
const int kItemEntry[6] = {0, 14, 1, 2, 3, 4};

Layout Read(const Bytes &b) {
    static const uint8_t kMarker[4] = {0xA4, 0xE7, 0x9D, 0x72};
    Layout l;
    for (size_t i = 0; i + 8 <= b.size(); ++i)
        if (memcmp(&b[i], kMarker, 4) == 0) l.payload = Load32(b, i + 4);
    l.strings = l.payload + 92;
    l.items = l.strings + b[l.payload + 91];
    size_t at = l.items;
    for (int n = 1; n <= 5; ++n) {
        l.itemAt[n] = at;
        l.itemSize[n] = Load32(b, l.SizeEntry(kItemEntry[n]));
        at += l.itemSize[n];
    }
    return l;
}

// An item of stored DEFLATE blocks holding `data`, with its CRC-32 after.
Bytes StoredItem(const Bytes &data) {
    Bytes out;
    size_t at = 0;
    do {
        size_t n = std::min<size_t>(data.size() - at, 65535);
        bool last = at + n == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back((uint8_t)n), out.push_back((uint8_t)(n >> 8));
        out.push_back((uint8_t)~n), out.push_back((uint8_t)(~n >> 8));
        out.insert(out.end(), data.begin() + (long)at, data.begin() + (long)(at + n));
        at += n;
    } while (at < data.size());
    uint32_t crc = Crc32(data.data(), data.size());
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(crc >> (8 * i)));
    return out;
}

// An 8-bit run-length-encoded splash, 64 x 32 pixels of two colours.
Bytes RleSplash() {
    Bytes dib(40 + 256 * 4, 0);
    Store32(dib, 0, 40);
    Store32(dib, 4, 64);
    Store32(dib, 8, 32);
    dib[12] = 1, dib[14] = 8;
    Store32(dib, 16, 1);  // BI_RLE8
    Store32(dib, 32, 256);
    for (int i = 0; i < 256; ++i) dib[40 + 4 * i] = (uint8_t)i, dib[41 + 4 * i] = (uint8_t)(255 - i);
    for (int row = 0; row < 32; ++row) {
        for (uint8_t b : {32, 7, 32, 200, 0, 0}) dib.push_back(b);  // two runs, end of line
    }
    dib.push_back(0), dib.push_back(1);  // end of bitmap
    Store32(dib, 20, (uint32_t)(dib.size() - 40 - 1024));
    return dib;
}

struct Row {
    std::string name;
    std::function<void(Bytes &, const Layout &)> spoil;
    DWORD status;
    const char *box;    // the start of the box's text with windows (none under /S)
    bool installs;      // the row is sound after all: everything is installed
};

const char *const kCrcBox = "Could not initialize installation. Could not extract Velk0132.dll to '";
const char *const kDamagedBox = "The package is damaged: ";

void Cut(Bytes &b, size_t at) { b.resize(at); }
void AddToSize(Bytes &b, const Layout &l, int item, int delta) {
    size_t at = l.SizeEntry(kItemEntry[item]);
    Store32(b, at, Load32(b, at) + (uint32_t)delta);
}
void BreakCrc(Bytes &b, const Layout &l, int item) { b[l.itemAt[item] + l.itemSize[item] - 1] ^= 0xFF; }

std::vector<Row> Rows() {
    std::vector<Row> rows = {
        // Cut short: the header's sizes past the cut stay zero, and the
        // items that remain cannot be read.
        {"cut inside the header", [](Bytes &b, const Layout &l) { Cut(b, l.payload + 40); }, 247, kCrcBox, false},
        {"cut inside the strings", [](Bytes &b, const Layout &l) { Cut(b, l.strings + 3); }, 247, kCrcBox, false},
        {"cut inside item 1", [](Bytes &b, const Layout &l) { Cut(b, l.itemAt[1] + l.itemSize[1] / 2); }, 247,
         kCrcBox, false},
        {"cut inside item 2", [](Bytes &b, const Layout &l) { Cut(b, l.itemAt[2] + l.itemSize[2] / 2); }, 247,
         kCrcBox, false},
        {"cut inside item 3", [](Bytes &b, const Layout &l) { Cut(b, l.itemAt[3] + l.itemSize[3] / 2); }, 247,
         kCrcBox, false},
        // The engine checks its items' sizes against the package first.
        {"cut inside item 5", [](Bytes &b, const Layout &l) { Cut(b, l.itemAt[5] + l.itemSize[5] / 2); }, 3,
         "This package's installation script cannot be used: its 2 files need", false},
        // A 4-byte item is its trailer alone: the CRC-32 of nothing, 0,
        // against the first bytes of the real item.
        {"item 1 of 4 bytes", [](Bytes &b, const Layout &l) { Store32(b, l.SizeEntry(14), 4); }, 247, kCrcBox,
         false},
        // A splash of INT32_MAX bytes cannot be allocated; an item of that
        // size runs dry.
        {"splash length INT32_MAX", [](Bytes &b, const Layout &l) { Store32(b, l.SizeEntry(15), 0x7FFFFFFF); },
         243, "Could not initialize installation. ", false},
        {"item 3 size INT32_MAX", [](Bytes &b, const Layout &l) { Store32(b, l.SizeEntry(2), 0x7FFFFFFF); }, 247,
         kCrcBox, false},
        {"item 3 size INT32_MIN", [](Bytes &b, const Layout &l) { Store32(b, l.SizeEntry(2), 0x80000000u); }, 247,
         kCrcBox, false},
        // A run-length-encoded splash is not drawn; the package installs
        // and says so.
        {"RLE splash",
         [](Bytes &b, const Layout &l) {
             Bytes dib = RleSplash(), item = StoredItem(dib);
             b.erase(b.begin() + (long)l.itemAt[1], b.begin() + (long)(l.itemAt[1] + l.itemSize[1]));
             b.insert(b.begin() + (long)l.itemAt[1], item.begin(), item.end());
             Store32(b, l.SizeEntry(14), (uint32_t)item.size());
             Store32(b, l.SizeEntry(15), (uint32_t)dib.size());
         },
         0, "Installed in ", true},
    };
    for (int item = 1; item <= 3; ++item) {
        for (int delta : {-1, 1}) {
            std::string name = "item " + std::to_string(item) + " size " + (delta > 0 ? "+1" : "-1");
            rows.push_back({name,
                            [item, delta](Bytes &b, const Layout &l) { AddToSize(b, l, item, delta); }, 247, kCrcBox,
                            false});
        }
    }
    for (int item = 1; item <= 5; ++item) {
        std::string name = "broken CRC-32 of item " + std::to_string(item);
        rows.push_back({name, [item](Bytes &b, const Layout &l) { BreakCrc(b, l, item); },
                        item <= 3 ? 247u : 1u, item <= 3 ? kCrcBox : kDamagedBox, false});
    }
    return rows;
}

// The temporary engine files in the temporary folder.
std::vector<std::string> EngineFiles() {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((std::string(folder) + "KWZ*.TMP").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do out.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
}

std::vector<std::string> Listing(const std::string &dir) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do out.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
}

TEST(MalformedPackages, EachRowEndsWithItsStatusAndLeavesNothingBehind) {
    const std::string dir = ProgramDirectory(), work = dir + "malformed";
    const Bytes sound = ReadAll(dir + "ref_good.exe");
    ASSERT_GT(sound.size(), 1000u);
    const Layout layout = Read(sound);
    ASSERT_GT(layout.itemSize[5], 8u);
    CreateDirectoryA(work.c_str(), nullptr);
    const std::string package = work + "\\package.exe", target = work + "\\target";
    for (const Row &row : Rows()) {
        SCOPED_TRACE(row.name);
        Bytes spoiled = sound;
        row.spoil(spoiled, layout);
        WriteAll(package, spoiled);
        for (bool silent : {true, false}) {
            SCOPED_TRACE(silent ? "/S" : "with windows");
            std::vector<std::string> engineFilesBefore = EngineFiles(), before = Listing(work);
            ProbeResult r = RunAndAnswerBoxes("\"" + package + "\" " + (silent ? "/S " : "") + "/D=" + target, 3,
                                              120000, work.c_str());
            ASSERT_TRUE(r.exited);
            EXPECT_EQ(r.exitCode, row.status);
            if (silent) {
                EXPECT_TRUE(r.boxes.empty()) << r.boxes[0].text;
            } else {
                ASSERT_EQ(r.boxes.size(), 1u);
                EXPECT_EQ(r.boxes[0].text.rfind(row.box, 0), 0u) << r.boxes[0].text;
            }
            EXPECT_EQ(EngineFiles(), engineFilesBefore) << "no temporary engine file stays";
            if (row.installs) {
                EXPECT_NE(GetFileAttributesA((target + "\\alpha.txt").c_str()), INVALID_FILE_ATTRIBUTES);
                std::vector<std::string> after = Listing(work);
                EXPECT_EQ(after.size(), before.size() + 1) << "the target, nothing else";
                // Take the installation away for the next run.
                for (const char *name : {"\\nested\\deeper\\beta.bin", "\\alpha.txt", "\\logs\\install.log"})
                    DeleteFileA((target + name).c_str());
                for (const char *name : {"\\nested\\deeper", "\\nested", "\\logs", ""})
                    RemoveDirectoryA((target + name).c_str());
            } else {
                EXPECT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing installed";
                EXPECT_EQ(Listing(work), before) << "the folder is as before";
            }
        }
    }
    DeleteFileA(package.c_str());
    RemoveDirectoryA(work.c_str());
}

}  // namespace
