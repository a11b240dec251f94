/*
 * Reads an .ico file into IconImage records and rebuilds the stub image's icon group from such
 * records. ReadIcoFile parses the directory, checks each entry's extent against the file and
 * against the earlier images, copies the bytes, and passes each image to CheckImage. CheckImage
 * validates a PNG's IHDR size or a bitmap's header and fills planes and bit count left 0.
 * ReplaceStubIcon uses ReadIconGroup to learn which icon ids group 108 names and drops them with
 * the group. It then gives the new images ids free among the remaining icons and hands the whole
 * resource list to RewriteResourceSection.
 */
#include "tools/library/icon.h"

#include "package/bytes.h"
#include "tools/library/resource_section.h"
#include "tools/library/stub_image.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace trnx::lib {

namespace {

// The .ico file: a 6-byte directory header (reserved 0, type 1, count),
// then 16-byte entries (width, height, colours, reserved, planes, bit
// count, byte count, file offset).
constexpr size_t kIcoHeader = 6, kIcoEntry = 16;
// Checked in the .ico header and written into the rebuilt group's header.
constexpr uint16_t kIcoTypeIcon = 1;
// An icon group resource: the same 6-byte header, then 14-byte entries
// whose last field is the icon image's resource id instead of an offset.
constexpr size_t kGroupEntry = 14;
// A bitmap's header (BITMAPINFOHEADER): size, width, height, planes, bit
// count, compression, ...; 40 bytes.
constexpr size_t kBitmapHeader = 40;
// The only compression value accepted: uncompressed pixels.
constexpr uint32_t kBitmapRgb = 0;
// An image starting with these bytes is checked as a PNG, and any other as a bitmap.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// A PNG's first chunk is IHDR: length at 8, type at 12, width at 16,
// height at 20.
constexpr size_t kPngHeaderBytes = 24;

// PNG stores its numbers big-endian.
uint32_t LoadBe32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Counts images from 1 and shows a 0 side as 256, for error messages.
std::string ImageName(size_t index, const IconImage &image) {
    return "image " + std::to_string(index + 1) + " (" + std::to_string(image.Width()) + " x " +
           std::to_string(image.Height()) + ")";
}

// Bytes of one row of a bitmap of `width` pixels at `bits` per pixel:
// rows are padded to 4 bytes.
uint64_t RowBytes(uint64_t width, uint64_t bits) { return (width * bits + 31) / 32 * 4; }

// Checks one image's own header against its entry; fills the entry's
// planes and bit count from the image when the entry leaves them 0.
void CheckImage(size_t index, IconImage &image) {
    const std::vector<uint8_t> &b = image.bytes;
    const std::string name = ImageName(index, image);
    if (b.size() >= sizeof kPngSignature && std::memcmp(b.data(), kPngSignature, sizeof kPngSignature) == 0) {
        // Asks for 32 bytes, the 24 up to the height and 8 more, and IHDR as the first chunk's
        // type.
        if (b.size() < kPngHeaderBytes + 8 || std::memcmp(&b[12], "IHDR", 4) != 0)
            throw IconError(name + ": a PNG image without its header");
        uint32_t w = LoadBe32(&b[16]), h = LoadBe32(&b[20]);
        if (w != image.Width() || h != image.Height())
            throw IconError(name + ": its PNG image is " + std::to_string(w) + " x " + std::to_string(h) +
                            " pixels, not the size its entry gives");
        if (image.planes == 0) image.planes = 1;
        // A PNG entry that leaves its bit count 0 is given 32.
        if (image.bitCount == 0) image.bitCount = 32;
        return;
    }
    if (b.size() < kBitmapHeader)
        throw IconError(name + ": " + std::to_string(b.size()) + " bytes, too few for a bitmap header (40)");
    uint32_t headerSize = LoadLe32(&b[0]);
    int32_t width = (int32_t)LoadLe32(&b[4]), height = (int32_t)LoadLe32(&b[8]);
    uint16_t planes = LoadLe16(&b[12]), bits = LoadLe16(&b[14]);
    uint32_t compression = LoadLe32(&b[16]), colorsUsed = LoadLe32(&b[32]);
    if (headerSize != kBitmapHeader)
        throw IconError(name + ": a bitmap header of " + std::to_string(headerSize) + " bytes, not 40");
    // A 32 x 32 entry needs a bitmap 32 wide and 64 high, the pixel rows and then the mask rows.
    if (width != (int32_t)image.Width() || height != 2 * (int32_t)image.Height())
        throw IconError(name + ": its bitmap is " + std::to_string(width) + " x " + std::to_string(height) +
                        ", not its entry's width and twice its height (the mask's rows)");
    if (planes != 1) throw IconError(name + ": its bitmap has " + std::to_string(planes) + " planes, not 1");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        throw IconError(name + ": its bitmap has " + std::to_string(bits) + " bits per pixel (1, 4, 8, 24 or 32)");
    if (compression != kBitmapRgb) throw IconError(name + ": its bitmap is compressed");
    // A colorsUsed of 0 means a full palette at 8 bits or fewer (1 << bits entries) and none at 24
    // or 32.
    uint64_t colors = colorsUsed ? colorsUsed : bits <= 8 ? 1u << bits : 0;
    if (bits <= 8 && colors > (1u << bits))
        throw IconError(name + ": its bitmap claims " + std::to_string(colors) + " colours at " +
                        std::to_string(bits) + " bits per pixel");
    uint64_t rows = image.Height();
    // A 32 x 32 image at 4 bits with no colorsUsed needs 40 + 16 * 4 + 16 * 32 + 4 * 32 = 744
    // bytes; extra bytes beyond this are allowed.
    uint64_t need = kBitmapHeader + colors * 4 + RowBytes(image.Width(), bits) * rows + RowBytes(image.Width(), 1) * rows;
    if (need > b.size())
        throw IconError(name + ": " + std::to_string(b.size()) + " bytes, where its colours, pixels and mask need " +
                        std::to_string(need));
    if (image.planes == 0) image.planes = 1;
    if (image.bitCount == 0) image.bitCount = bits;
}

}  // namespace

