// The built stub image: its payload offset, its imports and entry point,
// its exports and its resources.  Run from the Win32 tree, which tells the
// image's path in TRNX_STUB_IMAGE and its link map in TRNX_STUB_MAP.
#include "engine/engine_api.h"
#include "tools/library/stub_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace trnx;
using namespace trnx::lib;

class StubImage : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char *path = std::getenv("TRNX_STUB_IMAGE");
        if (path) image_ = ReadWholeFile(path);
    }
    void SetUp() override {
        if (image_.empty()) GTEST_SKIP() << "TRNX_STUB_IMAGE not set";
    }
    static const PeResource *Find(const std::vector<PeResource> &list, uint32_t type, uint32_t name) {
        for (const PeResource &r : list)
            if (r.type == type && r.name == name) return &r;
        return nullptr;
    }
    static std::vector<uint8_t> image_;
};
std::vector<uint8_t> StubImage::image_;

TEST_F(StubImage, PayloadOffsetWordHoldsTheImageLength) {
    size_t word = FindPayloadOffsetWord(image_);
    EXPECT_EQ(LoadLe32(&image_[word]), image_.size());
}

// The image stays within its size bound and keeps the loader's
// protections: a relocatable image (address-space randomisation) whose
// data is not executable.  What the bound is made of, in 512-byte file
// pieces (stub/stub.ld): 2 of headers, 32 of code (the fast symbol loop
// and the CRC-32 paths built for speed, the rest for size), 1 of exports
// and constants, 6 of imports and data, 4 of resources (icon and version
// block), 2 of relocations.
TEST_F(StubImage, StaysWithinItsSizeBoundWithAslrAndDep) {
    const size_t kImageBound = 24064;
    EXPECT_LE(image_.size(), kImageBound);
    uint32_t pe = LoadLe32(&image_[0x3C]);
    const uint32_t kOptionalHeaderAt = 24, kDllCharacteristicsAt = 70;
    uint16_t characteristics = (uint16_t)(image_[pe + kOptionalHeaderAt + kDllCharacteristicsAt] |
                                          image_[pe + kOptionalHeaderAt + kDllCharacteristicsAt + 1] << 8);
    const uint16_t kDynamicBase = 0x0040, kNxCompatible = 0x0100;
    EXPECT_EQ(characteristics & kDynamicBase, kDynamicBase);
    EXPECT_EQ(characteristics & kNxCompatible, kNxCompatible);
    // A loader moves the image only when it carries its base relocations.
    const uint32_t kBaseRelocationSizeAt = 96 + 5 * 8 + 4;
    EXPECT_GT(LoadLe32(&image_[pe + kOptionalHeaderAt + kBaseRelocationSizeAt]), 0u);
    // No section is both written and executed.
    const uint32_t kSectionCountAt = 6, kOptionalHeaderSizeAt = 20, kSectionHeaderSize = 40,
                   kSectionFlagsAt = 36, kExecute = 0x20000000, kWrite = 0x80000000;
    uint32_t sections = LoadLe16(&image_[pe + kSectionCountAt]);
    uint32_t table = pe + kOptionalHeaderAt + LoadLe16(&image_[pe + kOptionalHeaderSizeAt]);
    ASSERT_LE(table + sections * kSectionHeaderSize, image_.size());
    for (uint32_t i = 0; i < sections; ++i) {
        const uint8_t *header = &image_[table + i * kSectionHeaderSize];
        SCOPED_TRACE(std::string((const char *)header, strnlen((const char *)header, 8)));
        EXPECT_NE(LoadLe32(header + kSectionFlagsAt) & (kExecute | kWrite), kExecute | kWrite);
    }
}

