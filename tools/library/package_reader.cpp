#include "tools/library/package_reader.h"

#include "decoder/decoder.h"
#include "engine/reference/install_script.h"
#include "package/bytes.h"
#include "package/format.h"
#include "stub/package_header.h"
#include "tools/library/stub_image.h"
#include "tools/library/volumes.h"
#include "record/stub_record.h"

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <limits>

namespace trnx::lib {

namespace {

// The package's numbers are those of package/format.h.
const uint8_t kPayloadMarker[PAYLOAD_MARKER_SIZE] = PAYLOAD_MARKER_BYTES;

// The marker lies in the stub's initialised data, a few tens of kilobytes
// into the file; a file without it in its first 16 MiB is no package of
// ours, and scanning a large unrelated file to its end would only waste
// time.
constexpr int64_t kMarkerScanLimit = 16 << 20;
// The stub image is read whole for its version block only up to this size.
constexpr int64_t kStubReadLimit = 64 << 20;
// The items can lie no further than a 32-bit signed file offset reaches,
// which is all the stub's own file calls reach.
constexpr int64_t kLargestPackage = std::numeric_limits<int32_t>::max();
// The script is kept in memory to learn the items' names; a reference
// engine script is text of a few kilobytes.
constexpr size_t kScriptKeepLimit = 16 << 20;

// The decoder reaches its output only through pfnFileWrite; this one hands
// the window to the current walk's sink and tells the walk how far the
// input has got.  One extraction runs at a time, so one set of statics.
struct CurrentDecode {
    ItemSink *sink = nullptr;
    bool failed = false;
    int64_t written = 0;
    int64_t dataStart = 0;  // file offset of the item's first compressed byte
    int64_t dataLimit = 0;  // compressed bytes ExtractItem was told of
    int64_t walkBase = 0;   // progress counts from here
    const std::function<void(int64_t)> *progress = nullptr;
    PackageInput *input = nullptr;
};
CurrentDecode gDecode;

// The decoder ran out of the current part's bytes: the input's next part,
// if it has one, goes on at the archive position.
// Where the next byte lies comes from the handle's own position: the
// decoder's lArchivePos counts compressed bytes only, not the framing.  A
// read that runs dry inside a part (the end of an item) is no part change.
int WINAPI NextPartPrompt(LONG, LONG) {
    if (!gDecode.input) return 1;
    int64_t offset = (int64_t)gStub.lDiskBase + _llseek(gStub.hInput, 0, FILE_CURRENT);
    int64_t base = 0;
    HFILE next = gDecode.input->NextPart(offset, &base);
    if (next == HFILE_ERROR || next == gStub.hInput) return 1;
    gStub.hArchive = next;
    gStub.lDiskBase = (LONG)base;
    gStub.lArchivePos = (LONG)offset;
    return 0;
}

// Compressed bytes of the current item that the decoder has taken so far:
// read from the file, less what still waits in the input buffer, plus the
// fill bytes handed out past the end of the data.
int64_t ConsumedInput() {
    int64_t read = gDecode.dataLimit - gStub.lInRemaining;
    return read - ((int64_t)gStub.nInCount - (int64_t)(int32_t)gStub.nInPos) + gPriv.nFillBytes;
}

int WINAPI SinkWrite(HFILE, LPCVOID bytes, UINT count) {
    gDecode.written += count;
    if (gDecode.sink && !gDecode.failed && !gDecode.sink->Write((const uint8_t *)bytes, count)) gDecode.failed = true;
    if (gDecode.progress && *gDecode.progress)
        (*gDecode.progress)(gDecode.dataStart + ConsumedInput() - gDecode.walkBase);
    return gDecode.failed ? -1 : (int)count;
}

void InitDecoderOnce() {
    static bool ready = false;
    if (ready) return;
    if (!InitBuffers()) throw std::bad_alloc();
    ready = true;
}

// Captures the script for the names while passing it on.
class TeeSink : public ItemSink {
  public:
    TeeSink(ItemSink *next, std::vector<uint8_t> *copy) : next_(next), copy_(copy) {}
    bool Write(const uint8_t *bytes, size_t count) override {
        if (copy_->size() + count <= kScriptKeepLimit) copy_->insert(copy_->end(), bytes, bytes + count);
        return !next_ || next_->Write(bytes, count);
    }
    std::string Failure() const override { return next_ ? next_->Failure() : ItemSink::Failure(); }

