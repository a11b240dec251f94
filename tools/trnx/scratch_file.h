// A file for bytes too many to keep in memory while a build runs: the
// compressed items wait here until the script that describes them, which
// comes before them in the package, is known.  It lies beside the output
// (on the same disk, which has room for the package anyway), is made
// afresh (never an existing file, never through a symbolic link) and is
// unlinked at once, so that no name is ever left behind, even when the
// build is killed.
#ifndef TRNX_TOOLS_TRNX_SCRATCH_FILE_H
#define TRNX_TOOLS_TRNX_SCRATCH_FILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace trnx {

class ScratchFile {
  public:
    // Makes the file beside `target`.  Throws InputError ("cannot write
    // WHAT: REASON", target) when it cannot be made there (the folder is
    // missing, say).
    ScratchFile(const std::filesystem::path &target, const std::string &what);
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    // Appends `count` bytes; throws InputError when they cannot be written.
    void Append(const uint8_t *bytes, size_t count);
    // Reads `count` bytes from `offset`, which lie within Size(); throws
    // InputError when they cannot be read.
    void ReadAt(uint64_t offset, uint8_t *bytes, size_t count) const;
    uint64_t Size() const { return size_; }

  private:
    std::filesystem::path target_;
    std::string what_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

}  // namespace trnx

#endif
