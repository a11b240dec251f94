// The package header, field by field: read with little-endian loads at the
// offsets of package/format.h, the strings block split as the stub and the
// engines split it, and the problems of the package as a whole it shows.
#include "tools/library/package_reader.h"

#include "package/bytes.h"
#include "package/format.h"
#include "package/header_strings.h"

namespace trnx::lib {

int PackageHeaderFields::PlacementMode() const { return flags[0] & HF0_PLACEMENT_MASK; }
bool PackageHeaderFields::FramedWindow() const { return (flags[0] & HF0_FRAMED) != 0; }
bool PackageHeaderFields::ZipFraming() const { return (flags[1] & HF1_ZIP_FRAMING) != 0; }
bool PackageHeaderFields::Gradient() const { return (flags[1] & HF1_NO_GRADIENT) == 0; }
bool PackageHeaderFields::CountBytes() const { return (flags[2] & HF2_COUNT_BYTES) != 0; }
bool PackageHeaderFields::ShowBackground() const { return (flags[3] & HF3_SHOW_BACKGROUND) != 0; }

// Reads the header at the payload offset: the fixed fields, then the
// strings block whose length they give.  Throws PackageReadError when the
// file ends inside either.
void PackageReader::ReadHeader() {
    std::vector<uint8_t> fixed = ReadAt(payloadOffset_, PACKAGE_HEADER_FIXED_SIZE, "the package header");
    const uint8_t *p = fixed.data();
    header_.reserved = p[HEADER_RESERVED_AT];
    for (int i = 0; i < HEADER_FLAG_BYTES; ++i) header_.flags[i] = p[HEADER_FLAGS_AT + i];
    for (int i = 0; i < HEADER_COLORS; ++i) header_.colors[i] = (int16_t)LoadLe16(p + HEADER_COLORS_AT + 2 * i);
    for (int i = 0; i < HEADER_EXTRA_BYTES; ++i) header_.extra[i] = p[HEADER_EXTRA_AT + i];
    for (int i = 0; i < HEADER_SIZES; ++i) header_.sizes[i] = (int32_t)LoadLe32(p + HEADER_SIZES_AT + 4 * i);
    header_.charSet = p[HEADER_CHARSET_AT];
    header_.pointSize = p[HEADER_POINT_SIZE_AT];
    header_.stringsLength = p[HEADER_STRINGS_LENGTH_AT];
    std::vector<uint8_t> strings =
        ReadAt(payloadOffset_ + PACKAGE_HEADER_FIXED_SIZE, header_.stringsLength, "the package header's strings");
    HeaderString found[3];
    SplitHeaderStrings(strings.empty() ? nullptr : (const char *)strings.data(), (unsigned)strings.size(), found);
    std::string *parts[3] = {&header_.faceName, &header_.title, &header_.text};
    for (int i = 0; i < 3; ++i) {
        auto start = strings.begin() + found[i].offset;
        parts[i]->assign(start, start + found[i].length);
    }
    headerSize_ = PACKAGE_HEADER_FIXED_SIZE + header_.stringsLength;
}

std::vector<std::string> PackageReader::HeaderProblems() const {
    const int64_t fileLength = fileLength_;  // the stub sees the whole file, a signature included
    std::vector<std::string> problems;
    static const int kStubSizes[] = {SIZE_SPLASH_ITEM, SIZE_SPLASH_DECODED, SIZE_SCRIPT_ITEM, SIZE_SCRIPT_DECODED,
                                     SIZE_ENGINE_ITEM};
    for (int i : kStubSizes)
        if (header_.sizes[i] < 0)
            problems.push_back("size table entry " + std::to_string(i) + " is negative (" +
                               std::to_string(header_.sizes[i]) + ")");
    int32_t expected = header_.sizes[SIZE_ARCHIVE_EXPECTED];
    if (expected != 0 && expected != fileLength) {
        std::string problem = "archive size: the header expects " + std::to_string(expected) + " bytes, the " +
                              (signature_ ? "signed " : "") + "file has " + std::to_string(fileLength) +
                              " (the stub refuses to start)";
        // A package whose expected size is its length before the signature
        // (and the signer's padding) was signed without making room for it.
        if (signature_ && expected <= signature_->offset && signature_->offset - expected < 8)
            problem += "; it was signed after its expected size was set: trnx sign sets it to the signed length";
        problems.push_back(problem);
    }
    return problems;
}

}  // namespace trnx::lib
