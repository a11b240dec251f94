/*
 * Builds a package: a stub image, then a header, then DEFLATE-compressed items, each framed either
 * by a trailing CRC-32 or by a ZIP local file header. EncodeItem combines DeflateRaw,
 * PackageCrc32, ItemPrefix and ItemSuffix, and FramedItemSize gives the same lengths without
 * encoding, so a streaming writer can size items in advance. BuildPackageHead encodes the splash,
 * script and engine items, fills the header's size table and the optional layout, and BuildPackage
 * appends the extra items after that head. ReproducibleZipDateTime takes ZIP timestamps from
 * SOURCE_DATE_EPOCH, not the clock.
 */
#include "tools/library/package_writer.h"

#include "tools/library/bitmap.h"
#include "package/bytes.h"
#include "package/format.h"
#include "tools/library/item_name_encoding.h"
#include "tools/library/stub_image.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>

namespace trnx::lib {

uint32_t PackageCrc32(const std::vector<uint8_t> &data) { return libdeflate_crc32(0, data.data(), data.size()); }

uint32_t PackageCrc32Update(uint32_t crc, const uint8_t *bytes, size_t count) {
    return libdeflate_crc32(crc, bytes, count);
}

std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t> &data, int level) {
    // The accepted range is libdeflate's own range of levels, so an out-of-range level is refused
    // here rather than passed to the allocator.
    if (level < 1 || level > 12) throw PackageError("compression level must be 1 to 12");
    libdeflate_compressor *c = libdeflate_alloc_compressor(level);
    if (!c) throw PackageError("out of memory");
    // The buffer is sized to libdeflate's worst-case bound, so a result of 0 means failure, never
    // a short buffer.
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, data.size()));
    size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size());
    // The compressor is freed before the result is checked, so the throw on failure leaks nothing.
    libdeflate_free_compressor(c);
    if (n == 0) throw PackageError("compression failed");
    out.resize(n);
    return out;
}

std::vector<uint8_t> EncodeItem(const std::vector<uint8_t> &data, Framing framing, int level,
                                const std::string &zipName, uint32_t zipDateTime) {
    // An empty input gets no stream and no framing, which matches FramedItemSize returning 0 for a
    // zero-length stream.
    if (data.empty()) return {};
    std::vector<uint8_t> stream = DeflateRaw(data, level);
    // The CRC covers the uncompressed bytes, which is what both the ZIP header and the trailer
    // record.
    uint32_t crc = PackageCrc32(data);
    std::vector<uint8_t> item = ItemPrefix(framing, zipName, zipDateTime, crc, stream.size(), data.size());
    item.insert(item.end(), stream.begin(), stream.end());
    std::vector<uint8_t> suffix = ItemSuffix(framing, crc);
    item.insert(item.end(), suffix.begin(), suffix.end());
    return item;
}

std::vector<uint8_t> ItemPrefix(Framing framing, const std::string &zipName, uint32_t zipDateTime, uint32_t crc,
                                uint64_t streamSize, uint64_t size) {
    if (framing == Framing::Trailer) return {};
    // The name length goes into a 16-bit header field, so a longer name could not be recorded.
    if (zipName.size() > 0xFFFF) throw PackageError("item name too long");
    // ZIP local file header: the given time and date, no extra field, and
    // no flag but the UTF-8 one (general-purpose bit 11) for a name beyond
    // ASCII that is UTF-8, so that readers do not take it for code page
    // 1252, the encoding of names without the flag.
    bool ascii = std::all_of(zipName.begin(), zipName.end(), [](char c) { return (unsigned char)c < 0x80; });
    std::vector<uint8_t> header(ZIP_LOCAL_HEADER_SIZE + zipName.size());
    StoreLe32(&header[ZIP_SIGNATURE_AT], ZIP_LOCAL_SIGNATURE);
    StoreLe16(&header[ZIP_VERSION_AT], ZIP_VERSION_DEFLATE);
    StoreLe16(&header[ZIP_FLAGS_AT], !ascii && IsWellFormedUtf8(zipName) ? ZIP_FLAG_UTF8_NAME : 0);
    StoreLe16(&header[ZIP_METHOD_AT], ZIP_METHOD_DEFLATE);
    // zipDateTime carries the time in its low half and the date in its high half; each half goes
    // to its own 16-bit field.
    StoreLe16(&header[ZIP_TIME_AT], (uint16_t)zipDateTime);
    StoreLe16(&header[ZIP_DATE_AT], (uint16_t)(zipDateTime >> 16));
    StoreLe32(&header[ZIP_CRC_AT], crc);
    StoreLe32(&header[ZIP_PACKED_SIZE_AT], (uint32_t)streamSize);
    StoreLe32(&header[ZIP_SIZE_AT], (uint32_t)size);
    StoreLe16(&header[ZIP_NAME_LENGTH_AT], (uint16_t)zipName.size());
    std::copy(zipName.begin(), zipName.end(), header.begin() + ZIP_LOCAL_HEADER_SIZE);
    return header;
}

