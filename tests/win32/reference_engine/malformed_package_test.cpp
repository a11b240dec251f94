// Malformed packages, one row each: a sound package (ref_good, trailer
// framing: the splash, the script, the engine, then alpha.txt and beta.bin)
// cut, resized, with a broken CRC-32 or an absurd size, made here from its
// bytes.  Each row runs silently and with its boxes, and gives the exit
// status, the box (none under /S), and that no temporary engine file is
// left, nothing is installed and the folder around the package is as before.
#include "engine/reference/engine_results.h"
#include "tools/library/bitmap.h"
#include "package/bytes.h"
#include "package/format.h"
#include "tools/library/stub_image.h"
#include "tests/win32/common/message_box_probe.h"
#include "tests/win32/common/test_files.h"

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

uint32_t Load32(const Bytes &b, size_t at) { return trnx::LoadLe32(&b[at]); }
void Store32(Bytes &b, size_t at, uint32_t v) { trnx::StoreLe32(&b[at], v); }

// Where things lie in the sound package.
struct Layout {
    size_t payload = 0;            // the header's first byte
    size_t strings = 0;            // the strings block
    size_t items = 0;              // item 1's first byte
    size_t itemAt[6] = {}, itemSize[6] = {};  // items 1 to 5
    size_t SizeEntry(int entry) const { return payload + HEADER_SIZES_AT + 4 * (size_t)entry; }
};
// Header size-table entries of items 1 to 5.
const int kItemEntry[6] = {0, SIZE_SPLASH_ITEM, SIZE_SCRIPT_ITEM, SIZE_ENGINE_ITEM, SIZE_FIRST_ENGINE_ENTRY,
                           SIZE_FIRST_ENGINE_ENTRY + 1};

Layout Read(const Bytes &b) {
    Layout l;
    l.payload = Load32(b, trnx::lib::FindPayloadOffsetWord(b));
    l.strings = l.payload + PACKAGE_HEADER_FIXED_SIZE;
    l.items = l.strings + b[l.payload + HEADER_STRINGS_LENGTH_AT];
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
    uint32_t crc = (uint32_t)Crc32(data.data(), data.size());
    for (int i = 0; i < ITEM_TRAILER_SIZE; ++i) out.push_back((uint8_t)(crc >> (8 * i)));
    return out;
}

