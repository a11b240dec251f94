#include "tools/library/stub_image.h"

#include "package/format.h"

#include <cstdio>
#include <cstring>

namespace trnx::lib {

size_t FindPayloadOffsetWord(const std::vector<uint8_t> &image) {
    static const uint8_t kMarker[PAYLOAD_MARKER_SIZE] = PAYLOAD_MARKER_BYTES;
    size_t found = 0;
    int count = 0;
    for (size_t i = 0; i + PAYLOAD_MARKER_SIZE <= image.size(); ++i) {
        if (std::memcmp(&image[i], kMarker, PAYLOAD_MARKER_SIZE) == 0) {
            found = i;
            ++count;
        }
    }
    if (count == 0) throw ImageError("payload-offset marker not found");
    if (count > 1) throw ImageError("payload-offset marker occurs " + std::to_string(count) + " times");
    size_t word = found + PAYLOAD_MARKER_SIZE;
    if (word + PAYLOAD_OFFSET_WORD_SIZE > image.size())
        throw ImageError("payload-offset marker at the end of the image");
    return word;
}

namespace {

// Bounds-checked view of the image: every access names the bytes it needs.
struct Reader {
    const std::vector<uint8_t> &bytes;
    const uint8_t *At(size_t offset, size_t length) const {
        if (offset > bytes.size() || length > bytes.size() - offset)
            throw ImageError("image truncated or corrupt");
        return bytes.data() + offset;
    }
    uint16_t U16(size_t offset) const { return LoadLe16(At(offset, 2)); }
    uint32_t U32(size_t offset) const { return LoadLe32(At(offset, 4)); }
};

struct Section {
    uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

}  // namespace

namespace {

// The headers of a PE32 image: where its optional header and sections are.
struct PeLayout {
    size_t optional = 0;
    std::vector<Section> sections;

    PeLayout(const Reader &r) {
        if (r.U16(0) != 0x5A4D) throw ImageError("not an executable image");
        uint32_t pe = r.U32(0x3C);
        if (r.U32(pe) != 0x00004550) throw ImageError("not a PE image");
        uint16_t sectionCount = r.U16(pe + 6);
        uint16_t optionalSize = r.U16(pe + 20);
        optional = pe + 24;
        if (r.U16(optional) != 0x10B) throw ImageError("not a PE32 image");
        size_t table = optional + optionalSize;
        for (unsigned i = 0; i < sectionCount; ++i) {
            size_t s = table + i * 40;
            sections.push_back({r.U32(s + 12), r.U32(s + 8), r.U32(s + 20), r.U32(s + 16)});
        }
    }
    // Data directory `index` of a PE32 optional header: address and size.
    uint32_t DirectoryRva(const Reader &r, unsigned index) const { return r.U32(optional + 96 + index * 8); }

