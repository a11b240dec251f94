#include "tools/trnx/atomic_file.h"

#include "tools/trnx/errors.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace trnx {

namespace fs = std::filesystem;

namespace {

// The temporary file is TARGET.trnx-part, or TARGET.trnx-part1 and on when
// that name is taken (another trnx at work, a file left by a killed one):
// a user's own file is never opened.  A hundred taken names mean something
// else is wrong, and the error says so.
constexpr int kTemporaryNameAttempts = 100;

// One write call's most: Windows' _write takes an unsigned count.
constexpr size_t kLargestWrite = size_t(1) << 30;

}  // namespace

AtomicFile::AtomicFile(fs::path target, std::string what) : target_(std::move(target)), what_(std::move(what)) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts && fd_ < 0; ++attempt) {
        temporary_ = target_;
        temporary_ += ".trnx-part" + (attempt ? std::to_string(attempt) : std::string());
#ifdef _WIN32
        // By the path's wide name: a narrow one would be read in the
        // system's code page, and item names go beyond it.
        fd_ = _wopen(temporary_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
#endif
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        committed_ = true;  // nothing of ours to remove
        throw InputError("cannot write " + what_ + ": " + std::strerror(errno), target_.string());
    }
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) Close();
    if (!committed_) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
    }
}

bool AtomicFile::Write(const uint8_t *bytes, size_t count) {
    while (count > 0) {
        size_t chunk = count < kLargestWrite ? count : kLargestWrite;
#ifdef _WIN32
        int n = _write(fd_, bytes, (unsigned)chunk);
#else
        ssize_t n = write(fd_, bytes, chunk);
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n <= 0) {
            error_ = n < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        bytes += n;
        count -= (size_t)n;
    }
    return true;
}

void AtomicFile::WriteAll(const std::vector<uint8_t> &bytes) {
    if (!Write(bytes.data(), bytes.size())) throw InputError(Failure(), target_.string());
}

void AtomicFile::OverwriteAt(uint64_t offset, const uint8_t *bytes, size_t count) {
#ifdef _WIN32
    long long end = _lseeki64(fd_, 0, SEEK_CUR);
    bool written = end >= 0 && _lseeki64(fd_, (long long)offset, SEEK_SET) >= 0 && Write(bytes, count);
    if (end < 0 || _lseeki64(fd_, end, SEEK_SET) < 0) written = false;
#else
    off_t end = lseek(fd_, 0, SEEK_CUR);
    bool written = end >= 0 && lseek(fd_, (off_t)offset, SEEK_SET) >= 0 && Write(bytes, count);
    if (end < 0 || lseek(fd_, end, SEEK_SET) < 0) written = false;
#endif
    if (!written) {
        if (error_.empty()) error_ = std::strerror(errno);
        throw InputError(Failure(), target_.string());
    }
}

std::string AtomicFile::Failure() const { return "cannot write " + what_ + ": " + error_; }

void AtomicFile::Commit(Existing existing) {
    if (Close() != 0) throw InputError("cannot write " + what_ + ": " + std::strerror(errno), target_.string());
    std::error_code error;
    if (existing == Existing::Refuse && fs::exists(fs::symlink_status(target_, error)))
        throw InputError("already exists (--force overwrites)", target_.string());
    if (executable_) {
        // A system without execute bits (Windows) runs the file anyway.
        std::error_code ignored;
        fs::permissions(temporary_, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add, ignored);
    }
    fs::rename(temporary_, target_, error);
    if (error) throw InputError("cannot write " + what_ + ": " + error.message(), target_.string());
    committed_ = true;
}

int AtomicFile::Close() {
#ifdef _WIN32
    int result = _close(fd_);
#else
    int result = close(fd_);
#endif
    fd_ = -1;
    return result;
}

}  // namespace trnx
