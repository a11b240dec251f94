#include "tools/trnx/input_file.h"

#include "tools/trnx/errors.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trnx {

namespace fs = std::filesystem;

namespace {

// What a file of type `mode` is, for a refusal of anything but a regular
// file.
std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe (FIFO)";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Refuses `st` unless it is a regular file of at most `limit` bytes.
void CheckStatus(const struct stat &st, const fs::path &path, const std::string &what, InputLimit limit) {
    if (S_ISDIR(st.st_mode)) throw InputError(what + " is a folder, not a file", path.string());
    if (!S_ISREG(st.st_mode)) throw InputError(what + " is " + KindOf(st.st_mode) + ", not a regular file", path.string());
    if ((uint64_t)st.st_size > limit.bytes)
        throw InputError(what + " of " + std::to_string((uint64_t)st.st_size) + " bytes; " + limit.rule, path.string());
}

// Closes the descriptor when it goes.
struct Descriptor {
    int fd;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(Descriptor &&other) noexcept : fd(other.fd) { other.fd = -1; }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

[[noreturn]] void RefuseOpen(int error, const fs::path &path, const std::string &what) {
    if (error == ENOENT) throw InputError(what + " does not exist", path.string());
    throw InputError("cannot read " + what + " (" + std::strerror(error) + ")", path.string());
}

// Opens `path` for reading and checks the opened file: a descriptor of a
// regular file of at most `limit` bytes, and its length.
Descriptor OpenInput(const fs::path &path, const std::string &what, InputLimit limit, uint64_t *length) {
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a
    // writer; a regular file reads the same with it.
    Descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) RefuseOpen(errno, path, what);
    struct stat st {};
    if (fstat(file.fd, &st) != 0) RefuseOpen(errno, path, what);
    CheckStatus(st, path, what, limit);
    *length = (uint64_t)st.st_size;
    return file;
}

}  // namespace

uint64_t CheckInputFile(const fs::path &path, const std::string &what, InputLimit limit) {
    uint64_t length = 0;
    OpenInput(path, what, limit, &length);
    return length;
}

std::vector<uint8_t> ReadInputFile(const fs::path &path, const std::string &what, InputLimit limit) {
    InputStream stream(path, what, limit);
    return stream.Read((size_t)stream.Length());
}

InputStream::InputStream(const fs::path &path, const std::string &what, InputLimit limit) : path_(path), what_(what) {
    Descriptor file = OpenInput(path, what, limit, &length_);
    fd_ = file.fd;
    file.fd = -1;
}

InputStream::~InputStream() {
    if (fd_ >= 0) close(fd_);
}

std::vector<uint8_t> InputStream::Read(size_t count) {
    std::vector<uint8_t> bytes(count);
    size_t have = 0;
    while (have < bytes.size()) {
        ssize_t n = read(fd_, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RefuseOpen(errno, path_, what_);
        if (n == 0) break;
        have += (size_t)n;
    }
    done_ += have;
    bool changed = have != count || done_ > length_;
    if (!changed && done_ == length_) {
        // The length checked is the most that is read.
        uint8_t more;
        ssize_t extra;
        do extra = read(fd_, &more, 1);
        while (extra < 0 && errno == EINTR);
        changed = extra != 0;
    }
    if (changed) throw InputError("cannot read " + what_ + " (it changed while it was read)", path_.string());
    return bytes;
}

}  // namespace trnx
