/*
 * Converts item names between code page 1252 and UTF-8, checks UTF-8 for well-formedness, and
 * folds names the way Windows compares them. The conversions rest on the shared code page table
 * and strict UTF-8 decoder. CodePoints is the one place that walks UTF-8 text, so a malformed name
 * is rejected the same way by every caller.
 */
#include "tools/library/item_name_encoding.h"

#include "package/item_names.h"
#include "package/text_encoding.h"

#include <cstdio>

namespace trnx::lib {

namespace {

// The byte of code page 1252 for `code`; -1 when the code page has none.
int ToCodePage1252Byte(char32_t code) {
    // Below 0x80 and from 0xA0 to 0xFF the code page's byte equals the code point. Only 0x80 to
    // 0x9F differ, and those are found by searching the table backwards.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return (int)code;
    for (int byte = 0x80; byte < 0xA0; ++byte)
        if (CodePage1252Character((unsigned char)byte) == code) return byte;
    return -1;
}

void AppendUtf8(char32_t code, std::string &out) {
    char bytes[4];
    out.append(bytes, EncodeUtf8Character(code, bytes));
}

// The code points of well-formed UTF-8 `text`; false otherwise.
bool CodePoints(const std::string &text, std::u32string *codes) {
    codes->clear();
    for (size_t at = 0; at < text.size();) {
        unsigned long code;
        Utf8Fault fault;
        size_t n = DecodeUtf8Character(text.data() + at, text.size() - at, &code, &fault);
        // Stops at the first malformed character, so a partly valid text yields false, not a
        // shortened list.
        if (n == 0) return false;
        codes->push_back((char32_t)code);
        at += n;
    }
    return true;
}

}  // namespace

size_t Utf8CharacterAt(const std::string &text, size_t at, char32_t *code) {
    // Past the end is reported like a malformed character. On any 0 result `code` is left
    // untouched.
    if (at >= text.size()) return 0;
    unsigned long value;
    Utf8Fault fault;
    size_t length = DecodeUtf8Character(text.data() + at, text.size() - at, &value, &fault);
    if (length != 0) *code = (char32_t)value;
    return length;
}

std::optional<std::string> DecodeItemName(const std::string &raw, NameEncoding encoding) {
    switch (encoding) {
    case NameEncoding::CodePage1252: return CodePage1252ToUtf8(raw);
    case NameEncoding::Utf8:
        if (!IsWellFormedUtf8(raw)) return std::nullopt;
        return raw;
    }
    // Reached only for an encoding value the switch does not name.
    return std::nullopt;
}

std::string CodePage1252ToUtf8(const std::string &text) {
    std::string out;
    for (unsigned char byte : text) AppendUtf8(CodePage1252Character(byte), out);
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
            // Two upper-case hex digits, so byte 0x0A becomes the four characters \x0A.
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
        // A malformed name cannot be split into code points, so only ASCII letters and '/' are
        // folded and every other byte passes through as it is.
        for (char c : utf8) out += c == '/' ? '\\' : c >= 'a' && c <= 'z' ? (char)(c - 0x20) : c;
        return out;
    }
    // For example, "a/b" becomes "A\B".
    for (char32_t code : codes) AppendUtf8(code == '/' ? U'\\' : (char32_t)WindowsUpperCase(code), out);
    return out;
}

}  // namespace trnx::lib
