#include "tools/library/resource_section.h"

#include "package/bytes.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace trnx::lib {

namespace {

// PE32 header fields, as offsets from the PE signature, the optional header
// or a section header.
constexpr size_t kPeSignatureAt = 0x3C;
constexpr size_t kSectionCountAt = 6, kOptionalSizeAt = 20, kOptionalAt = 24;
constexpr size_t kInitializedDataAt = 8, kSectionAlignmentAt = 32, kFileAlignmentAt = 36, kImageSizeAt = 56,
                 kDirectoryCountAt = 92, kDirectoriesAt = 96;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kVirtualSizeAt = 8, kVirtualAddressAt = 12, kRawSizeAt = 16, kRawOffsetAt = 20;
constexpr unsigned kResourceDirectory = 2, kCertificateDirectory = 4, kRelocationDirectory = 5;
// A resource directory: 16 bytes of header (the named and numbered entry
// counts at 12 and 14), then 8-byte entries.  A data entry: address, size,
// code page, reserved.
constexpr size_t kDirectoryHeader = 16, kDirectoryEntry = 8, kDataEntry = 16;
constexpr uint32_t kSubdirectory = 0x80000000u, kNamed = 0x80000000u;
// Each resource's bytes start on an 8-byte boundary, as the resource
// compiler lays them out (no reader needs more than 4).
constexpr size_t kDataAlignment = 8;

size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

struct Bytes {
    const std::vector<uint8_t> &image;
    void Need(size_t offset, size_t length) const {
        if (offset > image.size() || length > image.size() - offset) throw ImageError("image truncated or corrupt");
    }
    uint16_t U16(size_t offset) const {
        Need(offset, 2);
        return LoadLe16(&image[offset]);
    }
    uint32_t U32(size_t offset) const {
        Need(offset, 4);
        return LoadLe32(&image[offset]);
    }
};

// Where the headers this code changes lie.
struct Headers {
    size_t optional = 0, sectionTable = 0;
    unsigned sectionCount = 0;
    size_t Section(unsigned i) const { return sectionTable + i * kSectionHeaderSize; }
    size_t Directory(unsigned i) const { return optional + kDirectoriesAt + i * 8; }
};

Headers ReadHeaders(const Bytes &b) {
    if (b.U16(0) != 0x5A4D) throw ImageError("not an executable image");
    uint32_t pe = b.U32(kPeSignatureAt);
    if (b.U32(pe) != 0x00004550) throw ImageError("not a PE image");
    Headers h;
    h.optional = (size_t)pe + kOptionalAt;
    if (b.U16(h.optional) != 0x10B) throw ImageError("not a PE32 image");
    h.sectionCount = b.U16(pe + kSectionCountAt);
    h.sectionTable = h.optional + b.U16(pe + kOptionalSizeAt);
    if (b.U32(h.optional + kDirectoryCountAt) <= kRelocationDirectory)
        throw ResourceLayoutError("the image has no relocation directory");
    b.Need(h.Section(0), h.sectionCount * kSectionHeaderSize);
    return h;
}

// Refuses an image with resources named by text (at the type or the name
// level): the list of numbered resources would lose them.
void RefuseNamedResources(const Bytes &b, const Headers &h) {
    uint32_t resourceRva = b.U32(h.Directory(kResourceDirectory));
    if (resourceRva == 0) return;
    for (unsigned i = 0; i < h.sectionCount; ++i) {
        size_t s = h.Section(i);
        uint32_t rva = b.U32(s + kVirtualAddressAt), rawSize = b.U32(s + kRawSizeAt);
        if (resourceRva < rva || resourceRva - rva >= rawSize) continue;
        size_t root = (size_t)b.U32(s + kRawOffsetAt) + (resourceRva - rva);
        unsigned named = b.U16(root + 12);
        unsigned total = named + b.U16(root + 14);
        for (unsigned e = 0; e < total && !named; ++e) {
            uint32_t target = b.U32(root + kDirectoryHeader + e * kDirectoryEntry + 4);
            if (target & kSubdirectory) named += b.U16(root + (target & ~kSubdirectory) + 12);
        }
        if (named) throw ResourceLayoutError("the image has resources named by text, which are not kept");
        return;
    }
    throw ImageError("the resource directory lies outside the image's sections");
}

}  // namespace

