// The reader's side of the package layout, shared by the inspect verbs of
// trnx (info, list, test, extract): the payload offset, the header, and
// every item with its place, sizes, stored CRC-32 and name.
//
// The reader never lays a struct over file bytes: every field is loaded
// little-endian from a buffer whose length has been checked first.  Items
// are decoded by the stub's own decoder (ExtractItem, through
// decoder/item_decoding.h), so that what the reader accepts is what the
// stub and the engine accept.
//
// Items 1 to 3 lie where the size table says.  The items after the third
// are found by walking: in ZIP framing each local header gives the length
// of its item; in trailer framing an item ends where its DEFLATE stream
// ends, plus the 4-byte CRC-32 after it, so the stream is decoded to its
// final block to learn that.  The reader knows no engine's script itself:
// its user may give it a script reader (SetScriptItemsReader; trnx gives
// the reference engine's).  When that reader knows the script, its lines
// say each item's name, size, decoded length and CRC-32: every item is
// checked against its line, an empty item (which occupies no bytes) is
// known from it, and the walk goes on past a damaged item by the size its
// line gives, as the engine does.
//
// The reader's work is split by job: finding the package in its file or
// volumes (package_probe.cpp), the header's fields (header_fields.cpp),
// ZIP local headers and item names (zip_local_header.cpp), one item
// decoded and checked (item_checks.cpp), and the walk (package_walk.cpp).
#ifndef TRNX_TOOLS_LIBRARY_PACKAGE_READER_H
#define TRNX_TOOLS_LIBRARY_PACKAGE_READER_H

#include "package/format.h"
#include "tools/library/item_name_encoding.h"
#include "tools/library/package_error.h"
#include "tools/library/package_input.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trnx::lib {

// The package header, field by field.
struct PackageHeaderFields {
    uint8_t reserved = 0;
    std::array<uint8_t, HEADER_FLAG_BYTES> flags{};
    std::array<int16_t, HEADER_COLORS> colors{};  // start r, g, b; change r, g, b
    std::array<uint8_t, HEADER_EXTRA_BYTES> extra{};
    std::array<int32_t, HEADER_SIZES> sizes{};
    uint8_t charSet = 0;
    uint8_t pointSize = 0;
    uint8_t stringsLength = 0;
    std::string faceName, title, text;

    // The flag bits the stub reads, decoded.
    int PlacementMode() const;
    bool FramedWindow() const;
    bool ZipFraming() const;
    bool Gradient() const;
    bool CountBytes() const;
    bool ShowBackground() const;
};

// What an engine's script says of one of its items (the reference
// engine's: a `file` line).
// The script reader gives the name as the script spells it, in
// `nameEncoding`; the PackageReader hands it out decoded to UTF-8
// (ScriptItems, PackageItem::script), or, when it is malformed, escaped
// (EscapedBytes) with `nameMalformed` set.
struct ScriptItem {
    std::string name;  // relative, '\\' as separator
    NameEncoding nameEncoding = NameEncoding::CodePage1252;
    bool nameMalformed = false;
    int64_t packed = 0;
    int64_t unpacked = 0;
    uint32_t crc = 0;
};

// An empty folder an engine's script makes (the reference engine's: a
// `folder` line).  It takes no item.  Its name is given and handed out as
// an item's is (ScriptItem), without a trailing separator.
struct ScriptFolder {
    std::string name;  // relative, '\\' as separator
    NameEncoding nameEncoding = NameEncoding::CodePage1252;
    bool nameMalformed = false;
};

// What a script reader learns from a script: its items and its folders.
struct ScriptContents {
    std::vector<ScriptItem> items;      // items 4 and on, in order
    std::vector<ScriptFolder> folders;  // in the script's order
};

// One value of the stub image's version block.
struct StubVersionString {
    std::string key, value;
};

