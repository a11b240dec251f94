// Packages cut into volumes (format.h, EXTRA_VOLUME_SIZE_AT): the names of
// the volume files and the cut itself.
#ifndef TRNX_TOOLS_LIBRARY_VOLUMES_H
#define TRNX_TOOLS_LIBRARY_VOLUMES_H

#include "package/format.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace trnx::lib {

// A package that cannot be cut into volumes.  `What` says why, `Where`
// names the package file; what() is both, as "what: where".
class VolumeError : public std::runtime_error {
  public:
    VolumeError(std::string what, std::string where)
        : std::runtime_error(what + ": " + where), what_(std::move(what)), where_(std::move(where)) {}
    const std::string &What() const { return what_; }
    const std::string &Where() const { return where_; }

  private:
    std::string what_, where_;
};

// Volume `number` (VOLUME_FIRST_NUMBER and on) of the package at
// `packagePath`: its name without the extension, then ".002", ".003", ...
// ("setup.exe" -> "setup.002"), beside it.
inline std::string VolumePath(const std::string &packagePath, int number) {
    std::string stem = packagePath;
    size_t slash = stem.find_last_of("/\\");
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) stem.resize(dot);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%0*d", VOLUME_NUMBER_DIGITS, number);
    return stem + suffix;
}

// Cuts a whole package (one file, as BuildPackage makes it) into volumes of
// `volumeSize` bytes: the first, the package file, ends after item 3 (the
// stub's own items, which it reads before any engine can bring another
// volume, and a code signature appended to it later stays apart from the
// items); the items after it fill the rest, cut at any byte.  The volume
// size goes into the header's extra bytes, and an expected archive size
// (entry 13) becomes the first volume's length.  Throws VolumeError, naming
// `packagePath` (the package file's name, used for nothing else), when the
// bytes are no package, the first volume alone is larger than a volume, or
// the size is 0 or 2 GiB or more.
std::vector<std::vector<uint8_t>> CutIntoVolumes(const std::vector<uint8_t> &package, uint32_t volumeSize,
                                                 const std::string &packagePath);

}  // namespace trnx::lib

#endif
