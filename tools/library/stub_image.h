// The stub image as a file: where its payload-offset word lies, and its
// resources, read with explicit little-endian loads.
#ifndef TRNX_TOOLS_LIBRARY_STUB_IMAGE_H
#define TRNX_TOOLS_LIBRARY_STUB_IMAGE_H

#include "package/bytes.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace trnx::lib {

// A file that is not the stub image the caller expects.
class ImageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The file offset of the payload-offset word: the 4 bytes right after the
// one occurrence of PAYLOAD_MARKER_BYTES (package/format.h).  Throws ImageError when the
// marker is missing, occurs more than once, or has no room for the word.
size_t FindPayloadOffsetWord(const std::vector<uint8_t> &image);

// One resource data entry of a PE image.
struct PeResource {
    uint32_t type = 0, name = 0, language = 0;
    size_t fileOffset = 0;  // where its bytes are in the file
    size_t size = 0;
};

// Every resource with a numeric type, name and language (the stub has only
// such).  Throws ImageError for a file that is not a PE32 image or whose
// resource directory points outside the file.
std::vector<PeResource> ReadPeResources(const std::vector<uint8_t> &image);

// Header facts of a PE32 image.
struct PeSummary {
    uint32_t imageBase = 0;
    uint32_t entryPointRva = 0;
    uint16_t subsystem = 0;            // 2: GUI
    std::vector<std::string> imports;  // DLL names, as stored
    std::vector<std::string> exports;  // exported names
};
// Throws ImageError for a file that is not a PE32 image.
PeSummary ReadPeSummary(const std::vector<uint8_t> &image);

// The certificate table of a signed PE image (data directory 4), which a
// code signature appends to the end of the file.  Unlike the other data
// directories it holds a file offset, not an address.
struct PeCertificateTable {
    size_t fileOffset = 0;  // 0: the image is not signed
    size_t size = 0;
};
// `head` is the start of the file (its headers at least); `fileSize` the
// whole file's length.  Returns an empty table when the image is not
// signed.  Throws ImageError for a file that is not a PE32 image, or whose
// table does not lie within the file.
PeCertificateTable ReadPeCertificateTable(const std::vector<uint8_t> &head, size_t fileSize);
// Where in `head` the certificate table's directory entry (offset, size)
// lies, for a signer that takes a signature away.
size_t PeCertificateDirectoryAt(const std::vector<uint8_t> &head);

// The first certificate of a certificate table (its WIN_CERTIFICATE
// entries: length, revision, type, then the certificate): the DER bytes of
// its PKCS#7 signed data, or empty when the first entry is of another type.
// Throws ImageError for a malformed table.
std::vector<uint8_t> FirstPkcs7Certificate(const std::vector<uint8_t> &table);

// A string value of the version block.
struct VersionString {
    std::string key;
    std::string value;      // up to the first terminator
    size_t valueChars = 0;  // field width in characters, terminator included
    size_t fileOffset = 0;  // where the value's characters start in the file
};

// The fixed file and product version and the strings of the version block
// at `resource`.  Throws ImageError for a malformed block.
struct VersionInfo {
    uint32_t fileVersionMs = 0, fileVersionLs = 0;
    uint32_t productVersionMs = 0, productVersionLs = 0;
    uint32_t fileOs = 0, fileType = 0;
    std::string stringTable;  // e.g. "040904E4"
    std::vector<VersionString> strings;
};
VersionInfo ReadVersionInfo(const std::vector<uint8_t> &image, const PeResource &resource);

// The resource type of a version block.
constexpr uint32_t kResourceTypeVersion = 16;

// Writes `value` (UTF-8) at the start of the version string `key` of the
// image, in place, ended by a terminator; the rest of the field keeps its
// placeholders, so nothing in the image moves.  Throws ImageError when the
// image has no such field, and FieldTooLong when the text and its
// terminator do not fit the field.
class FieldTooLong : public ImageError {
  public:
    FieldTooLong(const std::string &key, size_t width)
        : ImageError(key + " holds at most " + std::to_string(width - 1) + " characters"), width_(width) {}
    size_t Width() const { return width_; }  // characters, terminator included

  private:
    size_t width_;
};
void WriteVersionString(std::vector<uint8_t> &image, const std::string &key, const std::string &value);

// Clears the time stamps a linker writes (file header, export directory,
// resource directories) and stores the image's checksum, so that one
// commit's sources always give the same bytes.  Call after the last change
// to the image.  Throws ImageError for a file that is not a PE32 image.
void SealImage(std::vector<uint8_t> &image);

// Where SealImage stores the checksum in `image`: a writer that seals a
// package too large to hold in memory counts this field as 0, sums the
// bytes as it writes them (ImageChecksum) and stores the value here last.
// Throws ImageError for a file that is not a PE32 image.
size_t ImageChecksumAt(const std::vector<uint8_t> &image);

// The image checksum of a file handed over in pieces of any length, in
// order: 16-bit little-endian words summed with their carries folded back
// in, then the file's length added.  The caller passes the checksum field
// itself as zeros.
class ImageChecksum {
  public:
    void Add(const uint8_t *bytes, size_t count);
    // The value for the bytes added so far.
    uint32_t Value() const;

  private:
    uint64_t sum_ = 0;
    uint64_t length_ = 0;
    int pendingLow_ = -1;  // the low byte of a word whose high byte has not come yet
};

}  // namespace trnx::lib

#endif
