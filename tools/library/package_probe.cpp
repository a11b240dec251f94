// Finding a package in its file: the payload offset after the stub image's
// marker (or one given), the stub's version block, a code signature at the
// file's end, and the volumes of a package cut into several files.
#include "tools/library/package_reader.h"

#include "package/bytes.h"
#include "package/format.h"
#include "tools/library/execution_level.h"
#include "tools/library/icon.h"
#include "tools/library/stub_image.h"
#include "tools/library/volumes.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace trnx::lib {

namespace {

const uint8_t kPayloadMarker[PAYLOAD_MARKER_SIZE] = PAYLOAD_MARKER_BYTES;

// The marker lies in the stub's initialised data, a few tens of kilobytes
// into the file; a file without it in its first 16 MiB is no package of
// ours, and scanning a large unrelated file to its end would only waste
// time.
constexpr int64_t kMarkerScanLimit = 16 << 20;
// The stub image is read whole for its version block only up to this size.
constexpr int64_t kStubReadLimit = 64 << 20;

}  // namespace

PackageReader::PackageReader(const std::string &path, std::optional<int64_t> headerOffset)
    : PackageReader(OpenPackageFile(path), headerOffset) {}

PackageReader::PackageReader(std::unique_ptr<PackageInput> input, std::optional<int64_t> headerOffset)
    : input_(std::move(input)), path_(input_->Name()), fileSize_(input_->Size()), fileLength_(fileSize_) {
    if (headerOffset) {
        if (*headerOffset < 0 || *headerOffset > fileSize_)
            throw PackageReadError("offset " + std::to_string(*headerOffset) + " lies outside the file (" +
                                       std::to_string(fileSize_) + " bytes)",
                                   path_, false);
        payloadOffset_ = *headerOffset;
    } else {
        FindPayloadOffset();
        hasStub_ = true;
    }
    ReadHeader();
    if (hasStub_) {
        ReadVersion();
        ReadSignature();
        OpenVolumes();
    }
}

PackageReader::~PackageReader() = default;

// `count` bytes at `offset` of the items' bytes; `what` names them in the
// error.  Throws PackageReadError, as damage when the range runs past the
// end.
std::vector<uint8_t> PackageReader::ReadAt(int64_t offset, size_t count, const char *what) {
    if (offset < 0 || offset > fileSize_ || (int64_t)count > fileSize_ - offset)
        throw PackageReadError(std::string("cut short inside ") + what,
                               path_ + " at offset " + std::to_string(offset), true);
    std::vector<uint8_t> bytes(count);
    if (!input_->Read(offset, bytes.data(), count))
        throw PackageReadError(std::string("cannot read ") + what, path_, false);
    return bytes;
}

// The payload offset is the 32-bit word right after the first marker in
// the file; the stub image ends there and the header begins.
void PackageReader::FindPayloadOffset() {
    const size_t chunk = 1 << 16;
    int64_t scanEnd = std::min(fileSize_, kMarkerScanLimit);
    std::vector<uint8_t> buffer;
    for (int64_t at = 0; at < scanEnd; at += chunk) {
        // Chunks overlap by 3 bytes so that a marker across a boundary is found.
        int64_t from = at >= 3 ? at - 3 : 0;
        size_t count = (size_t)std::min<int64_t>(scanEnd - from, (int64_t)chunk + (at - from));
        buffer = ReadAt(from, count, "the stub image");
        for (size_t i = 0; i + PAYLOAD_MARKER_SIZE <= buffer.size(); ++i) {
            if (std::memcmp(&buffer[i], kPayloadMarker, PAYLOAD_MARKER_SIZE) != 0) continue;
            int64_t markerAt = from + (int64_t)i;
            std::vector<uint8_t> word = ReadAt(markerAt + PAYLOAD_MARKER_SIZE, PAYLOAD_OFFSET_WORD_SIZE, "the payload offset word");
            int64_t offset = LoadLe32(word.data());
            if (offset < markerAt + 8 || offset > kLargestPackage)
                throw PackageReadError("not a package: the payload offset word holds " + std::to_string(offset),
                                       path_, false);
            if (offset > fileSize_)
                throw PackageReadError("cut short: the payload offset is " + std::to_string(offset) +
                                           ", the file has " + std::to_string(fileSize_) + " bytes",
                                       path_, true);
            payloadOffset_ = offset;
            return;
        }
    }
    throw PackageReadError("not a package: no payload offset marker in the stub image (a payload in another "
                           "file needs --offset)",
                           path_, false);
}

// The stub image's version strings, its manifest's execution level and its
// icon's sizes, for show; each left empty when it cannot be read.
void PackageReader::ReadVersion() {
    if (payloadOffset_ > kStubReadLimit) return;
    std::vector<uint8_t> image = ReadAt(0, (size_t)payloadOffset_, "the stub image");
    // The stub reads neither its manifest nor its icon group (Windows
    // does): a package without them works, and shows none.
    try {
        executionLevel_ = ExecutionLevelName(ReadExecutionLevel(image));
    } catch (const ImageError &) {
        executionLevel_.clear();
    }
    try {
        for (const IconGroupEntry &e : ReadIconGroup(image)) iconSizes_.push_back({e.width, e.height, e.bitCount});
    } catch (const ImageError &) {
        iconSizes_.clear();
    }
    try {
        const uint32_t kVersionResource = 16;
        for (const PeResource &resource : ReadPeResources(image)) {
            if (resource.type != kVersionResource) continue;
            for (const VersionString &s : ReadVersionInfo(image, resource).strings) version_.push_back({s.key, s.value});
            break;
        }
    } catch (const ImageError &) {
        // The stub never reads its version block; a package without a
        // readable one still works, so there is nothing to show.
        version_.clear();
    }
}

