/*
 * Presents a package's bytes through PackageInput, either from one file (FileInput) or from a
 * first file followed by numbered volumes (VolumeInput), using the platform's _lopen, _llseek and
 * _lread calls. OpenPackageFile and OpenPackageVolumes check the files and their sizes before
 * building an input. Each input owns its handles and closes them in its destructor. Offsets are
 * passed to the 32-bit seek as LONG, which works only because both openers refuse more than 2 GiB
 * - 1 bytes in total.
 */
#include "tools/library/package_input.h"

#include "tools/library/package_error.h"
#include "tools/library/volumes.h"
#include "platform/win32.h"

#include <algorithm>

#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

namespace trnx::lib {

namespace {

class FileInput : public PackageInput {
  public:
    FileInput(const std::string &path, int file, int64_t size) : path_(path), file_(file), size_(size) {}
    ~FileInput() override { _lclose(file_); }
    const std::string &Name() const override { return path_; }
    int64_t Size() const override { return size_; }
    bool Read(int64_t offset, void *buffer, size_t count) override {
        // The range is checked before any seek, so a read past the end fails without touching the
        // file.
        if (offset < 0 || offset > size_ || (int64_t)count > size_ - offset) return false;
        if (count == 0) return true;
        if (_llseek(file_, (LONG)offset, FILE_BEGIN) != (LONG)offset) return false;
        return _lread(file_, buffer, (UINT)count) == (UINT)count;
    }
    int DecoderHandle(int64_t offset, int64_t *base) override {
        // The handle stays owned by this input, and the destructor still closes it.
        if (offset < 0 || offset > size_ || _llseek(file_, (LONG)offset, FILE_BEGIN) != (LONG)offset) return -1;
        *base = 0;
        return file_;
    }