std::vector<IconImage> ReadIcoFile(const std::vector<uint8_t> &file) {
    if (file.size() < kIcoHeader)
        throw IconError("truncated: " + std::to_string(file.size()) + " bytes, fewer than the 6 of an icon's header");
    if (LoadLe16(&file[0]) != 0 || LoadLe16(&file[2]) != kIcoTypeIcon)
        throw IconError("not an icon file (its header does not begin 0, 1)");
    // At most 65535 entries, so directoryEnd cannot overflow.
    const size_t count = LoadLe16(&file[4]);
    if (count == 0) throw IconError("the icon file holds no image");
    const size_t directoryEnd = kIcoHeader + count * kIcoEntry;
    if (directoryEnd > file.size())
        throw IconError("truncated: " + std::to_string(count) + " images need a directory of " +
                        std::to_string(directoryEnd) + " bytes, the file has " + std::to_string(file.size()));
    std::vector<IconImage> images;
    std::vector<std::pair<uint64_t, uint64_t>> extents;  // [offset, end) of each image
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *e = &file[kIcoHeader + i * kIcoEntry];
        IconImage image;
        image.width = e[0];
        image.height = e[1];
        image.colorCount = e[2];
        image.reserved = e[3];
        image.planes = LoadLe16(e + 4);
        image.bitCount = LoadLe16(e + 6);
        // Widened to 64 bits, so offset + size below cannot wrap.
        const uint64_t size = LoadLe32(e + 8), offset = LoadLe32(e + 12);
        const std::string name = ImageName(i, image);
        if (size == 0) throw IconError(name + ": an image of 0 bytes");
        if (offset < directoryEnd)
            throw IconError(name + ": its offset " + std::to_string(offset) + " lies inside the icon's directory (" +
                            std::to_string(directoryEnd) + " bytes)");
        if (offset + size > file.size())
            throw IconError(name + ": " + std::to_string(size) + " bytes at offset " + std::to_string(offset) +
                            " run past the end of the file (" + std::to_string(file.size()) + " bytes)");
        // Extents are half-open: an image may start where another ends, but any shared byte is
        // refused.
        for (size_t j = 0; j < extents.size(); ++j)
            if (offset < extents[j].second && extents[j].first < offset + size)
                throw IconError(name + ": its bytes overlap those of image " + std::to_string(j + 1));
        extents.push_back({offset, offset + size});
        image.bytes.assign(file.begin() + (ptrdiff_t)offset, file.begin() + (ptrdiff_t)(offset + size));
        CheckImage(i, image);
        images.push_back(std::move(image));
    }
    return images;
}

std::vector<unsigned> MissingCommonSides(const std::vector<IconImage> &images) {
    std::vector<unsigned> missing;
    // Missing sides come back in this order; an image counts only when both its sides match.
    for (unsigned side : {16u, 32u, 48u}) {
        bool found = false;
        for (const IconImage &image : images) found = found || (image.Width() == side && image.Height() == side);
        if (!found) missing.push_back(side);
    }
    return missing;
}

