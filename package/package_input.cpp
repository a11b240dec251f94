/*
 * Serves a package from a file on disk through the PackageInput interface. OpenPackageFile refuses
 * missing paths, folders, unreadable sizes and files past the signed 32-bit range, all with
 * PackageReadError. It then hands the open handle to a FileInput, which owns it until destruction.
 * Reads and decoder handles both seek that one handle, so each call repositions it.
 */
#include "package/package_input.h"

#include "package/package_reader.h"
#include "platform/win32.h"

#include <filesystem>
#include <limits>
#include <system_error>

namespace trnx {

namespace {

class FileInput : public PackageInput {
  public:
    // Takes ownership of `file`; the destructor closes it, so the caller must not close it again.
    FileInput(const std::string &path, int file, int64_t size) : path_(path), file_(file), size_(size) {}
    ~FileInput() override { _lclose(file_); }
    const std::string &Name() const override { return path_; }
    int64_t Size() const override { return size_; }
    bool Read(int64_t offset, void *buffer, size_t count) override {
        // Compared as count against size_ - offset rather than offset + count against size_, so a
        // huge count cannot overflow the sum. A read ending exactly at size_ is allowed.
        if (offset < 0 || offset > size_ || (int64_t)count > size_ - offset) return false;
        if (count == 0) return true;
        if (_llseek(file_, (LONG)offset, FILE_BEGIN) != (LONG)offset) return false;
        return _lread(file_, buffer, (UINT)count) == (UINT)count;
    }
    // Returns the shared handle itself, seeked to `offset`, with base 0, meaning the handle's
    // positions are absolute file offsets. A later Read moves the same handle.
    int DecoderHandle(int64_t offset, int64_t *base) override {
        if (offset < 0 || offset > size_ || _llseek(file_, (LONG)offset, FILE_BEGIN) != (LONG)offset) return -1;
        *base = 0;
        return file_;
    }

  private:
    std::string path_;
    int file_;
    int64_t size_;
};

}  // namespace

std::unique_ptr<PackageInput> OpenPackageFile(const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) throw PackageReadError("cannot open: no such file", path, false);
    if (fs::is_directory(status)) throw PackageReadError("a folder, not a package", path, false);
    HFILE file = _lopen(path.c_str(), OF_READ);
    if (file == HFILE_ERROR) throw PackageReadError("cannot open", path, false);
    // The size comes from the system, not from a 32-bit seek that would
    // wrap on a larger file.
    uintmax_t size = fs::file_size(path, error);
    if (error) {
        _lclose(file);
        throw PackageReadError("cannot read its size", path, false);
    }
    // Read and DecoderHandle seek with a 32-bit LONG, so a larger size would wrap in those casts.
    if (size > (uintmax_t)std::numeric_limits<int32_t>::max()) {
        _lclose(file);
        throw PackageReadError("larger than 2 GiB - 1 bytes, more than a package can be", path, false);
    }
    return std::make_unique<FileInput>(path, file, (int64_t)size);
}

}  // namespace trnx