// One image of the stub's icon: its size and bits per pixel, as its icon
// group states them.
struct StubIconSize {
    unsigned width = 0, height = 0, bitCount = 0;
};

// Where an item lies and what the package says about it before decoding.
struct PackageItem {
    int index = 0;                 // 1 the splash, 2 the script, 3 the engine, 4 and on
    int64_t offset = 0;            // first byte of the item in the file
    int64_t size = -1;             // bytes in the file, framing included; -1 until walked
    std::string name;              // the name to show and extract under, UTF-8; never empty
    bool nameKnown = false;        // from the package (a ZIP name or the script), not made up
    std::string zipName;           // the local header's name in UTF-8, ZIP framing only
    bool zipNameMalformed = false; // the header's name is not in its encoding: zipName escapes it
    std::optional<uint32_t> storedCrc;        // known before decoding in ZIP framing
    std::optional<int64_t> expectedUnpacked;  // the size table's (items 1 and 2)
    std::optional<int64_t> zipUnpacked;       // the local header's uncompressed size, ZIP framing
    // Items 4 and on, when the script reader knows the script: what the
    // script says of the item (size in the package, decoded length,
    // CRC-32), which the engine checks the item against.
    std::optional<ScriptItem> script;

    // The decoded length the package declares before decoding: the size
    // table's, else the local header's.
    std::optional<int64_t> DeclaredUnpacked() const { return expectedUnpacked ? expectedUnpacked : zipUnpacked; }
};

// A code signature appended to the package (a PE certificate table at the
// end of the file, as a signer writes it).
struct PackageSignature {
    int64_t offset = 0;          // where the certificate table begins
    int64_t size = 0;            // its length, up to the end of the file
    std::vector<uint8_t> pkcs7;  // the first certificate's PKCS#7 signed data (DER); may be empty
};

// What decoding an item found.
struct ItemOutcome {
    bool decoded = false;          // the item was decoded (test, extract; list where needed)
    int64_t unpacked = -1;         // decoded bytes, when decoded
    uint32_t crc = 0;              // CRC-32 of the decoded bytes, when decoded
    std::vector<std::string> problems;  // empty: the item is sound (as far as it was read)
    bool Ok() const { return problems.empty(); }
};

// Receives an item's decoded bytes.  Write returns false when the bytes
// could not be stored; the item then ends as a failed write.
class ItemSink {
  public:
    virtual ~ItemSink() = default;
    virtual bool Write(const uint8_t *bytes, size_t count) = 0;
    // Why the last Write failed, for the message.
    virtual std::string Failure() const { return "cannot write the decoded bytes"; }
    // True when the sink keeps what it is given (a file, a buffer), which
    // is then bounded by the item's declared length (Walk); a sink that
    // only looks at the bytes is given the item whole, so that its decoded
    // length is known.
    virtual bool Keeps() const { return true; }
};

// What a walk found beyond single items.
struct WalkSummary {
    bool complete = true;               // false: stopped at an item whose end is unknown
    int items = 0;                      // items given to `done`
    std::vector<std::string> problems;  // e.g. a script naming more files than there are items
    int namedItems = -1;                // the items 4 and on the script names; -1: not known
};

// Reads a package's script (item 2, decoded) for the items and folders it
// names: what it says of items 4 and on, in order, and the empty folders
// it makes, or nothing when the script is not one this reader knows
// (another engine's, or a damaged one).
using ScriptItemsReader = std::function<std::optional<ScriptContents>(const std::vector<uint8_t> &script)>;

class PackageReader {
  public:
    // Opens `path` and reads its header.  Without `headerOffset` the header
    // is at the payload offset that the stub image holds after its marker;
    // with it, at that byte of the file (a payload in another file, as the
    // stub's redirect reads it).  Throws PackageReadError.
    PackageReader(const std::string &path, std::optional<int64_t> headerOffset = std::nullopt);
    // The same, from any input (a file, the parts of a package in volumes).
    PackageReader(std::unique_ptr<PackageInput> input, std::optional<int64_t> headerOffset = std::nullopt);
    ~PackageReader();
    PackageReader(const PackageReader &) = delete;
    PackageReader &operator=(const PackageReader &) = delete;

