// The built stub image: its payload offset, its imports and entry point,
// its exports and its resources; its manifest's level written in place,
// and its icon replaced with the resource section rebuilt.  Run from the Win32 tree, which tells the
// image's path in TRNX_STUB_IMAGE and its link map in TRNX_STUB_MAP, and the
// reference engine's in TRNX_ENGINE_IMAGE.
#include "engine/engine_api.h"
#include "tools/library/execution_level.h"
#include "tools/library/icon.h"
#include "tools/library/icon_picture.h"
#include "tools/library/resource_section.h"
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
// and constants, 6 of imports and data, 6 of resources (icon, manifest
// and version block: 3008 bytes, the manifest 1279 of them), 2 of
// relocations.
TEST_F(StubImage, StaysWithinItsSizeBoundWithAslrAndDep) {
    const size_t kImageBound = 25088;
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

// The reference engine, which every package carries, is linked without the
// C++ library and with libgcc's few helpers inside it: it needs no library
// a Windows machine lacks (a MinGW run-time DLL would stop it loading).
TEST(EngineImage, ImportsOnlySystemLibraries) {
    const char *path = std::getenv("TRNX_ENGINE_IMAGE");
    if (!path) GTEST_SKIP() << "TRNX_ENGINE_IMAGE not set";
    PeSummary pe = ReadPeSummary(ReadWholeFile(path));
    std::set<std::string> names;
    for (std::string n : pe.imports) {
        std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::toupper(c); });
        names.insert(n);
    }
    const std::set<std::string> expected = {"ADVAPI32.DLL", "GDI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL",
                                            "OLE32.DLL",    "SHELL32.DLL", "USER32.DLL"};
    EXPECT_EQ(names, expected);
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

// --- The manifest ------------------------------------------------------------

std::string ManifestText(const std::vector<uint8_t> &image) {
    for (const PeResource &r : ReadPeResources(image))
        if (r.type == kResourceTypeManifest && r.name == kProgramManifestId)
            return std::string(image.begin() + (ptrdiff_t)r.fileOffset,
                               image.begin() + (ptrdiff_t)(r.fileOffset + r.size));
    return {};
}

