// Where the package reader's bytes come from: one file, or a package cut
// into volumes (the package file NAME, then NAME.002, NAME.003, ...), whose
// parts are presented as one run of bytes through the same few calls, so
// that the reader and the inspect verbs do not change when the parts do.
#ifndef TRNX_TOOLS_LIBRARY_PACKAGE_INPUT_H
#define TRNX_TOOLS_LIBRARY_PACKAGE_INPUT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trnx::lib {

class PackageInput {
  public:
    virtual ~PackageInput() = default;

    // The name to show in messages.
    virtual const std::string &Name() const = 0;
    // Bytes of the whole package, all parts together.
    virtual int64_t Size() const = 0;
    // Reads `count` bytes at package offset `offset`; false when they
    // cannot all be read.  The caller has checked the range against Size().
    virtual bool Read(int64_t offset, void *buffer, size_t count) = 0;

    // The stub's decoder reads through a file handle of the _lopen family.
    // DecoderHandle gives the handle of the part holding `offset`,
    // positioned there, and in `*base` the package offset of that part's
    // first byte (the decoder's lDiskBase); -1 when it cannot.
    virtual int DecoderHandle(int64_t offset, int64_t *base) = 0;
    // The decoder's handle ran dry at package offset `offset` while bytes
    // were still wanted: the handle of the part that goes on there and its
    // base, as DecoderHandle.  One file has no next part: -1.
    virtual int NextPart(int64_t /*offset*/, int64_t * /*base*/) { return -1; }
    // The files after the first, for messages; none for one file.
    virtual std::vector<std::string> PartNames() const { return {}; }
};

// The package in the file at `path`.  Throws PackageReadError (package_error.h)
// when it cannot be opened, is a folder, or is longer than the 2 GiB - 1
// bytes that the stub's 32-bit file offsets reach.
std::unique_ptr<PackageInput> OpenPackageFile(const std::string &path);

// A package in volumes (format.h, EXTRA_VOLUME_SIZE_AT): the first
// `firstLength` bytes of the file at `path` (the stub, the header and items
// 1 to 3), then every volume NAME.002, NAME.003, ... found beside it.  A
// volume whose length is not `volumeSize` (the last: at most that) is
// damaged, and throws PackageReadError naming it.
std::unique_ptr<PackageInput> OpenPackageVolumes(const std::string &path, int64_t firstLength, int64_t volumeSize);

}  // namespace trnx::lib

#endif