// A code signature that a signer appended to the file's end: the items
// end where it begins.
void PackageReader::ReadSignature() {
    // The headers of the stub image lie in its first kilobytes.
    const int64_t kHeadBytes = 4096;
    std::vector<uint8_t> head = ReadAt(0, (size_t)std::min(fileSize_, std::min(payloadOffset_, kHeadBytes)), "the stub image");
    try {
        PeCertificateTable table = ReadPeCertificateTable(head, (size_t)fileSize_);
        // A signer appends the table to the end of the file, after the
        // payload; a table anywhere else is not one we can step over.
        if (table.size == 0 || (int64_t)table.fileOffset < ItemsOffset() ||
            (int64_t)(table.fileOffset + table.size) != fileSize_)
            return;
        PackageSignature signature;
        signature.offset = (int64_t)table.fileOffset;
        signature.size = (int64_t)table.size;
        try {
            signature.pkcs7 = FirstPkcs7Certificate(ReadAt(signature.offset, table.size, "the certificate table"));
        } catch (const ImageError &) {
        }
        fileSize_ = signature.offset;
        signature_ = std::move(signature);
    } catch (const ImageError &) {
        // Not a PE image we can read: no signature to show.
    }
}

// A signer pads the file with zeros to a multiple of 8 bytes before it
// appends the certificate table; fewer than 8 zero bytes before the table
// are that padding, not an item.
bool PackageReader::IsSignaturePadding(int64_t at) {
    const int64_t kAlignment = 8;
    if (!signature_ || volumeSize_ != 0 || at >= fileSize_ || fileSize_ - at >= kAlignment) return false;
    for (uint8_t b : ReadAt(at, (size_t)(fileSize_ - at), "the signature's padding"))
        if (b != 0) return false;
    return true;
}

// Where the package file's own items end, and with them the first volume:
// after item 3, the last item the stub reads.  A negative size counts as
// none (HeaderProblems reports it).
int64_t PackageReader::FirstVolumeEnd() const {
    int64_t end = ItemsOffset();
    for (int entry : {SIZE_SPLASH_ITEM, SIZE_SCRIPT_ITEM, SIZE_ENGINE_ITEM})
        end += std::max<int32_t>(0, header_.sizes[entry]);
    return end;
}

// A package in volumes: the package file holds its items up to the end of
// item 3, the volumes beside it the rest.  A volume of the wrong length is
// damage, reported by its name; which volumes are missing shows once the
// script tells how long the items are (CheckVolumeCount).
void PackageReader::OpenVolumes() {
    volumeSize_ = (int64_t)LoadLe32(header_.extra.data() + EXTRA_VOLUME_SIZE_AT);
    if (volumeSize_ == 0) return;
    // Volumes lie beside a package file; an input of another kind (a
    // buffer) has nothing beside it.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error)) {
        volumeSize_ = 0;
        return;
    }
    const int64_t firstEnd = FirstVolumeEnd();
    if (firstEnd > fileSize_)
        throw PackageReadError("cut short: the package file ends inside the stub's own items", path_, true);
    input_ = OpenPackageVolumes(path_, firstEnd, volumeSize_);
    fileSize_ = input_->Size();
}

std::vector<std::string> PackageReader::VolumePaths() const { return input_->PartNames(); }

// Once the script tells the length of items 4 and on: the volumes they
// need, each present with its full length, and none beyond the last.
void PackageReader::CheckVolumeCount() {
    if (volumeSize_ == 0 || scriptItems_.empty()) return;
    int64_t total = 0;
    for (const ScriptItem &item : scriptItems_) total += item.packed;
    int64_t needed = (total + volumeSize_ - 1) / volumeSize_;
    std::vector<std::string> found = input_->PartNames();
    std::vector<std::string> beyond = input_->NamesBeyond();
    int64_t lastLength = total - (needed - 1) * volumeSize_;
    int64_t inVolumes = fileSize_ - FirstVolumeEnd();
    if ((int64_t)found.size() < needed) {
        // More volumes lie beyond the short one: it is the damaged one.
        if (!beyond.empty())
            throw PackageReadError("damaged volume: it holds " +
                                       std::to_string(inVolumes - ((int64_t)found.size() - 1) * volumeSize_) +
                                       " bytes, a volume of this package " + std::to_string(volumeSize_),
                               found.back(), true);
        throw PackageReadError("missing volume", VolumePath(path_, VOLUME_FIRST_NUMBER + (int)found.size()), true);
    }
    if ((int64_t)found.size() > needed || !beyond.empty()) {
        std::string last = needed > 0 ? found[(size_t)needed - 1] : path_;
        std::string stray = (int64_t)found.size() > needed ? found[(size_t)needed] : beyond.front();
        throw PackageReadError("a volume beyond the package's last one (" + last + ")", stray, true);
    }
    if (needed > 0 && inVolumes != total)
        throw PackageReadError("damaged volume: it holds " + std::to_string(inVolumes - (needed - 1) * volumeSize_) +
                                   " bytes, the items need " + std::to_string(lastLength),
                               found[(size_t)needed - 1], true);
}

}  // namespace trnx::lib
