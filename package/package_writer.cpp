/*
 * Builds a package: the stub image, then the header that ReadPackageHeader parses, then the
 * encoded items in a fixed order. EncodeItem deflates each item with libdeflate and frames it
 * either as a raw stream followed by a CRC trailer, or behind a ZIP local file header.
 * BuildPackage checks that the stub's payload offset word equals the image length, fills the size
 * table from the encoded items, and writes that table only after the total length is known. An
 * optional PackageLayout receives where each part landed.
 */
#include "package/package_writer.h"

#include "package/stub_image.h"

#include <libdeflate.h>

namespace trnx {

// Standard CRC-32 of the uncompressed bytes, starting from 0.
uint32_t PackageCrc32(const std::vector<uint8_t> &data) { return libdeflate_crc32(0, data.data(), data.size()); }

// Raw deflate, with no zlib or gzip wrapper. The buffer is sized by the compress bound, so a
// result of 0 means a real failure rather than lack of room.
std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t> &data, int level) {
    if (level < 1 || level > 12) throw PackageError("compression level must be 1 to 12");
    libdeflate_compressor *c = libdeflate_alloc_compressor(level);
    if (!c) throw PackageError("out of memory");
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, data.size()));
    size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    if (n == 0) throw PackageError("compression failed");
    out.resize(n);
    return out;
}

std::vector<uint8_t> EncodeItem(const std::vector<uint8_t> &data, Framing framing, int level,
                                const std::string &zipName) {
    // An empty item is encoded as zero bytes, with no stream or CRC, so its size entry becomes 0.
    if (data.empty()) return {};
    std::vector<uint8_t> stream = DeflateRaw(data, level);
    uint32_t crc = PackageCrc32(data);
    std::vector<uint8_t> item;
    // For a 100-byte stream the item is 104 bytes, and the CRC of the uncompressed data is stored
    // little-endian at offset 100.
    if (framing == Framing::Trailer) {
        item = stream;
        item.resize(stream.size() + 4);
        StoreLe32(&item[stream.size()], crc);
        return item;
    }
    // The name length goes into a 16-bit header field at offset 26.
    if (zipName.size() > 0xFFFF) throw PackageError("item name too long");
    // ZIP local file header: signature, version 2.0, no flags, method 8
    // (deflate), time and date 0, CRC, sizes, name and extra lengths.
    item.resize(30 + zipName.size());
    StoreLe32(&item[0], 0x04034b50);
    StoreLe16(&item[4], 20);
    StoreLe16(&item[8], 8);
    StoreLe32(&item[14], crc);
    StoreLe32(&item[18], (uint32_t)stream.size());
    StoreLe32(&item[22], (uint32_t)data.size());
    StoreLe16(&item[26], (uint16_t)zipName.size());
    std::copy(zipName.begin(), zipName.end(), item.begin() + 30);
    item.insert(item.end(), stream.begin(), stream.end());
    return item;
}

// The 14-byte file header is removed only when at least a 40-byte info header follows it. Any
// other input, including one too short, passes through unchanged.
std::vector<uint8_t> SplashDib(const std::vector<uint8_t> &bitmap) {
    // A bitmap file starts with "BM" and a 14-byte file header; the package
    // holds the packed bitmap that follows it.
    if (bitmap.size() >= 14 + 40 && bitmap[0] == 'B' && bitmap[1] == 'M')
        return std::vector<uint8_t>(bitmap.begin() + 14, bitmap.end());
    return bitmap;
}