TEST_F(StubImage, ManifestAsksForAnAdministratorAndStatesItsSettings) {
    std::vector<PeResource> res = ReadPeResources(image_);
    const PeResource *manifest = Find(res, 24, 1);
    ASSERT_NE(manifest, nullptr);
    EXPECT_EQ(manifest->language, 0x409u);
    EXPECT_EQ(ReadExecutionLevel(image_), ExecutionLevel::RequireAdministrator);
    std::string text = ManifestText(image_);
    EXPECT_NE(text.find("<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"),
              std::string::npos);
    // Vista, 7, 8, 8.1, 10 and 11.
    for (const char *os : {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(text.find(std::string("<supportedOS Id=\"") + os + "\"/>"), std::string::npos) << os;
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(text.find(">false</dpiAware>"), std::string::npos);
}

// Each level goes into the field in place: the name in quotes, blanks
// after it up to the next attribute, nothing else in the image changed.
TEST_F(StubImage, ExecutionLevelIsWrittenInPlaceWithBlanksBetweenAttributes) {
    struct Case {
        ExecutionLevel level;
        const char *element;
    } cases[] = {
        {ExecutionLevel::AsInvoker, "<requestedExecutionLevel level=\"asInvoker\"            uiAccess=\"false\"/>"},
        {ExecutionLevel::HighestAvailable,
         "<requestedExecutionLevel level=\"highestAvailable\"     uiAccess=\"false\"/>"},
        {ExecutionLevel::RequireAdministrator,
         "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"},
    };
    ExecutionLevelField original = FindExecutionLevel(image_);
    for (const Case &c : cases) {
        SCOPED_TRACE(ExecutionLevelName(c.level));
        std::vector<uint8_t> image = image_;
        WriteExecutionLevel(image, c.level);
        EXPECT_EQ(ReadExecutionLevel(image), c.level);
        ASSERT_EQ(image.size(), image_.size());
        EXPECT_NE(ManifestText(image).find(c.element), std::string::npos) << ManifestText(image);
        for (size_t i = 0; i < image.size(); ++i)
            if (i < original.fileOffset || i >= original.fileOffset + original.width)
                ASSERT_EQ(image[i], image_[i]) << "byte " << i << " outside the field changed";
    }
}

// Manifests other than the stub's, put in a copy of the image: the field
// is found only where it is well made, and a level that does not fit is
// refused.
TEST_F(StubImage, ManifestFieldsThatCannotBeReadOrWrittenAreRefused) {
    auto withManifest = [&](const std::string &text) {
        std::vector<uint8_t> image = image_;
        std::vector<ResourceData> resources = ReadResourceData(image);
        for (ResourceData &r : resources)
            if (r.type == kResourceTypeManifest) r.bytes.assign(text.begin(), text.end());
        if (text.empty())
            resources.erase(std::remove_if(resources.begin(), resources.end(),
                                           [](const ResourceData &r) { return r.type == kResourceTypeManifest; }),
                            resources.end());
        RewriteResourceSection(image, resources);
        return image;
    };
    auto refusal = [](std::vector<uint8_t> image, ExecutionLevel level) -> std::string {
        try {
            WriteExecutionLevel(image, level);
        } catch (const ManifestError &e) {
            return e.what();
        }
        return "(written)";
    };
    struct Case {
        const char *manifest;
        ExecutionLevel level;
        const char *outcome;
    } cases[] = {
        {"", ExecutionLevel::AsInvoker, "the image has no application manifest (resource type 24, id 1)"},
        {"<assembly/>", ExecutionLevel::AsInvoker, "the manifest has no requestedExecutionLevel"},
        {"<requestedExecutionLevel level=\"asInvoker\"/><requestedExecutionLevel level=\"asInvoker\"/>",
         ExecutionLevel::AsInvoker, "the manifest has more than one requestedExecutionLevel"},
        {"<requestedExecutionLevel level=\"asInvoker\"", ExecutionLevel::AsInvoker,
         "the manifest's requestedExecutionLevel is not closed"},
        {"<requestedExecutionLevel uiAccess=\"false\" xlevel=\"asInvoker\"/>", ExecutionLevel::AsInvoker,
         "the manifest's requestedExecutionLevel has no level"},
        {"<requestedExecutionLevel level=\"asInvoker\" level=\"asInvoker\"/>", ExecutionLevel::AsInvoker,
         "the manifest's level attribute is written twice"},
        {"<requestedExecutionLevel level=\" asInvoker\"/>", ExecutionLevel::AsInvoker,
         "the manifest's level \" asInvoker\" is none of the three levels"},
        {"<requestedExecutionLevel level=\"asInvoker/>", ExecutionLevel::AsInvoker,
         "the manifest's level value is not closed"},
        // Room for the name but not for the blank before the next attribute.
        {"<requestedExecutionLevel level=\"highestAvailable\"    uiAccess=\"false\"/>",
         ExecutionLevel::RequireAdministrator, "the manifest's level field has no room for requireAdministrator"},
        {"<requestedExecutionLevel level=\"highestAvailable\"    />", ExecutionLevel::RequireAdministrator,
         "(written)"},
        {"<requestedExecutionLevel level=\"asInvoker\"/>", ExecutionLevel::HighestAvailable,
         "the manifest's level field has no room for highestAvailable"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.manifest);
        std::vector<uint8_t> image = withManifest(c.manifest);
        EXPECT_EQ(refusal(image, c.level), c.outcome);
    }
    std::vector<uint8_t> image = withManifest("<requestedExecutionLevel level=\"highestAvailable\"    />");
    WriteExecutionLevel(image, ExecutionLevel::RequireAdministrator);
    EXPECT_EQ(ManifestText(image), "<requestedExecutionLevel level=\"requireAdministrator\"/>");
}

// --- The icon and the rebuilt resource section --------------------------------

// The four images of a picture: a diagonal of colours, half transparent.
std::vector<IconImage> PictureIcon() {
    std::vector<uint8_t> rgba;
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x) rgba.insert(rgba.end(), {(uint8_t)x, (uint8_t)y, 128, (uint8_t)(x < y ? 255 : 0)});
    return IconFromPixels(rgba, 256);
}

// Section headers of a PE32 image: name, virtual size and address, raw
// size and offset.
struct SectionFacts {
    std::string name;
    uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
};
std::vector<SectionFacts> Sections(const std::vector<uint8_t> &image) {
    uint32_t pe = LoadLe32(&image[0x3C]);
    unsigned count = LoadLe16(&image[pe + 6]);
    size_t table = pe + 24 + LoadLe16(&image[pe + 20]);
    std::vector<SectionFacts> out;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t *s = &image[table + 40 * i];
        out.push_back({std::string((const char *)s, strnlen((const char *)s, 8)), LoadLe32(s + 8), LoadLe32(s + 12),
                       LoadLe32(s + 16), LoadLe32(s + 20)});
    }
    return out;
}
uint32_t OptionalField(const std::vector<uint8_t> &image, size_t at) {
    return LoadLe32(&image[LoadLe32(&image[0x3C]) + 24 + at]);
}

