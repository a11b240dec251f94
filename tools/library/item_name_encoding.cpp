#include "tools/library/item_name_encoding.h"

#include "package/bytes.h"
#include "package/item_names.h"

#include <cstdio>

namespace trnx::lib {

namespace {

// Code page 1252 is Latin-1 but for 0x80-0x9F, which hold these; 0 marks
// the five bytes the code page leaves undefined.
const char32_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t FromCodePage1252(unsigned char byte) {
    if (byte < 0x80 || byte >= 0xA0) return byte;
    char32_t code = kHigh1252[byte - 0x80];
    return code ? code : byte;
}

// The byte of code page 1252 for `code`; -1 when the code page has none.
int ToCodePage1252Byte(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return (int)code;
    for (int k = 0; k < 32; ++k)
        if (kHigh1252[k] ? kHigh1252[k] == code : code == (char32_t)(0x80 + k)) return 0x80 + k;
    return -1;
}

void AppendUtf8(char32_t code, std::string &out) {
    if (code < 0x80) {
        out += (char)code;
    } else if (code < 0x800) {
        out += (char)(0xC0 | code >> 6);
        out += (char)(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += (char)(0xE0 | code >> 12);
        out += (char)(0x80 | (code >> 6 & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    } else {
        out += (char)(0xF0 | code >> 18);
        out += (char)(0x80 | (code >> 12 & 0x3F));
        out += (char)(0x80 | (code >> 6 & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    }
}

// The code points of well-formed UTF-8 `text`; false otherwise.
bool CodePoints(const std::string &text, std::u32string *codes) {
    if (!DecodeUtf8(text, codes)) return false;
    // DecodeUtf8 takes any bit pattern; written out again, an overlong form
    // comes out shorter, and the ranges UTF-8 may not hold are checked.
    std::string again;
    for (char32_t code : *codes) {
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        AppendUtf8(code, again);
    }
    return again == text;
}

}  // namespace

size_t Utf8CharacterAt(const std::string &text, size_t at, char32_t *code) {
    if (at >= text.size()) return 0;
    unsigned char lead = (unsigned char)text[at];
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || length > text.size() - at) return 0;
    std::u32string codes;
    if (!CodePoints(text.substr(at, length), &codes) || codes.size() != 1) return 0;
    *code = codes[0];
    return length;
}

std::optional<std::string> DecodeItemName(const std::string &raw, NameEncoding encoding) {
    switch (encoding) {
    case NameEncoding::CodePage1252: return CodePage1252ToUtf8(raw);
    case NameEncoding::Utf8:
        if (!IsWellFormedUtf8(raw)) return std::nullopt;
        return raw;
    }
    return std::nullopt;
}

std::string CodePage1252ToUtf8(const std::string &text) {
    std::string out;
    for (unsigned char byte : text) AppendUtf8(FromCodePage1252(byte), out);
    return out;
}

bool Utf8ToCodePage1252(const std::string &utf8, std::string *out) {
    out->clear();
    std::u32string codes;
    if (!CodePoints(utf8, &codes)) return false;
    for (char32_t code : codes) {
        int byte = ToCodePage1252Byte(code);
        if (byte < 0) return false;
        out->push_back((char)byte);
    }
    return true;
}

bool IsWellFormedUtf8(const std::string &text) {
    std::u32string codes;
    return CodePoints(text, &codes);
}

std::string EscapedBytes(const std::string &raw) {
    std::string out;
    for (unsigned char c : raw) {
        if (c >= 0x20 && c < 0x7F) {
            out += (char)c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    return out;
}

std::string FoldedAsWindowsCompares(const std::string &utf8) {
    std::u32string codes;
    std::string out;
    if (!CodePoints(utf8, &codes)) {
        for (char c : utf8) out += c == '/' ? '\\' : c >= 'a' && c <= 'z' ? (char)(c - 0x20) : c;
        return out;
    }
    for (char32_t code : codes) AppendUtf8(code == '/' ? U'\\' : (char32_t)WindowsUpperCase(code), out);
    return out;
}

std::optional<std::string> RuleSpelling(const std::string &utf8) {
    std::u32string codes;
    if (!CodePoints(utf8, &codes)) return std::nullopt;
    std::string out;
    for (char32_t code : codes) {
        if (code == 0) return std::nullopt;
        int byte = ToCodePage1252Byte(code);
        if (byte >= 0) out += (char)byte;
        else out.append(code >= 0x10000 ? 2 : 1, '_');  // a surrogate pair past the BMP
    }
    return out;
}

}  // namespace trnx::lib