std::vector<uint8_t> BuildPackage(const std::vector<uint8_t> &stubImage, const PackageContents &contents,
                                  PackageLayout *layout) {
    size_t word;
    try {
        word = FindPayloadOffsetWord(stubImage);
    } catch (const ImageError &e) {
        throw PackageError(std::string("not a stub image: ") + e.what());
    }
    // The payload is appended directly after the image, so the stub finds its header only if this
    // word equals the image length.
    if (LoadLe32(&stubImage[word]) != stubImage.size())
        throw PackageError("the stub image's payload offset (" + std::to_string(LoadLe32(&stubImage[word])) +
                           ") is not its length (" + std::to_string(stubImage.size()) + ")");

    // Each of the three strings is NUL-ended, so "Arial", "Setup" and "Hello" take 18 bytes. The
    // total must fit the one-byte cbStrings.
    std::string strings = contents.faceName + '\0' + contents.title + '\0' + contents.text + '\0';
    if (strings.size() > 255) throw PackageError("face name, title and text exceed 255 bytes together");

    const bool zip = contents.framing == Framing::Zip;
    std::vector<std::vector<uint8_t>> items;
    // Order matters: items 0 to 2 feed size entries 14, 1 and 2, and extras follow under the names
    // item4, item5 and so on.
    items.push_back(EncodeItem(SplashDib(contents.splash), contents.framing, contents.level, "splash.bmp"));
    items.push_back(EncodeItem(contents.script, contents.framing, contents.level, "script"));
    items.push_back(EncodeItem(contents.engine, contents.framing, contents.level, "engine.dll"));
    for (size_t i = 0; i < contents.extraItems.size(); ++i)
        items.push_back(EncodeItem(contents.extraItems[i], contents.framing, contents.level, "item" + std::to_string(i + 4)));

    std::array<int32_t, 16> sizes = contents.sizes;
    // Entries 3 to 12 belong to the engine; unless the caller fills them,
    // they carry the sizes of items 4 to 13, which only the engine reads.
    for (size_t i = 0; i < contents.extraItems.size() && i < 10; ++i)
        if (sizes[3 + i] == 0) sizes[3 + i] = (int32_t)items[3 + i].size();
    // Entries 0 and 15 hold decoded sizes; 1, 2 and 14 hold encoded item sizes, matching the SIZE_
    // indexes the stub reads.
    sizes[0] = (int32_t)contents.script.size();
    sizes[1] = (int32_t)items[1].size();
    sizes[2] = (int32_t)items[2].size();
    sizes[14] = (int32_t)items[0].size();
    sizes[15] = (int32_t)SplashDib(contents.splash).size();
    std::array<uint8_t, 4> flags = contents.headerFlags;
    // Bit 0 of byte 1 is HF1_ZIP_FRAMING. It is forced to match the framing actually used,
    // whatever the caller passed.
    flags[1] = (uint8_t)((flags[1] & ~1) | (zip ? 1 : 0));

    // The 92 fixed bytes follow the offset table in package_header.h; byte 0 is the reserved zero.
    std::vector<uint8_t> header(92 + strings.size());
    header[0] = 0;
    std::copy(flags.begin(), flags.end(), header.begin() + 1);
    for (int i = 0; i < 6; ++i) StoreLe16(&header[5 + 2 * i], (uint16_t)contents.colors[i]);
    std::copy(contents.headerExtra.begin(), contents.headerExtra.end(), header.begin() + 17);
    header[89] = contents.charSet;
    header[90] = contents.pointSize;
    header[91] = (uint8_t)strings.size();
    std::copy(strings.begin(), strings.end(), header.begin() + 92);

    // The header size is already fixed, so the total can be computed before the size table is
    // filled. The 0x7FFFFFFF limit matches the reader's 32-bit range.
    size_t total = stubImage.size() + header.size();
    for (const auto &item : items) total += item.size();
    if (total > 0x7FFFFFFF) throw PackageError("package larger than 2 GB");
    // Entry 13 is the expected archive length. It is the package's own total only when
    // checkArchiveSize is set; otherwise the caller's value is used.
    sizes[13] = contents.checkArchiveSize ? (int32_t)total : contents.sizes[13];
    for (int i = 0; i < 16; ++i) StoreLe32(&header[25 + 4 * i], (uint32_t)sizes[i]);

    std::vector<uint8_t> out = stubImage;
    out.reserve(total);
    out.insert(out.end(), header.begin(), header.end());
    // Offsets are absolute within `out`: the header starts at payloadOffset, and each item's
    // offset is taken before it is appended.
    if (layout) {
        layout->payloadOffset = stubImage.size();
        layout->headerSize = header.size();
        layout->itemOffsets.clear();
        layout->itemSizes.clear();
    }
    for (const auto &item : items) {
        if (layout) {
            layout->itemOffsets.push_back(out.size());
            layout->itemSizes.push_back(item.size());
        }
        out.insert(out.end(), item.begin(), item.end());
    }
    return out;
}

}  // namespace trnx