TEST_F(StubImage, ReplacedIconRebuildsTheResourcesAndMovesTheRelocations) {
    std::vector<uint8_t> image = image_;
    size_t word = FindPayloadOffsetWord(image);
    std::vector<IconImage> icon = PictureIcon();
    ReplaceStubIcon(image, icon);
    StoreLe32(&image[word], (uint32_t)image.size());
    SealImage(image);

    // The word is found where it was, and holds the new length.
    EXPECT_EQ(FindPayloadOffsetWord(image), word);
    EXPECT_EQ(LoadLe32(&image[word]), image.size());
    EXPECT_GT(image.size(), image_.size());

    // Group 108: four entries, 16 32 48 256, each naming its image.
    std::vector<IconGroupEntry> group = ReadIconGroup(image);
    ASSERT_EQ(group.size(), 4u);
    std::vector<PeResource> res = ReadPeResources(image);
    const unsigned sides[] = {16, 32, 48, 256};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(sides[i]);
        EXPECT_EQ(group[i].width, sides[i]);
        EXPECT_EQ(group[i].height, sides[i]);
        EXPECT_EQ(group[i].bitCount, 32u);
        const PeResource *data = Find(res, 3, group[i].id);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->language, 0x409u);
        EXPECT_EQ(group[i].bytes, data->size);
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + (ptrdiff_t)data->fileOffset,
                                       image.begin() + (ptrdiff_t)(data->fileOffset + data->size)),
                  icon[i].bytes);
    }
    // The stub's old 16-colour image is gone: only the four icons are left.
    size_t icons = 0;
    for (const PeResource &r : res) icons += r.type == 3;
    EXPECT_EQ(icons, 4u);

    // The version block and the manifest are kept byte for byte.
    std::vector<PeResource> original = ReadPeResources(image_);
    for (uint32_t type : {16u, 24u}) {
        SCOPED_TRACE(type);
        const PeResource *before = Find(original, type, 1);
        const PeResource *after = Find(res, type, 1);
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + (ptrdiff_t)after->fileOffset,
                                       image.begin() + (ptrdiff_t)(after->fileOffset + after->size)),
                  std::vector<uint8_t>(image_.begin() + (ptrdiff_t)before->fileOffset,
                                       image_.begin() + (ptrdiff_t)(before->fileOffset + before->size)));
    }
    VersionInfo info = ReadVersionInfo(image, *Find(res, 16, 1));
    ASSERT_EQ(info.strings.size(), 4u);
    EXPECT_EQ(info.strings[2].key, "FileVersion");
    EXPECT_EQ(info.strings[2].value, std::string(15, 'X'));
    WriteVersionString(image, "FileVersion", "2.0");
    EXPECT_EQ(ReadVersionInfo(image, *Find(res, 16, 1)).strings[2].value, "2.0");
    EXPECT_EQ(ReadExecutionLevel(image), ExecutionLevel::RequireAdministrator);

    // The sections: all before .rsrc as they were, .rsrc grown, .reloc
    // after it with the same bytes, and the headers that say so.
    std::vector<SectionFacts> old = Sections(image_), now = Sections(image);
    ASSERT_EQ(old.size(), now.size());
    ASSERT_EQ(now[now.size() - 2].name, ".rsrc");
    ASSERT_EQ(now.back().name, ".reloc");
    const SectionFacts &rsrc = now[now.size() - 2], &reloc = now.back();
    for (size_t i = 0; i + 2 < now.size(); ++i) {
        EXPECT_EQ(now[i].rawOffset, old[i].rawOffset);
        EXPECT_EQ(now[i].virtualAddress, old[i].virtualAddress);
    }
    // Past the headers (1024 bytes), the code and data are as they were
    // but for the payload-offset word.
    for (size_t i = 1024; i < rsrc.rawOffset; ++i)
        if (i < word || i >= word + 4) ASSERT_EQ(image[i], image_[i]) << "byte " << i << " changed";
    EXPECT_EQ(rsrc.rawOffset % 512, 0u);
    EXPECT_EQ(rsrc.rawSize % 512, 0u);
    EXPECT_EQ(reloc.rawOffset, rsrc.rawOffset + rsrc.rawSize);
    EXPECT_EQ(reloc.virtualAddress % 4096, 0u);
    EXPECT_GE(reloc.virtualAddress, rsrc.virtualAddress + rsrc.virtualSize);
    EXPECT_LT(reloc.virtualAddress, rsrc.virtualAddress + rsrc.virtualSize + 4096);
    EXPECT_EQ(reloc.rawOffset + reloc.rawSize, image.size());
    const SectionFacts &oldReloc = old.back();
    EXPECT_TRUE(std::equal(image.begin() + reloc.rawOffset, image.end(), image_.begin() + oldReloc.rawOffset));
    const size_t kInitializedData = 8, kImageSize = 56, kResourceDirectory = 96 + 2 * 8,
                 kRelocationDirectory = 96 + 5 * 8;
    EXPECT_EQ(OptionalField(image, kResourceDirectory), rsrc.virtualAddress);
    EXPECT_EQ(OptionalField(image, kResourceDirectory + 4), rsrc.virtualSize);
    EXPECT_EQ(OptionalField(image, kRelocationDirectory), reloc.virtualAddress);
    EXPECT_EQ(OptionalField(image, kRelocationDirectory + 4), OptionalField(image_, kRelocationDirectory + 4));
    EXPECT_EQ(OptionalField(image, kImageSize), (reloc.virtualAddress + reloc.virtualSize + 4095) / 4096 * 4096);
    EXPECT_EQ(OptionalField(image, kInitializedData) - OptionalField(image_, kInitializedData),
              rsrc.rawSize - old[old.size() - 2].rawSize);

    // The same icon gives the same bytes.
    std::vector<uint8_t> again = image_;
    ReplaceStubIcon(again, PictureIcon());
    StoreLe32(&again[word], (uint32_t)again.size());
    WriteVersionString(again, "FileVersion", "2.0");
    SealImage(again);
    SealImage(image);
    EXPECT_EQ(again, image);
}

TEST_F(StubImage, ResourcesAreRebuiltOnlyWhereTheyEndTheImage) {
    // A package: the payload after the image.
    std::vector<uint8_t> package = image_;
    package.insert(package.end(), 100, 0xAB);
    try {
        ReplaceStubIcon(package, PictureIcon());
        ADD_FAILURE() << "rebuilt a package";
    } catch (const ResourceLayoutError &e) {
        EXPECT_STREQ(e.what(), "the .rsrc and .reloc sections do not end the file, one after the other");
    }
    EXPECT_EQ(package.size(), image_.size() + 100) << "nothing changed";
    std::vector<uint8_t> image = image_;
    try {
        ReplaceStubIcon(image, {});
        ADD_FAILURE() << "an icon of no images";
    } catch (const IconError &e) {
        EXPECT_STREQ(e.what(), "an icon without images");
    }
}

}  // namespace