std::vector<uint8_t> ItemSuffix(Framing framing, uint32_t crc) {
    // Only trailer framing has a suffix: the CRC in its first four bytes, with any further bytes
    // left zero.
    if (framing == Framing::Zip) return {};
    std::vector<uint8_t> trailer(ITEM_TRAILER_SIZE);
    StoreLe32(&trailer[0], crc);
    return trailer;
}

uint64_t FramedItemSize(Framing framing, const std::string &zipName, uint64_t streamSize) {
    if (streamSize == 0) return 0;
    // This must equal what EncodeItem produces. A 100-byte stream gives 100 + ITEM_TRAILER_SIZE in
    // trailer framing, or 100 + ZIP_LOCAL_HEADER_SIZE + the name's length in ZIP framing.
    return streamSize + (framing == Framing::Trailer ? ITEM_TRAILER_SIZE : ZIP_LOCAL_HEADER_SIZE + zipName.size());
}

uint32_t ReproducibleZipDateTime() {
    constexpr uint32_t kFirstDosDay = (0u << 9 | 1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!epoch || !*epoch) return kFirstDosDay;
    char *end = nullptr;
    long long seconds = std::strtoll(epoch, &end, 10);
    // A nonzero *end means characters remained after the digits, so "12x" falls back just as an
    // empty or negative value does.
    if (*end || seconds < 315532800LL) return kFirstDosDay;  // before 1980 or not a number
    // Days since 1970 to a civil date (proleptic Gregorian, UTC).
    long long days = seconds / 86400, rest = seconds % 86400;
    // Shifting the day count to start in March puts the leap day at the end of each year. Each
    // 400-year era holds 146097 days. For example, 315532800 seconds gives 3652 days, then era 4,
    // day-of-era 138732, year-of-era 379, day-of-year 306 and mp 10, which yields day 1, month 1
    // and year 1980.
    long long z = days + 719468, era = z / 146097, doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    long long day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
    long long year = yoe + era * 400 + (month <= 2);
    // The year is stored as an offset from 1980 in the top 7 bits of the date, so 2107 is the last
    // year that fits.
    if (year > 2107) return kFirstDosDay;  // beyond what the format can say
    uint32_t date = (uint32_t)((year - 1980) << 9 | month << 5 | day);
    // Seconds are stored halved. For example, 12:34:56 (rest 45296) becomes 12<<11 | 34<<5 | 28.
    uint32_t time = (uint32_t)((rest / 3600) << 11 | (rest / 60 % 60) << 5 | (rest % 60) / 2);
    return date << 16 | time;
}