std::vector<ResourceData> ReadResourceData(const std::vector<uint8_t> &image) {
    Bytes b{image};
    Headers h = ReadHeaders(b);
    RefuseNamedResources(b, h);
    std::vector<ResourceData> out;
    for (const PeResource &r : ReadPeResources(image)) {
        ResourceData d;
        d.type = r.type;
        d.name = r.name;
        d.language = r.language;
        d.bytes.assign(image.begin() + (ptrdiff_t)r.fileOffset, image.begin() + (ptrdiff_t)(r.fileOffset + r.size));
        out.push_back(std::move(d));
    }
    return out;
}

namespace {

// The section bytes for `resources`, placed at `sectionRva`.
std::vector<uint8_t> LayOutResources(const std::vector<ResourceData> &resources, uint32_t sectionRva) {
    // type -> name -> language -> the resource's index, sorted by number.
    std::map<uint32_t, std::map<uint32_t, std::map<uint32_t, size_t>>> tree;
    for (size_t i = 0; i < resources.size(); ++i) {
        const ResourceData &r = resources[i];
        if ((r.type & kNamed) || (r.name & kNamed) || (r.language & kNamed))
            throw ResourceLayoutError("a resource number out of range");
        if (!tree[r.type][r.name].emplace(r.language, i).second)
            throw ResourceLayoutError("two resources of type " + std::to_string(r.type) + ", id " +
                                      std::to_string(r.name) + ", language " + std::to_string(r.language));
    }
    // Sizes: the root, one directory per type, one per name; then the data
    // entries; then the data.
    size_t directories = kDirectoryHeader + tree.size() * kDirectoryEntry;
    for (const auto &[type, names] : tree) {
        directories += kDirectoryHeader + names.size() * kDirectoryEntry;
        for (const auto &[name, languages] : names) directories += kDirectoryHeader + languages.size() * kDirectoryEntry;
    }
    const size_t dataEntries = directories;
    size_t dataStart = AlignUp(dataEntries + resources.size() * kDataEntry, kDataAlignment);
    std::vector<uint8_t> out(dataStart);

    auto writeDirectory = [&](size_t at, size_t count) {
        StoreLe16(&out[at + 14], (uint16_t)count);  // numbered entries; the rest of the header stays 0
    };
    auto writeEntry = [&](size_t directory, size_t index, uint32_t id, uint32_t target) {
        size_t at = directory + kDirectoryHeader + index * kDirectoryEntry;
        StoreLe32(&out[at], id);
        StoreLe32(&out[at + 4], target);
    };
    // Breadth first: the root, the type directories, the name directories.
    size_t next = kDirectoryHeader + tree.size() * kDirectoryEntry;
    size_t nextData = dataEntries;
    writeDirectory(0, tree.size());
    size_t typeIndex = 0;
    std::vector<std::pair<size_t, const std::map<uint32_t, std::map<uint32_t, size_t>> *>> typeDirs;
    for (const auto &[type, names] : tree) {
        writeEntry(0, typeIndex++, type, kSubdirectory | (uint32_t)next);
        typeDirs.push_back({next, &names});
        next += kDirectoryHeader + names.size() * kDirectoryEntry;
    }
    std::vector<std::pair<size_t, const std::map<uint32_t, size_t> *>> nameDirs;
    for (const auto &[at, names] : typeDirs) {
        writeDirectory(at, names->size());
        size_t nameIndex = 0;
        for (const auto &[name, languages] : *names) {
            writeEntry(at, nameIndex++, name, kSubdirectory | (uint32_t)next);
            nameDirs.push_back({next, &languages});
            next += kDirectoryHeader + languages.size() * kDirectoryEntry;
        }
    }
    for (const auto &[at, languages] : nameDirs) {
        writeDirectory(at, languages->size());
        size_t languageIndex = 0;
        for (const auto &[language, index] : *languages) {
            writeEntry(at, languageIndex++, language, (uint32_t)nextData);
            const ResourceData &r = resources[index];
            size_t dataAt = AlignUp(out.size(), kDataAlignment);
            out.resize(dataAt);
            out.insert(out.end(), r.bytes.begin(), r.bytes.end());
            StoreLe32(&out[nextData], sectionRva + (uint32_t)dataAt);
            StoreLe32(&out[nextData + 4], (uint32_t)r.bytes.size());
            StoreLe32(&out[nextData + 8], r.codePage);
            nextData += kDataEntry;
        }
    }
    return out;
}

}  // namespace

