/*
 * Reads and writes whole files, throwing FileError with the caller's wording and the path on
 * failure. It also formats a 32-bit value as eight hexadecimal digits and decodes UTF-8 into code
 * points.
 */
#include "package/bytes.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace trnx {

std::vector<uint8_t> ReadWholeFile(const std::string &path, const std::string &what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError("cannot read " + what, path);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Reaching the end of the file only sets eof, so bad() is checked to catch a real read error.
    if (in.bad()) throw FileError("cannot read " + what, path);
    return bytes;
}

void WriteWholeFile(const std::string &path, const std::vector<uint8_t> &bytes, const std::string &what) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    out.close();
    // Checked after close(), so a failure while flushing on close also throws.
    if (!out) throw FileError("cannot write " + what, path);
}

std::string Hex32(uint32_t value) {
    char text[9];  // 8 digits and the terminator
    std::snprintf(text, sizeof text, "%08x", (unsigned)value);
    return text;
}

bool DecodeUtf8(const std::string &utf8, std::u32string *codes) {
    codes->clear();
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = (unsigned char)utf8[i];
        uint32_t code;
        size_t length;
        // The lead byte gives the sequence length and its payload bits; for example, C3 A9 gives
        // (0x03 << 6) | 0x29 = U+00E9.
        if (c < 0x80) code = c, length = 1;
        else if ((c & 0xE0) == 0xC0) code = c & 0x1F, length = 2;
        else if ((c & 0xF0) == 0xE0) code = c & 0x0F, length = 3;
        else if ((c & 0xF8) == 0xF0) code = c & 0x07, length = 4;
        else return false;
        // A sequence cut off by the end of the text fails here, before any continuation byte is
        // read.
        if (i + length > utf8.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            unsigned char d = (unsigned char)utf8[i + k];
            if ((d & 0xC0) != 0x80) return false;
            code = code << 6 | (d & 0x3F);
        }
        i += length;
        codes->push_back((char32_t)code);
    }
    return true;
}

}  // namespace trnx
