// ZIP local headers of items in ZIP framing, and the names items take from
// them: a name from the package is taken only when it is safe to write a
// file under.
#include "tools/library/package_reader.h"

#include "package/bytes.h"
#include "package/format.h"
#include "package/item_names.h"

#include <algorithm>

namespace trnx::lib {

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
    if (!DecodeZipName(std::string(name.begin(), name.end()), LoadLe16(&h[ZIP_FLAGS_AT]), item))
        outcome.problems.push_back("its ZIP name " + item.zipName +
                                   " is not UTF-8, though the local header's flag says it is");
    item.storedCrc = LoadLe32(&h[ZIP_CRC_AT]);
    item.zipUnpacked = (int64_t)LoadLe32(&h[ZIP_SIZE_AT]);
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

// The local header's name `raw` into item.zipName in UTF-8: UTF-8 when
// general-purpose bit 11 is set, else code page 1252, the encoding trnx
// build wrote before it wrote UTF-8 with the flag (and the one the
// reference engine's script holds).  A flagged name that is not UTF-8 is
// kept escaped (EscapedBytes), marked malformed; false then.
bool PackageReader::DecodeZipName(const std::string &raw, uint16_t flags, PackageItem &item) {
    NameEncoding encoding = (flags & ZIP_FLAG_UTF8_NAME) ? NameEncoding::Utf8 : NameEncoding::CodePage1252;
    std::optional<std::string> name = DecodeItemName(raw, encoding);
    item.zipNameMalformed = !name;
    item.zipName = name ? *name : EscapedBytes(raw);
    return !item.zipNameMalformed;
}

// In ZIP framing the local header names the item: it is read ahead of the
// decoding, so that the item's sink is asked for under that name.  What
// the header gets wrong is found when the item is decoded, which reads it
// again.
void PackageReader::NameFromZipHeader(PackageItem &item) {
    if (!header_.ZipFraming() || item.size == 0) return;
    PackageItem probe = item;
    ItemOutcome ignored;
    if (item.offset < fileSize_ && ReadZipHeader(probe, ignored) != 0) {
        item.zipName = probe.zipName;
        item.zipNameMalformed = probe.zipNameMalformed;
    }
    AdoptZipName(item);
}

// An item without a name from the package takes its local header's name,
// when that name is well-formed and safe to write a file under.
void PackageReader::AdoptZipName(PackageItem &item) {
    if (item.nameKnown || item.zipName.empty() || item.zipNameMalformed || !IsSafeItemName(item.zipName)) return;
    item.name = item.zipName;
    item.nameKnown = true;
}

bool IsSafeItemName(const std::string &name) {
    return name.find('\0') == std::string::npos && IsWellFormedUtf8(name) && IsSafeRelativeName(name.c_str());
}

}  // namespace trnx::lib