void RewriteResourceSection(std::vector<uint8_t> &image, const std::vector<ResourceData> &resources) {
    Bytes b{image};
    Headers h = ReadHeaders(b);
    if (h.sectionCount < 2) throw ResourceLayoutError("the image has fewer than two sections");
    const size_t rsrc = h.Section(h.sectionCount - 2), reloc = h.Section(h.sectionCount - 1);
    if (std::memcmp(&image[rsrc], ".rsrc\0\0\0", 8) != 0 || std::memcmp(&image[reloc], ".reloc\0\0", 8) != 0)
        throw ResourceLayoutError("the image's last two sections are not .rsrc and .reloc");
    if (b.U32(h.Directory(kCertificateDirectory)) != 0)
        throw ResourceLayoutError("the image is signed; its signature would no longer hold");
    const uint32_t rsrcRva = b.U32(rsrc + kVirtualAddressAt), rsrcRawOffset = b.U32(rsrc + kRawOffsetAt),
                   rsrcRawSize = b.U32(rsrc + kRawSizeAt);
    const uint32_t relocRawOffset = b.U32(reloc + kRawOffsetAt), relocRawSize = b.U32(reloc + kRawSizeAt),
                   relocVirtualSize = b.U32(reloc + kVirtualSizeAt), relocRva = b.U32(reloc + kVirtualAddressAt);
    const uint32_t sectionAlignment = b.U32(h.optional + kSectionAlignmentAt),
                   fileAlignment = b.U32(h.optional + kFileAlignmentAt);
    if (b.U32(h.Directory(kResourceDirectory)) != rsrcRva)
        throw ResourceLayoutError("the resource directory does not begin the .rsrc section");
    if (b.U32(h.Directory(kRelocationDirectory)) != relocRva)
        throw ResourceLayoutError("the relocation directory does not begin the .reloc section");
    if ((uint64_t)rsrcRawOffset + rsrcRawSize != relocRawOffset ||
        (uint64_t)relocRawOffset + relocRawSize != image.size())
        throw ResourceLayoutError("the .rsrc and .reloc sections do not end the file, one after the other");
    if (sectionAlignment == 0 || fileAlignment == 0 || (sectionAlignment & (sectionAlignment - 1)) ||
        (fileAlignment & (fileAlignment - 1)))
        throw ResourceLayoutError("the image's alignments are not powers of two");
    const uint32_t relocDirectorySize = b.U32(h.Directory(kRelocationDirectory) + 4);
    if (relocDirectorySize > relocRawSize) throw ResourceLayoutError("the relocations overrun their section");

    RefuseNamedResources(b, h);

    std::vector<uint8_t> section = LayOutResources(resources, rsrcRva);
    const size_t newRsrcRawSize = AlignUp(section.size(), fileAlignment);
    const uint32_t newRelocRva = (uint32_t)AlignUp((size_t)rsrcRva + section.size(), sectionAlignment);
    const size_t newRelocRawOffset = (size_t)rsrcRawOffset + newRsrcRawSize;
    std::vector<uint8_t> relocations(image.begin() + relocRawOffset, image.end());

    image.resize(rsrcRawOffset);
    image.insert(image.end(), section.begin(), section.end());
    image.resize(newRelocRawOffset, 0);
    image.insert(image.end(), relocations.begin(), relocations.end());

    StoreLe32(&image[rsrc + kVirtualSizeAt], (uint32_t)section.size());
    StoreLe32(&image[rsrc + kRawSizeAt], (uint32_t)newRsrcRawSize);
    StoreLe32(&image[reloc + kVirtualAddressAt], newRelocRva);
    StoreLe32(&image[reloc + kRawOffsetAt], (uint32_t)newRelocRawOffset);
    StoreLe32(&image[h.Directory(kResourceDirectory) + 4], (uint32_t)section.size());
    StoreLe32(&image[h.Directory(kRelocationDirectory)], newRelocRva);
    StoreLe32(&image[h.optional + kImageSizeAt],
              (uint32_t)AlignUp((size_t)newRelocRva + std::max(relocVirtualSize, relocRawSize), sectionAlignment));
    // Both sections hold initialised data; only .rsrc changed its size.
    uint32_t initialized = b.U32(h.optional + kInitializedDataAt);
    StoreLe32(&image[h.optional + kInitializedDataAt], initialized - rsrcRawSize + (uint32_t)newRsrcRawSize);
}

}  // namespace trnx::lib