// An 8-bit run-length-encoded splash, 64 x 32 pixels of two colours.
Bytes RleSplash() {
    const uint8_t kBiRle8 = 1;
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 256; ++i) colours.push_back((255 - i) << 8 | i);
    Bytes rows;
    for (int row = 0; row < 32; ++row) {
        for (uint8_t b : {32, 7, 32, 200, 0, 0}) rows.push_back(b);  // two runs, end of line
    }
    rows.push_back(0), rows.push_back(1);  // end of bitmap
    trnx::lib::DibFormat format;
    format.width = 64;
    format.height = 32;
    format.bitCount = 8;
    format.compression = kBiRle8;
    format.imageSize = (uint32_t)rows.size();
    format.colorsUsed = 256;
    return trnx::lib::PackedDib(format, colours, rows);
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
        {"cut inside the header", [](Bytes &b, const Layout &l) { Cut(b, l.payload + 40); }, 1, kCrcBox, false},
        {"cut inside the strings", [](Bytes &b, const Layout &l) { Cut(b, l.strings + 3); }, 1, kCrcBox, false},
        {"cut inside item 1", [](Bytes &b, const Layout &l) { Cut(b, l.itemAt[1] + l.itemSize[1] / 2); }, 1,
         kCrcBox, false},
        {"cut inside item 2", [](Bytes &b, const Layout &l) { Cut(b, l.itemAt[2] + l.itemSize[2] / 2); }, 1,
         kCrcBox, false},
        {"cut inside item 3", [](Bytes &b, const Layout &l) { Cut(b, l.itemAt[3] + l.itemSize[3] / 2); }, 1,
         kCrcBox, false},
        // The engine checks its items' sizes against the package first.
        {"cut inside item 5", [](Bytes &b, const Layout &l) { Cut(b, l.itemAt[5] + l.itemSize[5] / 2); },
         RESULT_SCRIPT_REFUSED, "This package's installation script cannot be used: its 2 files need", false},
        // A 4-byte item is its trailer alone: the CRC-32 of nothing, 0,
        // against the first bytes of the real item.
        {"item 1 of 4 bytes", [](Bytes &b, const Layout &l) { Store32(b, l.SizeEntry(SIZE_SPLASH_ITEM), 4); }, 1, kCrcBox,
         false},
        // A splash of INT32_MAX bytes cannot be allocated; an item of that
        // size runs dry.
        {"splash length INT32_MAX", [](Bytes &b, const Layout &l) { Store32(b, l.SizeEntry(SIZE_SPLASH_DECODED), 0x7FFFFFFF); },
         243, "Could not initialize installation. ", false},
        {"item 3 size INT32_MAX", [](Bytes &b, const Layout &l) { Store32(b, l.SizeEntry(SIZE_ENGINE_ITEM), 0x7FFFFFFF); }, 1,
         kCrcBox, false},
        {"item 3 size INT32_MIN", [](Bytes &b, const Layout &l) { Store32(b, l.SizeEntry(SIZE_ENGINE_ITEM), 0x80000000u); }, 1,
         kCrcBox, false},
        // A run-length-encoded splash is not drawn; the package installs
        // and says so.
        {"RLE splash",
         [](Bytes &b, const Layout &l) {
             Bytes dib = RleSplash(), item = StoredItem(dib);
             b.erase(b.begin() + (long)l.itemAt[1], b.begin() + (long)(l.itemAt[1] + l.itemSize[1]));
             b.insert(b.begin() + (long)l.itemAt[1], item.begin(), item.end());
             Store32(b, l.SizeEntry(SIZE_SPLASH_ITEM), (uint32_t)item.size());
             Store32(b, l.SizeEntry(SIZE_SPLASH_DECODED), (uint32_t)dib.size());
         },
         RESULT_INSTALLED, "Installed in ", true},
    };
    for (int item = 1; item <= 3; ++item) {
        for (int delta : {-1, 1}) {
            std::string name = "item " + std::to_string(item) + " size " + (delta > 0 ? "+1" : "-1");
            rows.push_back({name,
                            [item, delta](Bytes &b, const Layout &l) { AddToSize(b, l, item, delta); }, 1, kCrcBox,
                            false});
        }
    }
    // Items 1 to 3 are the stub's (a failed extraction ends it with 1),
    // 4 and 5 the engine's.
    for (int item = 1; item <= 5; ++item) {
        std::string name = "broken CRC-32 of item " + std::to_string(item);
        rows.push_back({name, [item](Bytes &b, const Layout &l) { BreakCrc(b, l, item); },
                        item <= 3 ? 1u : (DWORD)RESULT_ITEM_FAILED, item <= 3 ? kCrcBox : kDamagedBox, false});
    }
    return rows;
}

// Everything in `dir`, "." and ".." included.
std::vector<std::string> Listing(const std::string &dir) { return FindNames(dir + "\\*"); }

TEST(MalformedPackages, EachRowEndsWithItsStatusAndLeavesNothingBehind) {
    const std::string dir = ProgramDirectory(), work = dir + "malformed";
    const Bytes sound = ReadBytes(dir + "ref_good.exe");
    ASSERT_GT(sound.size(), 1000u);
    const Layout layout = Read(sound);
    ASSERT_GT(layout.itemSize[5], 8u);
    CreateDirectoryA(work.c_str(), nullptr);
    const std::string package = work + "\\package.exe", target = work + "\\target";
    for (const Row &row : Rows()) {
        SCOPED_TRACE(row.name);
        Bytes spoiled = sound;
        row.spoil(spoiled, layout);
        WriteBytes(package, spoiled);
        for (bool silent : {true, false}) {
            SCOPED_TRACE(silent ? "/S" : "with windows");
            std::vector<std::string> engineFilesBefore = EngineTempFiles(TempFolder()), before = Listing(work);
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
            EXPECT_EQ(EngineTempFiles(TempFolder()), engineFilesBefore) << "no temporary engine file stays";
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
