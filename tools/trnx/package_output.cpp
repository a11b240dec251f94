// Writing a built package: to its file, streamed, or into memory for the
// volumes.
#include "tools/trnx/builder.h"

#include "package/bytes.h"
#include "tools/library/package_writer.h"
#include "tools/library/stub_image.h"
#include "tools/trnx/atomic_file.h"
#include "tools/trnx/errors.h"

#include <algorithm>

namespace trnx {

using namespace lib;

namespace fs = std::filesystem;

namespace {

// The most of an item's stream read back from the scratch file at once.
constexpr size_t kCopyPiece = size_t(1) << 20;

// Refuses a `path` that holds something other than a regular file.
void CheckReplaceable(const fs::path &path, const std::string &what) {
    std::error_code ec;
    // symlink_status looks at a link itself rather than its target, so a symbolic link is reported
    // as one; errors go into ec, and a path that does not exist yet passes every check below.
    fs::file_status status = fs::symlink_status(path, ec);
    if (fs::is_directory(status)) throw InputError(what + " is a folder", path.string());
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw InputError(what + " is " + (fs::is_symlink(status) ? std::string("a symbolic link") : "a device, a pipe or a socket") +
                             "; only a regular file is replaced",
                         path.string());
}

}  // namespace

// Gives sink the head, then each non-empty item's prefix, its stream read back from scratch, and
// its suffix, summing the image checksum over exactly those bytes; the caller writes the returned
// value into the head's checksum field.
uint32_t EmitPackage(const BuiltPackage &built, const std::function<void(const uint8_t *, size_t)> &sink) {
    ImageChecksum checksum;
    auto give = [&](const uint8_t *bytes, size_t count) {
        checksum.Add(bytes, count);
        sink(bytes, count);
    };
    std::vector<uint8_t> head = built.head;
    // The field is zeroed on a copy so the sum covers the image with that field cleared, and the
    // emitted head carries zero there until the caller patches it.
    StoreLe32(&head[ImageChecksumAt(head)], 0);
    give(head.data(), head.size());
    std::vector<uint8_t> piece;
    for (size_t i = 0; i < built.items.size(); ++i) {
        const CompressedItem &item = built.items[i];
        if (item.streamSize == 0) continue;  // an empty item has no framing either
        std::vector<uint8_t> prefix =
            ItemPrefix(built.framing, built.zipNames[i], built.zipDateTime, item.crc, item.streamSize, item.size);
        give(prefix.data(), prefix.size());
        // A 2.5 MiB stream goes out as 1 MiB, 1 MiB, then 0.5 MiB cut by the min; piece is reused,
        // so at most one copy piece is held at a time.
        for (uint64_t at = 0; at < item.streamSize; at += kCopyPiece) {
            size_t count = (size_t)std::min<uint64_t>(kCopyPiece, item.streamSize - at);
            piece.resize(count);
            built.scratch->ReadAt(item.streamOffset + at, piece.data(), count);
            give(piece.data(), count);
        }
        std::vector<uint8_t> suffix = ItemSuffix(built.framing, item.crc);
        give(suffix.data(), suffix.size());
    }
    return checksum.Value();
}

std::vector<uint8_t> PackageBytes(const BuiltPackage &built) {
    std::vector<uint8_t> bytes;
    bytes.reserve((size_t)built.length);
    uint32_t checksum =
        EmitPackage(built, [&](const uint8_t *data, size_t count) { bytes.insert(bytes.end(), data, data + count); });
    // Patched only after EmitPackage returns, since the checksum needs every byte first.
    StoreLe32(&bytes[ImageChecksumAt(bytes)], checksum);
    return bytes;
}

void WritePackageFile(const fs::path &path, const std::vector<uint8_t> &bytes, const std::string &what,
                      AtomicFile::Existing existing) {
    CheckReplaceable(path, what);
    AtomicFile file(path, "the installer");
    file.WriteAll(bytes);
    file.MarkExecutable();
    file.Commit(existing);
}

void WritePackageFile(const fs::path &path, const BuiltPackage &built, const std::string &what,
                      AtomicFile::Existing existing) {
    CheckReplaceable(path, what);
    AtomicFile file(path, "the installer");
    uint32_t checksum = EmitPackage(built, [&](const uint8_t *bytes, size_t count) {
        // A failed write throws out of the sink, so MarkExecutable and Commit are never reached.
        if (!file.Write(bytes, count)) throw InputError(file.Failure(), path.string());
    });
    uint8_t field[4];
    StoreLe32(field, checksum);
    // Only the four checksum bytes are rewritten, at the offset the head gives, because the
    // streamed head was written with zero there.
    file.OverwriteAt(ImageChecksumAt(built.head), field, sizeof field);
    file.MarkExecutable();
    file.Commit(existing);
}

}  // namespace trnx