void ReplaceStubIcon(std::vector<uint8_t> &image, const std::vector<IconImage> &images) {
    if (images.empty()) throw IconError("an icon without images");
    std::vector<ResourceData> resources = ReadResourceData(image);
    const ResourceData *group = nullptr;
    // The last group 108 found, in whatever language, gives the language, and every group 108 is
    // dropped below.
    for (const ResourceData &r : resources)
        if (r.type == kResourceTypeGroupIcon && r.name == kStubIconGroupId) group = &r;
    if (!group) throw ImageError("the image has no icon group 108");
    const uint32_t language = group->language;
    // The stub's own images, named by the group, go; other icons stay.
    std::set<uint32_t> old;
    // ReadIconGroup defaults to group 108, so these are the icon ids that group names.
    for (const IconGroupEntry &e : ReadIconGroup(image)) old.insert(e.id);
    std::vector<ResourceData> kept;
    std::set<uint32_t> taken;
    for (ResourceData &r : resources) {
        if (r.type == kResourceTypeGroupIcon && r.name == kStubIconGroupId) continue;
        if (r.type == kResourceTypeIcon && old.count(r.name)) continue;
        // Icons the group does not name are kept, and their ids are reserved so that no new image
        // reuses them.
        if (r.type == kResourceTypeIcon) taken.insert(r.name);
        kept.push_back(std::move(r));
    }
    ResourceData newGroup;
    newGroup.type = kResourceTypeGroupIcon;
    newGroup.name = kStubIconGroupId;
    newGroup.language = language;
    // Bytes 0 and 1, the header's reserved word, stay 0 from the resize.
    newGroup.bytes.resize(kIcoHeader + images.size() * kGroupEntry);
    StoreLe16(&newGroup.bytes[2], kIcoTypeIcon);
    StoreLe16(&newGroup.bytes[4], (uint16_t)images.size());
    // Ids start at 1 and skip taken ones: with other icons holding 1 and 3, three images get 2, 4
    // and 5.
    uint32_t id = 1;
    for (size_t i = 0; i < images.size(); ++i) {
        while (taken.count(id)) ++id;
        // The group stores ids and its count in 16 bits, so a larger one is refused.
        if (id > 0xFFFF || images.size() > 0xFFFF) throw IconError("too many icon images");
        const IconImage &icon = images[i];
        uint8_t *e = &newGroup.bytes[kIcoHeader + i * kGroupEntry];
        e[0] = icon.width;
        e[1] = icon.height;
        e[2] = icon.colorCount;
        e[3] = icon.reserved;
        StoreLe16(e + 4, icon.planes);
        StoreLe16(e + 6, icon.bitCount);
        StoreLe32(e + 8, (uint32_t)icon.bytes.size());
        // A group entry carries the resource id where an .ico entry carries a file offset.
        StoreLe16(e + 12, (uint16_t)id);
        ResourceData data;
        data.type = kResourceTypeIcon;
        data.name = id;
        data.language = language;
        data.bytes = icon.bytes;
        kept.push_back(std::move(data));
        taken.insert(id);
    }
    // The group comes after its images in the list given to the rewrite.
    kept.push_back(std::move(newGroup));
    RewriteResourceSection(image, kept);
}

std::vector<IconGroupEntry> ReadIconGroup(const std::vector<uint8_t> &image, uint32_t id) {
    for (const PeResource &r : ReadPeResources(image)) {
        if (r.type != kResourceTypeGroupIcon || r.name != id) continue;
        // ReadPeResources has checked that the group lies within the file.
        const uint8_t *g = &image[r.fileOffset];
        // The header must be whole before its count at offset 4 is read.
        if (r.size < kIcoHeader) throw ImageError("icon group " + std::to_string(id) + " truncated");
        size_t count = LoadLe16(g + 4);
        if (kIcoHeader + count * kGroupEntry > r.size)
            throw ImageError("icon group " + std::to_string(id) + " has " + std::to_string(count) +
                             " entries, more than its bytes hold");
        std::vector<IconGroupEntry> entries;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t *e = g + kIcoHeader + i * kGroupEntry;
            // A side of 0 reads as 256; planes, at offset 4, are not returned.
            entries.push_back({e[0] ? e[0] : 256u, e[1] ? e[1] : 256u, LoadLe16(e + 6), LoadLe32(e + 8),
                               LoadLe16(e + 12)});
        }
        return entries;
    }
    // Reached only when no resource has the group type and `id`.
    throw ImageError("the image has no icon group " + std::to_string(id));
}

}  // namespace trnx::lib