  private:
    ItemSink *next_;
    std::vector<uint8_t> *copy_;
};

}  // namespace

int PackageHeaderFields::PlacementMode() const { return flags[0] & HF0_PLACEMENT_MASK; }
bool PackageHeaderFields::FramedWindow() const { return (flags[0] & HF0_FRAMED) != 0; }
bool PackageHeaderFields::ZipFraming() const { return (flags[1] & HF1_ZIP_FRAMING) != 0; }
bool PackageHeaderFields::Gradient() const { return (flags[1] & HF1_NO_GRADIENT) == 0; }
bool PackageHeaderFields::CountBytes() const { return (flags[2] & HF2_COUNT_BYTES) != 0; }
bool PackageHeaderFields::ShowBackground() const { return (flags[3] & HF3_SHOW_BACKGROUND) != 0; }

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
    int64_t firstEnd = ItemsOffset();
    for (int entry : {SIZE_SPLASH_ITEM, SIZE_SCRIPT_ITEM, SIZE_ENGINE_ITEM})
        firstEnd += std::max<int32_t>(0, header_.sizes[entry]);
    if (firstEnd > fileSize_)
        throw PackageReadError("cut short: the package file ends inside the stub's own items", path_, true);
    input_ = OpenPackageVolumes(path_, firstEnd, volumeSize_);
    fileSize_ = input_->Size();
}

std::vector<std::string> PackageReader::VolumePaths() const { return input_->PartNames(); }

// Once the script tells the length of items 4 and on: the volumes they
// need, each present with its full length.
void PackageReader::CheckVolumeCount() {
    if (volumeSize_ == 0 || scriptItems_.empty()) return;
    int64_t total = 0;
    for (const ScriptItem &item : scriptItems_) total += item.packed;
    int64_t needed = (total + volumeSize_ - 1) / volumeSize_;
    std::vector<std::string> found = input_->PartNames();
    if ((int64_t)found.size() < needed)
        throw PackageReadError("missing volume", VolumePath(path_, VOLUME_FIRST_NUMBER + (int)found.size()), true);
    int64_t lastLength = total - (needed - 1) * volumeSize_;
    int64_t itemsStart = ItemsOffset() + std::max<int32_t>(0, header_.sizes[SIZE_SPLASH_ITEM]) +
                         std::max<int32_t>(0, header_.sizes[SIZE_SCRIPT_ITEM]) +
                         std::max<int32_t>(0, header_.sizes[SIZE_ENGINE_ITEM]);
    if (needed > 0 && fileSize_ - itemsStart != total)
        throw PackageReadError("damaged volume: it holds " +
                                   std::to_string(fileSize_ - itemsStart - (needed - 1) * volumeSize_) +
                                   " bytes, the items need " + std::to_string(lastLength),
                               found[(size_t)needed - 1], true);
}

PackageReader::~PackageReader() = default;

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
    // Three strings, each up to its zero byte; a block short of
    // terminators ends the strings early, as the stub's zero-filled buffer
    // does.
    std::string *parts[3] = {&header_.faceName, &header_.title, &header_.text};
    size_t at = 0;
    for (std::string *part : parts) {
        size_t start = std::min(at, strings.size());
        size_t end = start;
        while (end < strings.size() && strings[end] != 0) ++end;
        part->assign(strings.begin() + (long)start, strings.begin() + (long)end);
        at = end + 1;
    }
    headerSize_ = PACKAGE_HEADER_FIXED_SIZE + header_.stringsLength;
}

