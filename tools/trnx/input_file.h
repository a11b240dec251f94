// The files `trnx build` reads whole into memory: the description, the
// splash, the stub image, the engine, the script and every item.  Each is
// opened once and checked through the opened descriptor, so that what is
// read is what was checked even when the name is swapped in between, and
// read with a bound, so that a name that leads to a pipe, a device or an
// endless file (/dev/zero) is refused instead of hanging the build or
// filling memory.
#ifndef TRNX_TOOLS_TRNX_INPUT_FILE_H
#define TRNX_TOOLS_TRNX_INPUT_FILE_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace trnx {

// How large a file may be, and the rule that says so, for the error.
struct InputLimit {
    uint64_t bytes;
    const char *rule;  // "a description is at most 1 MiB (1048576 bytes)"
};

// A page of keys is a few kilobytes: a mebibyte is no description but a
// mistaken name.
constexpr InputLimit kDescriptionLimit = {uint64_t(1) << 20, "a description is at most 1 MiB (1048576 bytes)"};

// Sizes in the header's size table and in the engine's script are signed
// 32-bit numbers.
constexpr InputLimit kItemLimit = {0x7FFFFFFF, "a package holds items of at most 2 GiB - 1 bytes (2147483647)"};

// The whole regular file at `path`, of at most `limit.bytes` bytes.
// `what` says what the file is to the user ("the description").  Throws
// InputError naming `path`: "WHAT does not exist", "WHAT is a folder, not
// a file", "WHAT is a pipe|a device|a socket, not a regular file", "WHAT
// of N bytes; RULE", "cannot read WHAT (REASON)".  A pipe is opened
// without waiting for a writer, so its refusal never hangs.
std::vector<uint8_t> ReadInputFile(const std::filesystem::path &path, const std::string &what, InputLimit limit);

// The same checks on the file as it is now, without reading it: its
// length.  The build checks every input before the long work starts;
// ReadInputFile checks again what it reads.
uint64_t CheckInputFile(const std::filesystem::path &path, const std::string &what, InputLimit limit);

// A regular file read in pieces, for the items, which are too large to
// hold whole: opened and checked once as ReadInputFile does, then read in
// order.  The length checked is what is read: a file that shrinks or grows
// meanwhile is refused ("cannot read WHAT (it changed while it was read)").
class InputStream {
  public:
    // Opens and checks `path`; throws InputError as ReadInputFile does.
    InputStream(const std::filesystem::path &path, const std::string &what, InputLimit limit);
    ~InputStream();
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    // The file's length when it was opened.
    uint64_t Length() const { return length_; }
    // The next `count` bytes, which must lie within Length(); throws
    // InputError when they cannot be read.  After the last byte it checks
    // that the file ends there.
    std::vector<uint8_t> Read(size_t count);

  private:
    std::filesystem::path path_;
    std::string what_;
    int fd_ = -1;
    uint64_t length_ = 0, done_ = 0;
};

}  // namespace trnx

#endif