    const std::string &Path() const { return path_; }
    // The package file's length, all of it (a signature included): what the
    // stub compares with the expected size.
    int64_t FileSize() const { return fileLength_; }
    // Where the items end: the file's end, the signature's start, or the
    // end of the last volume.
    int64_t ItemsEnd() const { return fileSize_; }
    // The code signature, when the package carries one.  The items end
    // where it begins; a signer pads the file to a multiple of 8 bytes
    // with zeros before it, and the walk takes those for padding.
    const std::optional<PackageSignature> &Signature() const { return signature_; }
    // A package cut into volumes (format.h, EXTRA_VOLUME_SIZE_AT): the
    // volume size (0: one file), and the volume files found beside the
    // package.  Item offsets are then offsets in the whole payload: the
    // package file up to the end of item 3, then the volumes in order.
    int64_t VolumeSize() const { return volumeSize_; }
    std::vector<std::string> VolumePaths() const;
    int64_t PayloadOffset() const { return payloadOffset_; }
    bool HasStubImage() const { return hasStub_; }  // false with an explicit offset
    int64_t HeaderSize() const { return headerSize_; }
    const PackageHeaderFields &Header() const { return header_; }
    // The stub image's version strings; empty when there is no stub image
    // or its version block cannot be read (the stub never reads it).
    const std::vector<StubVersionString> &StubVersion() const { return version_; }
    // The level the stub image's manifest asks of Windows ("asInvoker",
    // "highestAvailable", "requireAdministrator"); empty when there is no
    // stub image or no manifest level this reader knows.
    const std::string &StubExecutionLevel() const { return executionLevel_; }
    // The sizes of the images of the stub's icon group 108, in the group's
    // order; empty when there is none.
    const std::vector<StubIconSize> &StubIconSizes() const { return iconSizes_; }
    // Problems of the package as a whole that the header shows: negative
    // sizes, an expected archive size that the file does not have.
    std::vector<std::string> HeaderProblems() const;

    enum class Decode {
        Always,      // every item is decoded and checked (test, extract)
        WhereNeeded  // only what the walk needs: the script for the names,
                     // trailer-framed items whose length or decoded size is unknown
    };
    // `sinkFor` is asked for each item before it is decoded; a null sink
    // decodes only to check.  A sink is given no more than the item's
    // declared decoded length (the smallest the package gives; 2 GiB - 1
    // bytes where it gives none): an item that decodes to more is damaged,
    // "decodes to more than ...", its sink stopped there.  `progress` gets the file bytes walked so far.
    // `done` gets each item after it was read.  The walk stops early when
    // the end of a damaged item cannot be found (the last item given to
    // `done` says why).  Throws PackageReadError when a sink fails.
    WalkSummary Walk(Decode decode, const std::function<ItemSink *(const PackageItem &)> &sinkFor,
              const std::function<void(const PackageItem &, const ItemOutcome &)> &done,
              const std::function<void(int64_t)> &progress = {});
    // Offset of the first item: the byte after the header.
    int64_t ItemsOffset() const { return payloadOffset_ + headerSize_; }

    // The script reader that names items 4 and on; without one (the
    // default) the script is not read for names, and those items keep
    // numbered names.  Set it before the first ScriptItems or Walk.
    void SetScriptItemsReader(ScriptItemsReader reader) {
        scriptReader_ = std::move(reader);
        scriptRead_ = false;
    }
    // What the script says of items 4 and on, in order, when the script
    // reader knows the script (empty otherwise).  Decodes the script item
    // on the first call, before any walk, so that a caller can know every
    // name before it writes the first item.
    const std::vector<ScriptItem> &ScriptItems();
    // The empty folders the script makes, names decoded as ScriptItems'
    // are (empty when the script reader does not know the script).
    // Decodes the script item on the first call, as ScriptItems does.
    const std::vector<ScriptFolder> &ScriptFolders();