  private:
    std::string path_;
    int file_;
    int64_t size_;
};

// The parts of a package in volumes as one run of bytes.
class VolumeInput : public PackageInput {
  public:
    // `start` is the part's offset in the joined run of bytes, and each part's start is the
    // previous part's start plus its length.
    struct Part {
        std::string path;
        int file = -1;
        int64_t start = 0, length = 0;
    };
    ~VolumeInput() override {
        for (const Part &p : parts_) _lclose(p.file);
    }
    const std::string &Name() const override { return parts_.front().path; }
    // Relies on parts_ holding at least the first file, which OpenPackageVolumes puts there before
    // anything else.
    int64_t Size() const override { return parts_.back().start + parts_.back().length; }
    bool Read(int64_t offset, void *buffer, size_t count) override {
        if (offset < 0 || offset > Size() || (int64_t)count > Size() - offset) return false;
        uint8_t *out = (uint8_t *)buffer;
        for (const Part &p : parts_) {
            if (count == 0) break;
            if (offset >= p.start + p.length) continue;
            // A read crossing a boundary continues at the next part's start. With parts (0, 100)
            // and (100, 50), a read of 20 bytes at offset 90 takes 10 bytes from the first part at
            // 90 and 10 from the second at 0.
            size_t n = (size_t)std::min<int64_t>((int64_t)count, p.start + p.length - offset);
            if (_llseek(p.file, (LONG)(offset - p.start), FILE_BEGIN) != (LONG)(offset - p.start)) return false;
            if (_lread(p.file, out, (UINT)n) != (UINT)n) return false;
            out += n;
            offset += (int64_t)n;
            count -= n;
        }
        return count == 0;
    }
    int DecoderHandle(int64_t offset, int64_t *base) override {
        for (const Part &p : parts_) {
            if (offset < p.start || offset > p.start + p.length) continue;
            // An offset at a part's end belongs to the next part's start, except in the last part,
            // where it is the end of the whole package. For example, offset 100 above gives the
            // second part at 0 with base 100.
            if (offset == p.start + p.length && &p != &parts_.back()) continue;
            _llseek(p.file, (LONG)(offset - p.start), FILE_BEGIN);
            *base = p.start;
            return p.file;
        }
        return -1;
    }
    int NextPart(int64_t offset, int64_t *base) override { return DecoderHandle(offset, base); }
    std::vector<std::string> PartNames() const override {
        std::vector<std::string> names;
        for (size_t i = 1; i < parts_.size(); ++i) names.push_back(parts_[i].path);
        return names;
    }
    std::vector<std::string> NamesBeyond() const override { return beyond_; }
    std::vector<Part> parts_;
    std::vector<std::string> beyond_;
};

}  // namespace

// Opens the file at the UTF-8 `path` for reading; HFILE_ERROR when it
// cannot.  On Windows by its wide name, since a narrow one is read in the
// system's code page, which cannot hold every name.
static HFILE OpenForReading(const std::string &path) {
#ifdef _WIN32
    // With -1 the count includes the terminating NUL. MB_ERR_INVALID_CHARS makes malformed UTF-8
    // fail here, so such a path cannot be opened.
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (units <= 0) return HFILE_ERROR;
    std::wstring wide((size_t)units, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, &wide[0], units);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : (HFILE)(INT_PTR)h;
#else
    return _lopen(path.c_str(), OF_READ);
#endif
}

std::unique_ptr<PackageInput> OpenPackageVolumes(const std::string &path, int64_t firstLength, int64_t volumeSize) {
    auto input = std::make_unique<VolumeInput>();
    HFILE first = OpenForReading(path);
    if (first == HFILE_ERROR) throw PackageReadError("cannot open", path, false);
    input->parts_.push_back({path, first, 0, firstLength});
    for (int number = VOLUME_FIRST_NUMBER;; ++number) {
        VolumeInput::Part part;
        part.path = VolumePath(path, number);
        part.file = OpenForReading(part.path);
        if (part.file == HFILE_ERROR) break;
        // The length comes from seeking to the end. A failed seek counts as 0, which the check
        // below reports as an empty, damaged volume.
        LONG length = _llseek(part.file, 0, FILE_END);
        part.start = input->Size();
        part.length = length < 0 ? 0 : length;
        // The part is pushed before the size check, so when the check throws, the VolumeInput's
        // destructor closes this part's handle along with the others.
        input->parts_.push_back(part);
        if (input->Size() > std::numeric_limits<int32_t>::max())
            throw PackageReadError("the volumes together are larger than 2 GiB - 1 bytes", part.path, false);
    }
    for (size_t i = 1; i < input->parts_.size(); ++i) {
        const VolumeInput::Part &p = input->parts_[i];
        if (p.length == 0)
            throw PackageReadError("damaged volume: it is empty, a volume of this package holds up to " +
                                       std::to_string(volumeSize) + " bytes",
                                   p.path, true);
        if (p.length > volumeSize)
            throw PackageReadError("damaged volume: it holds " + std::to_string(p.length) +
                                       " bytes, a volume of this package " + std::to_string(volumeSize),
                                   p.path, true);
        // For example, with volumeSize 1000 and volumes of 1000, 600 and 1000 bytes, the 600-byte
        // one is the last, and the third is moved to beyond_.
        if (p.length == volumeSize) continue;
        // A short volume is the last; what follows it is no part of this
        // package, or the short one is damaged, which only the script's
        // count of bytes can tell (PackageReader::CheckVolumeCount).
        for (size_t k = i + 1; k < input->parts_.size(); ++k) {
            input->beyond_.push_back(input->parts_[k].path);
            // Closed here and removed from parts_ below, so the destructor does not close it a
            // second time. Volumes after the short one are not checked for being empty or too
            // large.
            _lclose(input->parts_[k].file);
        }
        input->parts_.resize(i + 1);
        break;
    }
    return input;
}

std::unique_ptr<PackageInput> OpenPackageFile(const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Built from a u8string so the path is read as UTF-8 rather than in the system's code page.
    const fs::path where(std::u8string(path.begin(), path.end()));  // UTF-8, as every name
    fs::file_status status = fs::status(where, error);
    if (error || !fs::exists(status)) throw PackageReadError("cannot open: no such file", path, false);
    if (fs::is_directory(status)) throw PackageReadError("a folder, not a package", path, false);
    HFILE file = OpenForReading(path);
    if (file == HFILE_ERROR) throw PackageReadError("cannot open", path, false);
    // The size comes from the system, not from a 32-bit seek that would
    // wrap on a larger file.
    uintmax_t size = fs::file_size(where, error);
    // Nothing owns the handle yet, so each failure from here on closes it before throwing.
    if (error) {
        _lclose(file);
        throw PackageReadError("cannot read its size", path, false);
    }
    if (size > (uintmax_t)std::numeric_limits<int32_t>::max()) {
        _lclose(file);
        throw PackageReadError("larger than 2 GiB - 1 bytes, more than a package can be", path, false);
    }
    return std::make_unique<FileInput>(path, file, (int64_t)size);
}

}  // namespace trnx::lib
