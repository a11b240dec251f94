/*
 * Cuts one package into volume images: the payload-offset word locates the header, whose size
 * table gives the end of item 3, the first volume's end. The header is edited in a copy before the
 * cut so the first volume carries the volume size.
 */
#include "tools/library/volumes.h"

#include "package/bytes.h"
#include "tools/library/stub_image.h"

#include <algorithm>

namespace trnx::lib {

std::vector<std::vector<uint8_t>> CutIntoVolumes(const std::vector<uint8_t> &package, uint32_t volumeSize,
                                                 const std::string &packagePath) {
    if (volumeSize == 0 || volumeSize > 0x7FFFFFFF)
        throw VolumeError("the volume size must be 1 to 2 GiB - 1 bytes", packagePath);
    size_t payload;
    try {
        // A missing or repeated marker surfaces as ImageError and is reported as a VolumeError
        // naming the package.
        payload = LoadLe32(&package[FindPayloadOffsetWord(package)]);
    } catch (const ImageError &e) {
        throw VolumeError(std::string("not a package: ") + e.what(), packagePath);
    }
    if (payload > package.size() || package.size() - payload < PACKAGE_HEADER_FIXED_SIZE)
        throw VolumeError("not a package: it ends inside its header", packagePath);
    std::vector<uint8_t> whole = package;
    uint8_t *header = &whole[payload];
    // Entries are sign-extended, so a stored value with its top bit set reads as negative and is
    // rejected below.
    auto size = [&](int entry) { return (int64_t)(int32_t)LoadLe32(header + HEADER_SIZES_AT + 4 * entry); };
    int64_t firstEnd = (int64_t)payload + PACKAGE_HEADER_FIXED_SIZE + header[HEADER_STRINGS_LENGTH_AT];
    for (int entry : {SIZE_SPLASH_ITEM, SIZE_SCRIPT_ITEM, SIZE_ENGINE_ITEM}) {
        if (size(entry) < 0) throw VolumeError("not a package: a negative size in its size table", packagePath);
        firstEnd += size(entry);
    }
    if (firstEnd > (int64_t)whole.size()) throw VolumeError("not a package: it ends inside item 3", packagePath);
    if (firstEnd > (int64_t)volumeSize)
        throw VolumeError("the stub, the header, the splash, the script and the engine take " +
                              std::to_string(firstEnd) + " bytes, more than a volume of " +
                              std::to_string(volumeSize) + "; they must fit the first volume",
                          packagePath);
    // Written before the cut, so it lands in the first volume.
    StoreLe32(header + HEADER_EXTRA_AT + EXTRA_VOLUME_SIZE_AT, volumeSize);
    // Only a package that asks for a size check gets one; the stub then sees the first volume's
    // length.
    if (size(SIZE_ARCHIVE_EXPECTED) != 0)
        StoreLe32(header + HEADER_SIZES_AT + 4 * SIZE_ARCHIVE_EXPECTED, (uint32_t)firstEnd);

    std::vector<std::vector<uint8_t>> volumes;
    volumes.emplace_back(whole.begin(), whole.begin() + firstEnd);
    // With 10000 bytes, firstEnd 3000 and volumeSize 4096, the volumes are [0,3000), [3000,7096)
    // and [7096,10000); when firstEnd is the whole length there is one volume.
    for (size_t at = (size_t)firstEnd; at < whole.size(); at += volumeSize) {
        size_t end = std::min(whole.size(), at + volumeSize);
        volumes.emplace_back(whole.begin() + (long)at, whole.begin() + (long)end);
    }
    return volumes;
}

}  // namespace trnx::lib
