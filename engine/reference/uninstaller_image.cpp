// The uninstaller's image, made from the running package
// (uninstaller_image.h).
#include "engine/reference/uninstaller_image.h"

#include "engine/reference/engine_state.h"
#include "engine/reference/item_crc.h"
#include "engine/reference/wide_text.h"
#include "package/format.h"

#include <string.h>

namespace reference_engine {

namespace {

// A stored DEFLATE block: its header byte (the final block, type 00) and
// the two 16-bit lengths, LEN and its complement.  One block holds 65535
// bytes, more than any uninstaller's script.
const unsigned char kStoredFinalBlock = 0x01;
const size_t kStoredBlockLimit = 65535;

// The PE header's fields that describe a signature at the file's end:
// e_lfanew at 0x3C names the "PE\0\0" signature; the optional header
// follows 24 bytes on, its checksum at 64 and, in a PE32 image (magic
// 0x10B), the certificate table's directory entry at 128.  The
// uninstaller leaves the installer's signature behind, so these go to 0.
const size_t kNewHeaderAt = 0x3C;
const size_t kOptionalHeaderFromSignature = 24;
const size_t kChecksumAt = 64;
const size_t kCertificateEntryAt = 128;
const unsigned kPe32Magic = 0x10B;

void PutLe(std::string &s, size_t at, unsigned long value, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + (size_t)i] = (char)((value >> (8 * i)) & 0xFF);
}

unsigned long GetLe(const std::string &s, size_t at, int bytes) {
    unsigned long v = 0;
    for (int i = bytes; i-- > 0;) v = (v << 8) | (unsigned char)s[at + (size_t)i];
    return v;
}

void AppendLe(std::string &s, unsigned long value, int bytes) {
    for (int i = 0; i < bytes; ++i) s += (char)((value >> (8 * i)) & 0xFF);
}

// Reads `count` bytes at `offset` of `file` onto the end of `out`.
bool ReadAt(HANDLE file, LONG offset, LONG count, std::string &out) {
    if (offset < 0 || count < 0) return false;
    if (SetFilePointer(file, offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    size_t start = out.size();
    out.resize(start + (size_t)count);
    DWORD got = 0;
    return count == 0 || (ReadFile(file, &out[start], (DWORD)count, &got, nullptr) && got == (DWORD)count);
}

// Removes the signature's directory entry and the checksum, when the
// image is a PE32 one.
void DropSignature(std::string &image) {
    if (image.size() < kNewHeaderAt + 4) return;
    size_t pe = GetLe(image, kNewHeaderAt, 4);
    size_t optional = pe + kOptionalHeaderFromSignature;
    if (pe > image.size() || optional + kCertificateEntryAt + 8 > image.size() ||
        memcmp(image.data() + pe, "PE\0\0", 4) != 0 || GetLe(image, optional, 2) != kPe32Magic)
        return;
    PutLe(image, optional + kChecksumAt, 0, 4);
    PutLe(image, optional + kCertificateEntryAt, 0, 4);
    PutLe(image, optional + kCertificateEntryAt + 4, 0, 4);
}

// `text` as one item in the package's framing: a stored block, then its
// CRC-32 (trailer framing), or after a ZIP local header.
std::string FrameScript(const std::string &text, bool zip) {
    std::string stream;
    stream += (char)kStoredFinalBlock;
    AppendLe(stream, (unsigned long)text.size(), 2);
    AppendLe(stream, (unsigned long)(~text.size() & 0xFFFF), 2);
    stream += text;
    DWORD crc = ~CrcFold(0xFFFFFFFFu, (const BYTE *)text.data(), (DWORD)text.size());
    std::string item;
    if (zip) {
        std::string head(ZIP_LOCAL_HEADER_SIZE, '\0');
        PutLe(head, ZIP_SIGNATURE_AT, ZIP_LOCAL_SIGNATURE, 4);
        PutLe(head, ZIP_VERSION_AT, ZIP_VERSION_DEFLATE, 2);
        PutLe(head, ZIP_METHOD_AT, ZIP_METHOD_DEFLATE, 2);
        PutLe(head, ZIP_CRC_AT, crc, 4);
        PutLe(head, ZIP_PACKED_SIZE_AT, (unsigned long)stream.size(), 4);
        PutLe(head, ZIP_SIZE_AT, (unsigned long)text.size(), 4);
        item = head + stream;
    } else {
        item = stream;
        AppendLe(item, crc, 4);
    }
    return item;
}

}  // namespace

std::string UninstallerScript() {
    const InstallScript &s = gEngine.script;
    std::string text = std::string("# The uninstaller of ") + Title() + ", written by its installation\r\n";
    text += std::string("title ") + Title() + "\r\n";
    text += std::string("uninstall ") + s.szProductId + "\r\n";
    text += std::string("version ") + s.szVersion + "\r\n";
    if (s.szPublisher[0]) text += std::string("publisher ") + s.szPublisher + "\r\n";
    if (s.szUrl[0]) text += std::string("url ") + s.szUrl + "\r\n";
    // Where the product registered, should its record be lost.
    text += s.fPerUser ? "scope user\r\n" : "scope machine\r\n";
    text += s.fX64 ? "architecture x64\r\n" : "architecture x86\r\n";
    return text;
}

// The parts are read where the header puts them: the stub image up to the
// payload offset, the header with its strings block, then the splash, the
// script and the engine item back to back.
bool ComposeUninstaller(std::string *image) {
    const StubBlock *b = gEngine.block;
    std::string script = UninstallerScript();
    if (b->pszArchivePath == nullptr || script.size() > kStoredBlockLimit) return false;
    HANDLE file = CreateFileW(WidenAnsi(b->pszArchivePath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string out, engine;
    LONG start = b->lPayloadStart;
    bool ok = ReadAt(file, 0, start + PACKAGE_HEADER_FIXED_SIZE, out);
    LONG stringsLength = ok ? (unsigned char)out[(size_t)start + HEADER_STRINGS_LENGTH_AT] : 0;
    ok = ok && ReadAt(file, start + PACKAGE_HEADER_FIXED_SIZE, stringsLength, out);
    LONG splash = b->alSizes[SIZE_SPLASH_ITEM], oldScript = b->alSizes[SIZE_SCRIPT_ITEM];
    LONG engineSize = b->alSizes[SIZE_ENGINE_ITEM];
    LONG itemsAt = start + PACKAGE_HEADER_FIXED_SIZE + stringsLength;
    ok = ok && splash >= 0 && oldScript >= 0 && engineSize > 0 &&
         ReadAt(file, itemsAt + splash + oldScript, engineSize, engine);
    CloseHandle(file);
    if (!ok) return false;

    DropSignature(out);
    std::string item = FrameScript(script, (b->abHeaderFlags[1] & HF1_ZIP_FRAMING) != 0);
    size_t header = (size_t)start;
    for (int i = 0; i < HEADER_SIZES; ++i) {
        LONG value = 0;  // the engine's entries: the uninstaller has no items of its own
        if (i == SIZE_SCRIPT_DECODED) value = (LONG)script.size();
        if (i == SIZE_SCRIPT_ITEM) value = (LONG)item.size();
        if (i == SIZE_ENGINE_ITEM) value = engineSize;
        PutLe(out, header + HEADER_SIZES_AT + 4 * (size_t)i, (unsigned long)value, 4);
    }
    // One file, no volumes; no splash, and the background stays hidden
    // until the engine shows it.
    PutLe(out, header + HEADER_EXTRA_AT + EXTRA_VOLUME_SIZE_AT, 0, 4);
    out[header + HEADER_FLAGS_AT + 3] = (char)(out[header + HEADER_FLAGS_AT + 3] & ~HF3_SHOW_BACKGROUND);
    out += item;
    out += engine;
    // A package that checks its length keeps checking it.
    if (b->alSizes[SIZE_ARCHIVE_EXPECTED] != 0)
        PutLe(out, header + HEADER_SIZES_AT + 4 * SIZE_ARCHIVE_EXPECTED, (unsigned long)out.size(), 4);
    *image = out;
    return true;
}

}  // namespace reference_engine