    size_t ToFile(uint32_t rva) const {
        for (const Section &s : sections) {
            uint32_t extent = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
            if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) {
                if (rva - s.virtualAddress >= s.rawSize) break;
                return (size_t)s.rawOffset + (rva - s.virtualAddress);
            }
        }
        throw ImageError("address outside the image's sections");
    }
};

std::string ReadCString(const Reader &r, size_t offset) {
    std::string s;
    for (;;) {
        char c = (char)*r.At(offset++, 1);
        if (!c) return s;
        if (s.size() > 4096) throw ImageError("name too long");
        s.push_back(c);
    }
}

}  // namespace

// The certificate table's entry is data directory 4 of the optional header.
static const unsigned kCertificateDirectory = 4;

size_t PeCertificateDirectoryAt(const std::vector<uint8_t> &head) {
    Reader r{head};
    PeLayout pe(r);
    size_t at = pe.optional + 96 + kCertificateDirectory * 8;
    r.At(at, 8);
    return at;
}

PeCertificateTable ReadPeCertificateTable(const std::vector<uint8_t> &head, size_t fileSize) {
    Reader r{head};
    size_t at = PeCertificateDirectoryAt(head);
    PeCertificateTable table;
    table.fileOffset = r.U32(at);
    table.size = r.U32(at + 4);
    if (table.fileOffset == 0 || table.size == 0) return {};
    if (table.fileOffset > fileSize || table.size > fileSize - table.fileOffset)
        throw ImageError("the certificate table lies outside the file");
    return table;
}

std::vector<uint8_t> FirstPkcs7Certificate(const std::vector<uint8_t> &table) {
    // WIN_CERTIFICATE: dwLength at 0 (the entry's length, these 8 bytes
    // included), wRevision at 4, wCertificateType at 6, the certificate at 8.
    const size_t kEntryHeader = 8;
    const uint16_t kPkcsSignedData = 2;
    Reader r{table};
    uint32_t length = r.U32(0);
    if (length < kEntryHeader || length > table.size()) throw ImageError("certificate table entry corrupt");
    if (r.U16(6) != kPkcsSignedData) return {};
    return std::vector<uint8_t>(table.begin() + kEntryHeader, table.begin() + length);
}

PeSummary ReadPeSummary(const std::vector<uint8_t> &image) {
    Reader r{image};
    PeLayout pe(r);
    PeSummary out;
    out.entryPointRva = r.U32(pe.optional + 16);
    out.imageBase = r.U32(pe.optional + 28);
    out.subsystem = r.U16(pe.optional + 68);
    if (uint32_t exportRva = pe.DirectoryRva(r, 0)) {
        size_t dir = pe.ToFile(exportRva);
        uint32_t count = r.U32(dir + 24);
        if (count > 65536) throw ImageError("export table corrupt");
        size_t names = pe.ToFile(r.U32(dir + 32));
        for (uint32_t i = 0; i < count; ++i) out.exports.push_back(ReadCString(r, pe.ToFile(r.U32(names + 4 * i))));
    }
    if (uint32_t importRva = pe.DirectoryRva(r, 1)) {
        // Import descriptors of 20 bytes, ended by an all-zero one.
        for (size_t d = pe.ToFile(importRva);; d += 20) {
            uint32_t name = r.U32(d + 12);
            if (name == 0) break;
            if (out.imports.size() > 1024) throw ImageError("import table corrupt");
            out.imports.push_back(ReadCString(r, pe.ToFile(name)));
        }
    }
    return out;
}

std::vector<PeResource> ReadPeResources(const std::vector<uint8_t> &image) {
    Reader r{image};
    PeLayout pe(r);
    std::vector<PeResource> out;
    uint32_t resourceRva = pe.DirectoryRva(r, 2);
    if (resourceRva == 0) return out;
    size_t root = pe.ToFile(resourceRva);

    // Three levels: type, name, language.  Subdirectory offsets are
    // relative to the root; depth is fixed, so a loop in the file cannot
    // make this recurse.
    auto entries = [&](size_t dir) {
        std::vector<std::pair<uint32_t, uint32_t>> list;
        unsigned n = (unsigned)r.U16(dir + 12) + r.U16(dir + 14);
        for (unsigned i = 0; i < n; ++i)
            list.push_back({r.U32(dir + 16 + i * 8), r.U32(dir + 20 + i * 8)});
        return list;
    };
    const uint32_t kSubdir = 0x80000000u;
    for (auto [type, typeTarget] : entries(root)) {
        if ((type & kSubdir) || !(typeTarget & kSubdir)) continue;
        for (auto [name, nameTarget] : entries(root + (typeTarget & ~kSubdir))) {
            if ((name & kSubdir) || !(nameTarget & kSubdir)) continue;
            for (auto [lang, dataEntry] : entries(root + (nameTarget & ~kSubdir))) {
                if (dataEntry & kSubdir) continue;
                size_t e = root + dataEntry;
                PeResource res;
                res.type = type;
                res.name = name;
                res.language = lang;
                res.size = r.U32(e + 4);
                res.fileOffset = pe.ToFile(r.U32(e));
                r.At(res.fileOffset, res.size);
                out.push_back(res);
            }
        }
    }
    return out;
}

namespace {

// A version-block node: wLength, wValueLength, wType, a UTF-16 key, then
// padding to 4 bytes, the value and the children.
struct VersionNode {
    size_t start, end;       // the node's bytes
    std::string key;
    size_t valueOffset;      // after the key's padding
    uint16_t valueLength;    // in bytes for binary, in characters for text
    uint16_t type;           // 1 text, 0 binary
    size_t childrenOffset;
};

size_t Align4(size_t offset, size_t base) { return base + ((offset - base + 3) & ~(size_t)3); }

VersionNode ReadNode(const Reader &r, size_t start, size_t limit, size_t base) {
    VersionNode n{};
    n.start = start;
    uint16_t length = r.U16(start);
    if (length < 6 || start + length > limit) throw ImageError("version block corrupt");
    n.end = start + length;
    n.valueLength = r.U16(start + 2);
    n.type = r.U16(start + 4);
    size_t p = start + 6;
    for (;;) {
        if (p + 2 > n.end) throw ImageError("version block key unterminated");
        uint16_t c = r.U16(p);
        p += 2;
        if (c == 0) break;
        n.key.push_back(c < 0x80 ? (char)c : '?');
    }
    n.valueOffset = Align4(p, base);
    size_t valueBytes = n.type == 1 ? (size_t)n.valueLength * 2 : n.valueLength;
    if (n.valueOffset + valueBytes > n.end) throw ImageError("version value overruns its block");
    n.childrenOffset = Align4(n.valueOffset + valueBytes, base);
    return n;
}

std::vector<VersionNode> Children(const Reader &r, const VersionNode &parent, size_t base) {
    std::vector<VersionNode> list;
    size_t p = parent.childrenOffset;
    while (p + 6 <= parent.end) {
        VersionNode child = ReadNode(r, p, parent.end, base);
        list.push_back(child);
        p = Align4(child.end, base);
    }
    return list;
}

}  // namespace

VersionInfo ReadVersionInfo(const std::vector<uint8_t> &image, const PeResource &resource) {
    Reader r{image};
    size_t base = resource.fileOffset;
    VersionNode root = ReadNode(r, base, base + resource.size, base);
    if (root.key != "VS_VERSION_INFO" || root.valueLength < 52) throw ImageError("not a version block");
    VersionInfo info;
    size_t f = root.valueOffset;
    if (r.U32(f) != 0xFEEF04BD) throw ImageError("version block without its fixed part");
    info.fileVersionMs = r.U32(f + 8);
    info.fileVersionLs = r.U32(f + 12);
    info.productVersionMs = r.U32(f + 16);
    info.productVersionLs = r.U32(f + 20);
    info.fileOs = r.U32(f + 32);
    info.fileType = r.U32(f + 36);
    for (const VersionNode &block : Children(r, root, base)) {
        if (block.key != "StringFileInfo") continue;
        for (const VersionNode &table : Children(r, block, base)) {
            info.stringTable = table.key;
            for (const VersionNode &s : Children(r, table, base)) {
                VersionString vs;
                vs.key = s.key;
                vs.valueChars = s.valueLength;
                vs.fileOffset = s.valueOffset;
                for (size_t i = 0; i < s.valueLength; ++i) {
                    uint16_t c = r.U16(s.valueOffset + 2 * i);
                    if (c == 0) break;
                    vs.value.push_back(c < 0x80 ? (char)c : '?');
                }
                info.strings.push_back(vs);
            }
        }
    }
    return info;
}

}  // namespace trnx::lib