  private:
    // The items lie no further than a 32-bit signed file offset reaches,
    // which is all the stub's own file calls reach.
    static constexpr int64_t kLargestPackage = 0x7FFFFFFF;
    // An item whose decoded length the package does not declare (the
    // engine item in trailer framing, an item no script names) is given to
    // its sink up to the 2 GiB - 1 bytes the stub's 32-bit signed counts
    // reach, and no further.
    static constexpr int64_t kLargestDecodedItem = 0x7FFFFFFF;
    struct WalkState;

    // Finding the package: the payload offset, the signature, the volumes
    // (package_probe.cpp).
    void FindPayloadOffset();
    void ReadVersion();
    void ReadSignature();
    bool IsSignaturePadding(int64_t at);
    void OpenVolumes();
    int64_t FirstVolumeEnd() const;
    void CheckVolumeCount();
    std::vector<uint8_t> ReadAt(int64_t offset, size_t count, const char *what);
    // The header's fields (header_fields.cpp).
    void ReadHeader();
    // ZIP local headers and the names items take from them
    // (zip_local_header.cpp).
    int64_t ReadZipHeader(PackageItem &item, ItemOutcome &outcome);
    void NameFromZipHeader(PackageItem &item);
    static bool DecodeZipName(const std::string &raw, uint16_t flags, PackageItem &item);
    static void AdoptZipName(PackageItem &item);
    // One item decoded and checked (item_checks.cpp).
    ItemOutcome DecodeItem(PackageItem &item, ItemSink *sink, bool lengthKnown,
                           const std::function<void(int64_t)> &progress);
    static std::string CutShortProblem(int64_t needed, int64_t room);
    static int64_t WriteBound(const PackageItem &item);
    static void CheckAgainstScript(const PackageItem &item, ItemOutcome &outcome);
    // The walk (package_walk.cpp).
    bool WalkFirstItem(int index, WalkState &walk);
    ItemOutcome ReadFirstItem(PackageItem &item, WalkState &walk);
    bool WalkEngineItem(int index, WalkState &walk);
    ItemOutcome ReadEngineItem(PackageItem &item, WalkState &walk);
    void Deliver(WalkState &walk, const PackageItem &item, const ItemOutcome &outcome);
    void NameItems(const std::vector<uint8_t> &script);

    std::unique_ptr<PackageInput> input_;
    std::string path_;
    int64_t fileSize_ = 0;    // the bytes the items lie in (see ItemsEnd)
    int64_t fileLength_ = 0;  // the package file's whole length
    std::optional<PackageSignature> signature_;
    int64_t volumeSize_ = 0;
    int64_t payloadOffset_ = 0;
    int64_t headerSize_ = 0;
    bool hasStub_ = false;
    PackageHeaderFields header_;
    std::vector<StubVersionString> version_;
    std::string executionLevel_;
    std::vector<StubIconSize> iconSizes_;
    ScriptItemsReader scriptReader_;       // empty: the script is not read for names
    std::vector<ScriptItem> scriptItems_;  // what the script says of items 4 and on
    std::vector<ScriptFolder> scriptFolders_;  // the empty folders it makes
    bool scriptKnown_ = false;             // the script reader knew the script
    bool scriptRead_ = false;
};

// True when the UTF-8 `name` ('/' or '\' as separators) stays inside
// whatever folder it is put under and names a file that Windows can make:
// well-formed UTF-8, no drive, no leading separator, no "." or ".."
// component, no device name, no character that Windows refuses
// (IsSafeRelativeName, package/item_names.h), and no NUL byte within it.
bool IsSafeItemName(const std::string &name);

}  // namespace trnx::lib

#endif
