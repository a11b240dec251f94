// The writer's side of the package layout: items in trailer or ZIP
// framing, the package header, and the payload appended to a stub image.
#ifndef TRNX_TOOLS_LIBRARY_PACKAGE_WRITER_H
#define TRNX_TOOLS_LIBRARY_PACKAGE_WRITER_H

#include "package/format.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace trnx::lib {

class PackageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class Framing { Trailer, Zip };

// CRC-32 as the package stores it (reflected 0xEDB88320, preset and final
// inversion).
uint32_t PackageCrc32(const std::vector<uint8_t> &data);
// The CRC-32 of the bytes `crc` was the value of, followed by `count` more.
uint32_t PackageCrc32Update(uint32_t crc, const uint8_t *bytes, size_t count);

// Raw DEFLATE of `data` at `level` (1 fastest .. 12 smallest).
std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t> &data, int level);

// One item as it lies in the package.  Empty data gives an empty item
// (size 0), which decodes to nothing.  Trailer framing: the DEFLATE stream
// and its CRC-32.  ZIP framing: a local file header named `zipName` (UTF-8,
// flagged as such when it goes beyond ASCII) and dated `zipDateTime`
// (MS-DOS time in the low, date in the high 16 bits), then the stream.
std::vector<uint8_t> EncodeItem(const std::vector<uint8_t> &data, Framing framing, int level,
                                const std::string &zipName = "item", uint32_t zipDateTime = 0);

// The framing around an item's DEFLATE stream of `streamSize` bytes that
// decodes to `size` bytes of CRC-32 `crc`, for a writer that has the
// stream elsewhere: the bytes before it (ZIP: the local file header, as
// EncodeItem writes it; trailer: none) and after it (trailer: the CRC-32;
// ZIP: none).  An empty item has no stream and no framing.
std::vector<uint8_t> ItemPrefix(Framing framing, const std::string &zipName, uint32_t zipDateTime, uint32_t crc,
                                uint64_t streamSize, uint64_t size);
std::vector<uint8_t> ItemSuffix(Framing framing, uint32_t crc);
// The item's length in its framing: 0 for no stream (an empty item).
uint64_t FramedItemSize(Framing framing, const std::string &zipName, uint64_t streamSize);

// The MS-DOS date and time that ZIP local headers carry: SOURCE_DATE_EPOCH
// when the environment sets it (seconds since 1970, taken as UTC), else
// 1980-01-01 00:00, the first day the format can say; never the clock, so
// that one set of inputs always gives one package.
uint32_t ReproducibleZipDateTime();

// What goes into a package besides the stub image.
struct PackageContents {
    std::array<uint8_t, HEADER_FLAG_BYTES> headerFlags{};  // HF1_ZIP_FRAMING is set from `framing`
    std::array<int16_t, HEADER_COLORS> colors{0, 0, 255, 0, 0, -255};
    std::array<uint8_t, HEADER_EXTRA_BYTES> headerExtra{};
    std::array<int32_t, HEADER_SIZES> sizes{};  // the engine's entries travel to the engine;
                                                // zeros there get the extra items' sizes
    uint8_t charSet = 0;
    uint8_t pointSize = 8;
    std::string faceName = "MS Sans Serif";
    std::string title;
    std::string text;
    Framing framing = Framing::Trailer;
    int level = 9;
    bool checkArchiveSize = false;          // SIZE_ARCHIVE_EXPECTED := the package's length
    std::vector<uint8_t> splash;            // bitmap file or packed DIB
    std::vector<uint8_t> script;
    std::vector<uint8_t> engine;            // the engine library
    std::vector<std::vector<uint8_t>> extraItems;  // FIRST_ENGINE_ITEM and on, for the engine
    bool extraItemsEncoded = false;         // extraItems already lie in their framing (EncodeItem)
    uint32_t zipDateTime = 0;               // of the ZIP local headers, see EncodeItem
};

// Where the items of a built package lie.
struct PackageLayout {
    size_t payloadOffset = 0;
    size_t headerSize = 0;
    std::vector<size_t> itemOffsets;  // items 1, 2, 3, then the extra items
    std::vector<size_t> itemSizes;
};

// The stub image followed by the header and the items.  The image's
// payload-offset word must hold the image's length, or PackageError is
// thrown: a package built on a stale or foreign image would not start.
std::vector<uint8_t> BuildPackage(const std::vector<uint8_t> &stubImage, const PackageContents &contents,
                                  PackageLayout *layout = nullptr);

// The package up to its extra items, for a writer that appends those
// itself, in order and framed (ItemPrefix, ItemSuffix), so that they never
// need to be in memory together: the header counts `extraItemSizes` (each
// extra item's length in its framing) and `contents.extraItems` is not
// read.  BuildPackage is this head followed by the extra items.  The
// layout, when asked for, places the extra items after the head.
std::vector<uint8_t> BuildPackageHead(const std::vector<uint8_t> &stubImage, const PackageContents &contents,
                                      const std::vector<uint64_t> &extraItemSizes, PackageLayout *layout = nullptr);

}  // namespace trnx::lib

#endif