std::vector<uint8_t> BuildPackageHead(const std::vector<uint8_t> &stubImage, const PackageContents &contents,
                                      const std::vector<uint64_t> &extraItemSizes, PackageLayout *layout) {
    size_t word;
    try {
        word = FindPayloadOffsetWord(stubImage);
    } catch (const ImageError &e) {
        throw PackageError(std::string("not a stub image: ") + e.what());
    }
    // The payload has to start right where the image ends, so the word must already hold the
    // image's length.
    if (LoadLe32(&stubImage[word]) != stubImage.size())
        throw PackageError("the stub image's payload offset (" + std::to_string(LoadLe32(&stubImage[word])) +
                           ") is not its length (" + std::to_string(stubImage.size()) + ")");

    // The three strings each end in a NUL, and their total length is stored in one header byte.
    std::string strings = contents.faceName + '\0' + contents.title + '\0' + contents.text + '\0';
    if (strings.size() > HEADER_STRINGS_MAX) throw PackageError("face name, title and text exceed 255 bytes together");

    const bool zip = contents.framing == Framing::Zip;
    std::vector<std::vector<uint8_t>> items;
    const uint32_t date = contents.zipDateTime;
    // The push order sets the item numbers: splash is item 1, script item 2 and engine item 3,
    // which the size entries below rely on.
    items.push_back(EncodeItem(DibOfBitmapFile(contents.splash), contents.framing, contents.level, "splash.bmp", date));
    items.push_back(EncodeItem(contents.script, contents.framing, contents.level, "script", date));
    items.push_back(EncodeItem(contents.engine, contents.framing, contents.level, "engine.dll", date));

    // items[] counts from 0: item n of the package is items[n - 1].
    std::array<int32_t, HEADER_SIZES> sizes = contents.sizes;
    // The engine's entries, unless the caller fills them, carry the sizes of
    // the engine's items, which only the engine reads.
    for (size_t i = 0; i < extraItemSizes.size() && i < ENGINE_SIZE_ENTRIES; ++i)
        if (sizes[SIZE_FIRST_ENGINE_ENTRY + i] == 0) sizes[SIZE_FIRST_ENGINE_ENTRY + i] = (int32_t)extraItemSizes[i];
    // Decoded sizes are the uncompressed lengths, and item sizes are the framed lengths. The
    // splash's decoded size is the DIB's length, not the bitmap file's.
    sizes[SIZE_SCRIPT_DECODED] = (int32_t)contents.script.size();
    sizes[SIZE_SCRIPT_ITEM] = (int32_t)items[1].size();
    sizes[SIZE_ENGINE_ITEM] = (int32_t)items[2].size();
    sizes[SIZE_SPLASH_ITEM] = (int32_t)items[0].size();
    sizes[SIZE_SPLASH_DECODED] = (int32_t)DibOfBitmapFile(contents.splash).size();
    std::array<uint8_t, HEADER_FLAG_BYTES> flags = contents.headerFlags;
    // Only the ZIP-framing bit of the caller's second flag byte is overridden; every other bit
    // passes through.
    flags[1] = (uint8_t)((flags[1] & ~HF1_ZIP_FRAMING) | (zip ? HF1_ZIP_FRAMING : 0));

    std::vector<uint8_t> header(PACKAGE_HEADER_FIXED_SIZE + strings.size());
    header[HEADER_RESERVED_AT] = 0;
    std::copy(flags.begin(), flags.end(), header.begin() + HEADER_FLAGS_AT);
    for (int i = 0; i < HEADER_COLORS; ++i)
        StoreLe16(&header[HEADER_COLORS_AT + 2 * i], (uint16_t)contents.colors[i]);
    std::copy(contents.headerExtra.begin(), contents.headerExtra.end(), header.begin() + HEADER_EXTRA_AT);
    header[HEADER_CHARSET_AT] = contents.charSet;
    header[HEADER_POINT_SIZE_AT] = contents.pointSize;
    header[HEADER_STRINGS_LENGTH_AT] = (uint8_t)strings.size();
    std::copy(strings.begin(), strings.end(), header.begin() + PACKAGE_HEADER_FIXED_SIZE);

    // The total counts the extra items' sizes even though this head does not contain them, so the
    // header describes the whole package.
    uint64_t total = stubImage.size() + header.size();
    for (const auto &item : items) total += item.size();
    for (uint64_t size : extraItemSizes) total += size;
    // Sizes are stored as int32 entries, so a package over 0x7FFFFFFF bytes could not be
    // described.
    if (total > 0x7FFFFFFF) throw PackageError("package larger than 2 GB");
    // Without checkArchiveSize, the caller's own value for this entry is kept unchanged.
    sizes[SIZE_ARCHIVE_EXPECTED] = contents.checkArchiveSize ? (int32_t)total : contents.sizes[SIZE_ARCHIVE_EXPECTED];
    for (int i = 0; i < HEADER_SIZES; ++i) StoreLe32(&header[HEADER_SIZES_AT + 4 * i], (uint32_t)sizes[i]);

    std::vector<uint8_t> out = stubImage;
    out.insert(out.end(), header.begin(), header.end());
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
    if (layout) {
        // The extra items' offsets are computed from their sizes alone, placed back to back right
        // after the head.
        size_t offset = out.size();
        for (uint64_t size : extraItemSizes) {
            layout->itemOffsets.push_back(offset);
            layout->itemSizes.push_back((size_t)size);
            offset += (size_t)size;
        }
    }
    return out;
}

std::vector<uint8_t> BuildPackage(const std::vector<uint8_t> &stubImage, const PackageContents &contents,
                                  PackageLayout *layout) {
    std::vector<std::vector<uint8_t>> encoded;
    // The extra items are named from item4 on, continuing after the three fixed items.
    if (!contents.extraItemsEncoded)
        for (size_t i = 0; i < contents.extraItems.size(); ++i)
            encoded.push_back(EncodeItem(contents.extraItems[i], contents.framing, contents.level,
                                         "item" + std::to_string(i + 4), contents.zipDateTime));
    // The reference points at the caller's vector or the local one, so already-encoded items are
    // used without copying.
    const std::vector<std::vector<uint8_t>> &extra = contents.extraItemsEncoded ? contents.extraItems : encoded;
    std::vector<uint64_t> extraSizes;
    uint64_t extraTotal = 0;
    for (const auto &item : extra) {
        extraSizes.push_back(item.size());
        extraTotal += item.size();
    }
    std::vector<uint8_t> out = BuildPackageHead(stubImage, contents, extraSizes, layout);
    // The reserve lets the extra items be appended with at most one further reallocation.
    out.reserve(out.size() + (size_t)extraTotal);
    for (const auto &item : extra) out.insert(out.end(), item.begin(), item.end());
    return out;
}

}  // namespace trnx::lib