TEST_F(StubImage, ImportsOnlyTheFourSystemLibraries) {
    PeSummary pe = ReadPeSummary(image_);
    std::set<std::string> names;
    for (std::string n : pe.imports) {
        std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::toupper(c); });
        names.insert(n);
    }
    const std::set<std::string> allowed = {"ADVAPI32.DLL", "GDI32.DLL", "KERNEL32.DLL", "USER32.DLL"};
    for (const std::string &n : names) EXPECT_TRUE(allowed.count(n)) << n << " is not a system library";
    EXPECT_TRUE(names.count("KERNEL32.DLL"));
    EXPECT_EQ(pe.subsystem, 2) << "a GUI program";
}

TEST_F(StubImage, EntryPointIsStubMain) {
    const char *mapPath = std::getenv("TRNX_STUB_MAP");
    if (!mapPath) GTEST_SKIP() << "TRNX_STUB_MAP not set";
    std::ifstream map(mapPath);
    ASSERT_TRUE(map) << mapPath;
    uint32_t address = 0;
    for (std::string line; std::getline(map, line);) {
        std::istringstream in(line);
        std::string addr, symbol;
        if (in >> addr >> symbol && (symbol == "_StubMain@0" || symbol == "StubMain@0") && addr.rfind("0x", 0) == 0)
            address = (uint32_t)std::stoul(addr, nullptr, 16);
    }
    ASSERT_NE(address, 0u) << "StubMain not in the link map";
    PeSummary pe = ReadPeSummary(image_);
    EXPECT_EQ(pe.imageBase + pe.entryPointRva, address);
}

// Exactly the two routines other modules look up by name; the engine
// reaches ExtractItem and Crc32Update through the StubBlock.
TEST_F(StubImage, ExportsExactlyItsTwoRoutinesByName) {
    PeSummary pe = ReadPeSummary(image_);
    std::vector<std::string> names = pe.exports;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{STUB_EXPORT_WINDOW_PROC, STUB_EXPORT_FILE_WRITE}));
}

TEST_F(StubImage, IconGroup108HoldsOne32x32SixteenColourImage) {
    std::vector<PeResource> res = ReadPeResources(image_);
    const PeResource *group = Find(res, 14, 108);  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->language, 0x409u);
    const uint8_t *g = &image_[group->fileOffset];
    ASSERT_GE(group->size, 6u + 14u);
    EXPECT_EQ(LoadLe16(g + 4), 1) << "one image";
    EXPECT_EQ(g[6], 32);                // width
    EXPECT_EQ(g[7], 32);                // height
    EXPECT_EQ(g[8], 16);                // colours
    EXPECT_EQ(LoadLe16(g + 12), 4);     // bits per pixel
    const PeResource *icon = Find(res, 3, LoadLe16(g + 18));  // RT_ICON
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadLe32(&image_[icon->fileOffset]), 40u) << "a bitmap header";
}

TEST_F(StubImage, VersionBlockHasFixedWidthPlaceholders) {
    std::vector<PeResource> res = ReadPeResources(image_);
    const PeResource *version = Find(res, 16, 1);  // RT_VERSION
    ASSERT_NE(version, nullptr);
    VersionInfo info = ReadVersionInfo(image_, *version);
    EXPECT_EQ(info.fileVersionMs, 0x00010000u);
    EXPECT_EQ(info.fileVersionLs, 0u);
    EXPECT_EQ(info.productVersionMs, 0x00010000u);
    EXPECT_EQ(info.productVersionLs, 0u);
    EXPECT_EQ(info.fileOs, 0x10001u);
    EXPECT_EQ(info.fileType, 1u);  // an application
    EXPECT_EQ(info.stringTable, "040904E4");
    const std::pair<const char *, size_t> fields[] = {
        {"CompanyName", 44}, {"FileDescription", 44}, {"FileVersion", 16}, {"LegalCopyright", 44}};
    ASSERT_EQ(info.strings.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(fields[i].first);
        EXPECT_EQ(info.strings[i].key, fields[i].first);
        EXPECT_EQ(info.strings[i].valueChars, fields[i].second);
        EXPECT_EQ(info.strings[i].value, std::string(fields[i].second - 1, 'X'));
    }
}

}  // namespace
