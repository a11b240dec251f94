/*
 * Keeps a build's bytes in a file beside the target that has no name: the constructor creates a
 * fresh name and unlinks it at once, so only the descriptor remains until the destructor closes
 * it. Append writes at the end tracked by size_ and ReadAt reads back by offset; both loop over
 * partial transfers, retry on EINTR and throw InputError naming the target.
 */
#include "tools/trnx/scratch_file.h"

#include "tools/trnx/errors.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace trnx {

namespace {
// TARGET.trnx-items, or TARGET.trnx-items1 and on when that name is taken
// for the instant it exists (another trnx at work): a user's own file is
// never opened.
constexpr int kNameAttempts = 100;
}  // namespace

ScratchFile::ScratchFile(const std::filesystem::path &target, const std::string &what) : target_(target), what_(what) {
    std::filesystem::path name;
    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        name = target_;
        name += ".trnx-items" + (attempt ? std::to_string(attempt) : std::string());
        fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Any error but EEXIST, such as a missing folder, ends the search at once, so errno still
        // holds that reason for the message.
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) throw InputError("cannot write " + what_ + ": " + std::strerror(errno), target_.string());
    // The open descriptor keeps the unlinked file usable.
    unlink(name.c_str());
}

ScratchFile::~ScratchFile() { close(fd_); }

void ScratchFile::Append(const uint8_t *bytes, size_t count) {
    while (count > 0) {
        // pwrite at size_ keeps appends independent of the file offset.
        ssize_t n = pwrite(fd_, bytes, count, (off_t)size_);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        if (n <= 0)
            throw InputError("cannot write " + what_ + ": " + (n < 0 ? std::strerror(errno) : "nothing written"),
                             target_.string());
        bytes += n;
        count -= (size_t)n;
        size_ += (uint64_t)n;
    }
}

void ScratchFile::ReadAt(uint64_t offset, uint8_t *bytes, size_t count) const {
    while (count > 0) {
        ssize_t n = pread(fd_, bytes, count, (off_t)offset);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes read means the file ended before `count` bytes.
        if (n <= 0)
            throw InputError("cannot read back " + what_ + ": " + (n < 0 ? std::strerror(errno) : "the file is short"),
                             target_.string());
        bytes += n;
        count -= (size_t)n;
        offset += (uint64_t)n;
    }
}

}  // namespace trnx