namespace trnx::lib {

namespace {

// UTF-8 to UTF-16 code units; false for a malformed sequence.
bool Utf16(const std::string &utf8, std::u16string *out) {
    out->clear();
    std::u32string codes;
    if (!DecodeUtf8(utf8, &codes)) return false;
    for (uint32_t code : codes) {
        if (code >= 0x10000) {
            code -= 0x10000;
            out->push_back((char16_t)(0xD800 + (code >> 10)));
            out->push_back((char16_t)(0xDC00 + (code & 0x3FF)));
        } else {
            out->push_back((char16_t)code);
        }
    }
    return true;
}

}  // namespace

void WriteVersionString(std::vector<uint8_t> &image, const std::string &key, const std::string &value) {
    std::u16string text;
    if (!Utf16(value, &text)) throw ImageError(key + " is not valid UTF-8 text");
    if (text.find(u'\0') != std::u16string::npos) throw ImageError(key + " holds a NUL character");
    for (const PeResource &res : ReadPeResources(image)) {
        if (res.type != kResourceTypeVersion) continue;
        for (const VersionString &field : ReadVersionInfo(image, res).strings) {
            if (field.key != key) continue;
            if (text.size() + 1 > field.valueChars) throw FieldTooLong(key, field.valueChars);
            for (size_t i = 0; i <= text.size(); ++i)
                StoreLe16(&image[field.fileOffset + 2 * i], i < text.size() ? (uint16_t)text[i] : 0);
            return;
        }
    }
    throw ImageError("the image has no version field " + key);
}

void SealImage(std::vector<uint8_t> &image) {
    Reader r{image};
    PeLayout pe(r);
    const size_t fileHeader = pe.optional - 20;
    constexpr size_t kTimeStampAt = 4;            // in the file header
    constexpr size_t kDirectoryTimeStampAt = 4;   // in export and resource directories
    r.At(fileHeader + kTimeStampAt, 4);
    StoreLe32(&image[fileHeader + kTimeStampAt], 0);
    if (uint32_t exportRva = pe.DirectoryRva(r, 0)) {
        size_t dir = pe.ToFile(exportRva);
        r.At(dir + kDirectoryTimeStampAt, 4);
        StoreLe32(&image[dir + kDirectoryTimeStampAt], 0);
    }
    if (uint32_t resourceRva = pe.DirectoryRva(r, 2)) {
        // The root and its subdirectories, two levels down.
        size_t root = pe.ToFile(resourceRva);
        std::vector<size_t> dirs{root};
        for (int level = 0; level < 2; ++level) {
            std::vector<size_t> next;
            for (size_t dir : dirs) {
                unsigned n = (unsigned)r.U16(dir + 12) + r.U16(dir + 14);
                for (unsigned i = 0; i < n; ++i) {
                    uint32_t target = r.U32(dir + 20 + i * 8);
                    if (target & 0x80000000u) next.push_back(root + (target & 0x7FFFFFFFu));
                }
            }
            for (size_t dir : dirs) {
                r.At(dir + kDirectoryTimeStampAt, 4);
                StoreLe32(&image[dir + kDirectoryTimeStampAt], 0);
            }
            dirs = next;
        }
        for (size_t dir : dirs) {
            r.At(dir + kDirectoryTimeStampAt, 4);
            StoreLe32(&image[dir + kDirectoryTimeStampAt], 0);
        }
    }
    // The image checksum, with the checksum field counted as 0.
    const size_t checksumAt = ImageChecksumAt(image);
    StoreLe32(&image[checksumAt], 0);
    ImageChecksum checksum;
    checksum.Add(image.data(), image.size());
    StoreLe32(&image[checksumAt], checksum.Value());
}

size_t ImageChecksumAt(const std::vector<uint8_t> &image) {
    constexpr size_t kChecksumAt = 64;  // in a PE32 optional header
    Reader r{image};
    PeLayout pe(r);
    r.At(pe.optional + kChecksumAt, 4);
    return pe.optional + kChecksumAt;
}

void ImageChecksum::Add(const uint8_t *bytes, size_t count) {
    length_ += count;
    size_t i = 0;
    if (pendingLow_ >= 0 && count > 0) {
        sum_ += (uint32_t)pendingLow_ | (uint32_t)bytes[0] << 8;
        sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
        pendingLow_ = -1;
        i = 1;
    }
    // The carries are folded once per word, so that the sum stays within
    // 17 bits whatever the file's length.
    for (; i + 1 < count; i += 2) {
        sum_ += LoadLe16(&bytes[i]);
        sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
    }
    if (i < count) pendingLow_ = bytes[i];
}

uint32_t ImageChecksum::Value() const {
    uint64_t sum = sum_;
    // A file of odd length ends with a word of one byte, its low one.
    if (pendingLow_ >= 0) {
        sum += (uint32_t)pendingLow_;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint32_t)(sum + length_);
}

}  // namespace trnx::lib