void PackageReader::ReadVersion() {
    if (payloadOffset_ > kStubReadLimit) return;
    try {
        std::vector<uint8_t> image = ReadAt(0, (size_t)payloadOffset_, "the stub image");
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

std::vector<std::string> PackageReader::HeaderProblems() const {
    const int64_t fileSize_ = fileLength_;  // the stub sees the whole file
    std::vector<std::string> problems;
    static const int kStubSizes[] = {SIZE_SPLASH_ITEM, SIZE_SPLASH_DECODED, SIZE_SCRIPT_ITEM, SIZE_SCRIPT_DECODED,
                                     SIZE_ENGINE_ITEM};
    for (int i : kStubSizes)
        if (header_.sizes[i] < 0)
            problems.push_back("size table entry " + std::to_string(i) + " is negative (" +
                               std::to_string(header_.sizes[i]) + ")");
    int32_t expected = header_.sizes[SIZE_ARCHIVE_EXPECTED];
    if (expected != 0 && expected != fileSize_) {
        std::string problem = "archive size: the header expects " + std::to_string(expected) + " bytes, the " +
                              (signature_ ? "signed " : "") + "file has " + std::to_string(fileSize_) +
                              " (the stub refuses to start)";
        // A package whose expected size is its length before the signature
        // (and the signer's padding) was signed without making room for it.
        if (signature_ && expected <= signature_->offset && signature_->offset - expected < 8)
            problem += "; it was signed after its expected size was set: trnx sign sets it to the signed length";
        problems.push_back(problem);
    }
    return problems;
}

// Reads the item's local header: its name, stored CRC-32 and sizes, and
// for a walked item (size still -1) its size.  Returns the length of the
// framing (30 + name + extra field), or 0 when the header cannot be read
// or, for a walked item, has no signature; what is wrong goes to `outcome`.
int64_t PackageReader::ReadZipHeader(PackageItem &item, ItemOutcome &outcome) {
    int64_t room = fileSize_ - item.offset;
    if (item.size >= 0) room = std::min(room, item.size);
    if (room < (int64_t)ZIP_LOCAL_HEADER_SIZE) {
        outcome.problems.push_back("cut short inside its ZIP local header");
        return 0;
    }
    std::vector<uint8_t> h = ReadAt(item.offset, ZIP_LOCAL_HEADER_SIZE, "a ZIP local header");
    if (LoadLe32(&h[ZIP_SIGNATURE_AT]) != ZIP_LOCAL_SIGNATURE) {
        outcome.problems.push_back("no ZIP local header signature");
        // The stub does not look at the signature; but where the item's
        // length must come from the header, a header without one is not
        // to be trusted.
        if (item.size < 0) return 0;
    }
    size_t nameLength = LoadLe16(&h[ZIP_NAME_LENGTH_AT]);
    size_t extraLength = LoadLe16(&h[ZIP_EXTRA_LENGTH_AT]);
    int64_t compressed = LoadLe32(&h[ZIP_PACKED_SIZE_AT]);
    int64_t framing = (int64_t)(ZIP_LOCAL_HEADER_SIZE + nameLength + extraLength);
    if (room < framing) {
        outcome.problems.push_back("cut short inside its ZIP local header's name or extra field");
        return 0;
    }
    std::vector<uint8_t> name = ReadAt(item.offset + (int64_t)ZIP_LOCAL_HEADER_SIZE, nameLength, "a ZIP item name");
    item.zipName.assign(name.begin(), name.end());
    item.storedCrc = LoadLe32(&h[ZIP_CRC_AT]);
    item.expectedUnpacked = (int64_t)LoadLe32(&h[ZIP_SIZE_AT]);
    uint16_t method = LoadLe16(&h[ZIP_METHOD_AT]);
    if (compressed > 0 && method != ZIP_METHOD_DEFLATE)
        outcome.problems.push_back("compression method " + std::to_string(method) +
                                   " in the local header; the stub decodes only DEFLATE");
    if (item.size < 0) {
        item.size = framing + compressed;
    } else if (framing + compressed != item.size) {
        outcome.problems.push_back("the local header's compressed size (" + std::to_string(compressed) +
                                   ") does not fit the item's size (" + std::to_string(item.size) + ")");
    }
    return framing;
}

// Decodes one item with ExtractItem from the file, as the stub would.
// `lengthKnown`: the item's size is given (items 1 to 3, ZIP framing);
// else the item is trailer-framed and ends 4 bytes after its stream.
ItemOutcome PackageReader::DecodeItem(PackageItem &item, ItemSink *sink, bool lengthKnown,
                                      const std::function<void(int64_t)> &progress) {
    ItemOutcome outcome;
    const bool zip = header_.ZipFraming();
    int64_t framing = 0;
    const bool walked = item.index > 3;
    if (lengthKnown && item.size == 0) {
        // An item of size 0 occupies no bytes and decodes to nothing; the
        // stub reads nothing for it, not even a ZIP local header.
        outcome.decoded = true;
        outcome.unpacked = 0;
        if (item.expectedUnpacked && *item.expectedUnpacked != 0)
            outcome.problems.push_back("empty, the package says it decodes to " +
                                       std::to_string(*item.expectedUnpacked) + " bytes");
        return outcome;
    }
    if (zip) {
        framing = ReadZipHeader(item, outcome);
        if (framing == 0) return outcome;
        lengthKnown = true;
    }
    int64_t itemSize = lengthKnown ? item.size : std::min(fileSize_ - item.offset, kLargestPackage);
    if (itemSize > fileSize_ - item.offset) {
        outcome.problems.push_back("cut short: the item needs " + std::to_string(itemSize) + " bytes, the file ends " +
                                   std::to_string(fileSize_ - item.offset) + " bytes after its start");
        // Its end is not in the file, so nothing after it can be found.
        if (walked) item.size = -1;
        return outcome;
    }
    if (!zip && itemSize > 0 && itemSize < ITEM_TRAILER_SIZE) {
        outcome.problems.push_back("too small for its CRC-32 trailer (" + std::to_string(itemSize) + " bytes)");
        return outcome;
    }

    InitDecoderOnce();
    gStub.fCancel = 0;
    gStub.bError = 0;
    for (int i = 0; i < HEADER_FLAG_BYTES; ++i) gStub.abHeaderFlags[i] = header_.flags[i];
    gStub.pfnFileWrite = SinkWrite;
    gStub.pfnUpdateScreen = nullptr;
    gPriv.pfnDiskPrompt = NextPartPrompt;
    gStub.pMemOut = nullptr;
    gPriv.pMemEnd = nullptr;
    int64_t base = 0;
    HFILE handle = input_->DecoderHandle(item.offset, &base);
    if (handle == HFILE_ERROR) throw PackageReadError("cannot read", path_ + " at offset " + std::to_string(item.offset), false);
    gStub.hArchive = handle;
    gStub.lArchivePos = (LONG)item.offset;
    gStub.lDiskBase = (LONG)base;
    gStub.nOutPos = 0;
    gStub.nInCount = 0;
    gStub.nInPos = 0;
    gPriv.nFillBytes = 0;
    gDecode = CurrentDecode();
    gDecode.sink = sink;
    gDecode.dataStart = item.offset + framing;
    gDecode.dataLimit = itemSize == 0 ? 0 : itemSize - (zip ? framing : ITEM_TRAILER_SIZE);
    gDecode.walkBase = ItemsOffset();
    gDecode.progress = &progress;
    gDecode.input = input_.get();

    DWORD stored = 0;
    int result = ExtractItem(handle, 1, (LONG)itemSize, &stored);
    // An item that failed leaves its tables in the arena; the next item
    // starts from an empty one.
    while (gStub.nArenaUsers != 0) ArenaFree(nullptr);
    gDecode.progress = nullptr;
    gDecode.input = nullptr;
    if (gDecode.failed) throw PackageReadError(sink ? sink->Failure() : "cannot write", item.name, false);

    const bool streamRead = gDecode.dataLimit > 0;
    if (result != 0) {
        if (gStub.lInRemaining == 0 && gPriv.nFillBytes > FILL_BYTES_MAX)
            outcome.problems.push_back(lengthKnown ? "the DEFLATE stream runs past the item's end"
                                                   : "cut short: the DEFLATE stream runs past the end of the file");
        else
            outcome.problems.push_back("bad DEFLATE data");
        if (!lengthKnown) item.size = -1;
        return outcome;
    }
    outcome.decoded = true;
    outcome.unpacked = gDecode.written;
    outcome.crc = streamRead ? gStub.lCrc : 0;

    int64_t consumed = streamRead ? ConsumedInput() : 0;
    if (consumed > gDecode.dataLimit) {
        outcome.problems.push_back(lengthKnown ? "the DEFLATE stream runs past the item's end"
                                               : "cut short: the DEFLATE stream runs past the end of the file");
        if (!lengthKnown) item.size = -1;
        return outcome;
    }
    if (lengthKnown && consumed < gDecode.dataLimit)
        outcome.problems.push_back("the DEFLATE stream ends " + std::to_string(gDecode.dataLimit - consumed) +
                                   " bytes before the item's end");
    if (!lengthKnown) item.size = itemSize == 0 ? 0 : consumed + ITEM_TRAILER_SIZE;
    if (!zip && item.size > 0)
        item.storedCrc = LoadLe32(ReadAt(item.offset + item.size - ITEM_TRAILER_SIZE, ITEM_TRAILER_SIZE, "a CRC-32 trailer").data());
    if (item.storedCrc && *item.storedCrc != outcome.crc)
        outcome.problems.push_back("CRC-32 mismatch: stored " + Hex32(*item.storedCrc) + ", the data gives " +
                                   Hex32(outcome.crc));
    if (item.expectedUnpacked && *item.expectedUnpacked != outcome.unpacked)
        outcome.problems.push_back("decodes to " + std::to_string(outcome.unpacked) + " bytes, " +
                                   (zip && item.index > 3 ? "the local header" : "the package") + " says " +
                                   std::to_string(*item.expectedUnpacked));
    return outcome;
}

void PackageReader::NameItems(const std::vector<uint8_t> &script) {
    scriptItems_.clear();
    scriptRead_ = true;
    auto parsed = std::make_unique<InstallScript>();
    char why[SCRIPT_WHY_ROOM];
    // A script the reference engine would refuse is another engine's
    // script, or a damaged one: its items keep their numbered names.
    if (ParseInstallScript((const char *)script.data(), (long)script.size(), parsed.get(), why) != 0) return;
    for (const ScriptFile &file : parsed->files)
        scriptItems_.push_back({file.szName, file.lPacked, file.lUnpacked, (uint32_t)file.lCrc});
    CheckVolumeCount();
}

const std::vector<ScriptItem> &PackageReader::ScriptItems() {
    if (scriptRead_) return scriptItems_;
    scriptRead_ = true;
    // The script is item 2, right after the splash; both lie where the
    // size table says.
    int64_t room = fileSize_ - ItemsOffset();
    int64_t splash = header_.sizes[SIZE_SPLASH_ITEM], size = header_.sizes[SIZE_SCRIPT_ITEM];
    if (splash < 0 || size < 0 || splash > room || size > room - splash) return scriptItems_;
    PackageItem item;
    item.index = 2;
    item.offset = ItemsOffset() + splash;
    item.size = size;
    item.name = "script";
    std::vector<uint8_t> text;
    TeeSink tee(nullptr, &text);
    ItemOutcome outcome = DecodeItem(item, &tee, true, {});
    if (outcome.decoded) NameItems(text);
    return scriptItems_;
}

// What the script's `file` line says against what the item holds; the
// reference engine refuses an item that differs.
static void CheckAgainstScript(const PackageItem &item, ItemOutcome &outcome) {
    const ScriptItem &line = *item.script;
    if (item.size >= 0 && item.size != line.packed)
        outcome.problems.push_back("the script gives its size in the package as " + std::to_string(line.packed) +
                                   ", the item has " + std::to_string(item.size) + " bytes");
    int64_t unpacked = outcome.decoded ? outcome.unpacked : item.expectedUnpacked.value_or(line.unpacked);
    if (unpacked != line.unpacked)
        outcome.problems.push_back("decodes to " + std::to_string(unpacked) + " bytes, the script says " +
                                   std::to_string(line.unpacked));
    std::optional<uint32_t> crc = outcome.decoded ? std::optional<uint32_t>(outcome.crc) : item.storedCrc;
    if (crc && *crc != line.crc)
        outcome.problems.push_back("CRC-32 " + Hex32(*crc) + ", the script says " + Hex32(line.crc));
}

WalkSummary PackageReader::Walk(Decode decode, const std::function<ItemSink *(const PackageItem &)> &sinkFor,
                                const std::function<void(const PackageItem &, const ItemOutcome &)> &done,
                                const std::function<void(int64_t)> &progress) {
    WalkSummary summary;
    const bool zip = header_.ZipFraming();
    scriptItems_.clear();
    scriptRead_ = false;
    int64_t at = ItemsOffset();
    // In ZIP framing the local header names the item: it is read before the
    // sink is asked for, so that the item is written under that name.
    auto nameFromZipHeader = [&](PackageItem &item) {
        if (!zip || item.size == 0) return;
        PackageItem probe = item;
        ItemOutcome scratch;
        if (item.offset < fileSize_ && ReadZipHeader(probe, scratch) != 0) item.zipName = probe.zipName;
        if (!item.nameKnown && !item.zipName.empty() && IsSafeItemName(item.zipName)) {
            item.name = item.zipName;
            item.nameKnown = true;
        }
    };

    // Items 1 to 3 lie where the size table says, as the stub reads them.
    struct FirstItem {
        int sizeEntry, decodedEntry;
        const char *name;
    };
    static const FirstItem kFirst[3] = {{SIZE_SPLASH_ITEM, SIZE_SPLASH_DECODED, "splash.bmp"},
                                        {SIZE_SCRIPT_ITEM, SIZE_SCRIPT_DECODED, "script"},
                                        {SIZE_ENGINE_ITEM, -1, "engine.dll"}};
    for (int index = 1; index <= 3; ++index) {
        const FirstItem &first = kFirst[index - 1];
        PackageItem item;
        item.index = index;
        item.offset = at;
        item.size = header_.sizes[first.sizeEntry];
        item.name = first.name;
        if (first.decodedEntry >= 0) item.expectedUnpacked = header_.sizes[first.decodedEntry];
        ItemOutcome outcome;
        if (item.size < 0) {
            outcome.problems.push_back("its size in the size table is negative (" + std::to_string(item.size) + ")");
        } else if (item.size > fileSize_ - at) {
            outcome.problems.push_back("cut short: the item needs " + std::to_string(item.size) +
                                       " bytes, the file ends " + std::to_string(fileSize_ - at) +
                                       " bytes after its start");
        }
        if (!outcome.Ok()) {
            done(item, outcome);
            summary.items++;
            summary.complete = false;
            return summary;
        }
        std::vector<uint8_t> script;
        bool mustDecode = decode == Decode::Always || index == 2 || (!zip && index == 3);
        if (mustDecode) {
            nameFromZipHeader(item);
            ItemSink *sink = sinkFor ? sinkFor(item) : nullptr;
            TeeSink tee(sink, &script);
            outcome = DecodeItem(item, index == 2 ? &tee : sink, true, progress);
        } else if (item.size == 0) {
            // An empty item occupies nothing, in either framing.
        } else if (zip) {
            ReadZipHeader(item, outcome);
        } else if (item.size >= ITEM_TRAILER_SIZE) {
            item.storedCrc = LoadLe32(ReadAt(at + item.size - ITEM_TRAILER_SIZE, ITEM_TRAILER_SIZE, "a CRC-32 trailer").data());
        }
        if (zip && !item.zipName.empty() && IsSafeItemName(item.zipName)) {
            item.name = item.zipName;
            item.nameKnown = true;
        }
        if (index == 2 && outcome.decoded) NameItems(script);
        at += item.size;
        done(item, outcome);
        summary.items++;
        if (progress) progress(at - ItemsOffset());
    }

    // Items 4 and on, walked to the end of the file, and on to the last
    // item the script names: empty items occupy no bytes, so only the
    // script knows of those at the very end.
    for (int index = FIRST_ENGINE_ITEM;; ++index) {
        size_t nth = (size_t)(index - FIRST_ENGINE_ITEM);
        if (at >= fileSize_ && nth >= scriptItems_.size()) break;
        if (nth >= scriptItems_.size() && IsSignaturePadding(at)) break;
        PackageItem item;
        item.index = index;
        item.offset = at;
        if (nth < scriptItems_.size()) {
            item.script = scriptItems_[nth];
            item.name = item.script->name;
            item.nameKnown = true;
        } else {
            item.name = "item" + std::to_string(index);
        }
        ItemOutcome outcome;
        if (item.script && item.script->packed == 0) {
            // The script says the item is empty: it occupies no bytes.
            item.size = 0;
            outcome = DecodeItem(item, decode == Decode::Always && sinkFor ? sinkFor(item) : nullptr, true, progress);
        } else if (at >= fileSize_) {
            outcome.problems.push_back("missing: the package ends before it");
        } else if (!zip && fileSize_ - at < ITEM_TRAILER_SIZE) {
            outcome.problems.push_back(std::to_string(fileSize_ - at) +
                                       " stray bytes after the last item, too few for an item");
        } else if (zip && decode == Decode::WhereNeeded) {
            if (ReadZipHeader(item, outcome) == 0) item.size = -1;
            if (item.size > fileSize_ - at) {
                outcome.problems.push_back("cut short: the item needs " + std::to_string(item.size) +
                                           " bytes, the file ends " + std::to_string(fileSize_ - at) +
                                           " bytes after its start");
                item.size = -1;
            }
        } else {
            nameFromZipHeader(item);
            outcome = DecodeItem(item, sinkFor ? sinkFor(item) : nullptr, false, progress);
        }
        if (item.script) CheckAgainstScript(item, outcome);
        if (zip && !item.nameKnown && !item.zipName.empty() && IsSafeItemName(item.zipName)) {
            item.name = item.zipName;
            item.nameKnown = true;
        }
        // A damaged item's end cannot be trusted, or found at all, from its
        // own bytes; the script's size still tells where the engine looks
        // for the next item.
        if (!outcome.Ok() && item.script && item.script->packed > 0 && item.script->packed <= fileSize_ - at)
            item.size = item.script->packed;
        done(item, outcome);
        summary.items++;
        if (item.size < 0 || (item.size == 0 && !item.script)) {
            // The end of this item is unknown (or it would not advance):
            // the rest of the file cannot be walked.
            summary.complete = false;
            break;
        }
        at += item.size;
        if (progress) progress(at - ItemsOffset());
    }
    return summary;
}

bool IsSafeItemName(const std::string &name) {
    if (name.empty() || name.size() >= SCRIPT_NAME_ROOM) return false;
    if (name.find('\0') != std::string::npos) return false;
    return IsSafeRelativeName(name.c_str());
}

}  // namespace trnx::lib
