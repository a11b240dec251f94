// Where the package reader's bytes come from: one file, or a package cut
// into volumes (the package file NAME, then NAME.002, NAME.003, ...), whose
// parts are presented as one run of bytes through the same few calls, so
// that the reader and the inspect verbs do not change when the parts do.
#ifndef TRNX_TOOLS_LIBRARY_PACKAGE_INPUT_H
#define TRNX_TOOLS_LIBRARY_PACKAGE_INPUT_H

#include "decoder/item_decoding.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trnx::lib {

// A package's bytes for the reader: the decoder's view of them (Read, and
// the file handles the stub's decoder reads through: ItemInput,
// decoder/item_decoding.h) with a name and a size.
class PackageInput : public ItemInput {
  public:
    // The name to show in messages.
    virtual const std::string &Name() const = 0;
    // Bytes of the whole package, all parts together; Read's caller checks
    // its range against it.
    virtual int64_t Size() const = 0;
    // The files after the first, for messages; none for one file.
    virtual std::vector<std::string> PartNames() const { return {}; }
    // Volume files found beside the package after its last volume, which
    // are not part of it; none for one file.
    virtual std::vector<std::string> NamesBeyond() const { return {}; }
};

// The package in the file at `path`.  Throws PackageReadError (package_error.h)
// when it cannot be opened, is a folder, or is longer than the 2 GiB - 1
// bytes that the stub's 32-bit file offsets reach.
std::unique_ptr<PackageInput> OpenPackageFile(const std::string &path);

// A package in volumes (format.h, EXTRA_VOLUME_SIZE_AT): the first
// `firstLength` bytes of the file at `path` (the stub, the header and items
// 1 to 3), then the volumes NAME.002, NAME.003, ... found beside it, up to
// the first one shorter than `volumeSize`: every volume but the last is
// full, so that one is the last, and the files after it are not read
// (NamesBeyond).  An empty volume is damaged, and throws PackageReadError
// naming it.
std::unique_ptr<PackageInput> OpenPackageVolumes(const std::string &path, int64_t firstLength, int64_t volumeSize);

}  // namespace trnx::lib

#endif
