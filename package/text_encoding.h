// The two encodings a package's texts come in: UTF-8, which every reader
// hands on, and code page 1252, the single-byte text of packages whose
// script says no encoding (and of the header's strings).  One table of
// code page 1252 and one strict UTF-8 decoder for the engines and the
// tools alike, so that a name means one thing to all of them.  Inline and
// free of any library, like header_strings.h, so that engines and tools
// include it as it is.
#ifndef TRNX_PACKAGE_TEXT_ENCODING_H
#define TRNX_PACKAGE_TEXT_ENCODING_H

#include <stddef.h>

// The code point of the code page 1252 byte `byte`.  The code page is
// Latin-1 but for 0x80-0x9F, which hold the characters below; the five
// bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the code
// points of the same value, as Windows converts them, so that no byte is
// lost.
inline unsigned long CodePage1252Character(unsigned char byte) {
    static const unsigned short kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                             0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

// What keeps bytes from being one well-formed UTF-8 character.
enum Utf8Fault {
    UTF8_OK,
    UTF8_BAD_BYTE,   // a byte no character begins with (a continuation byte alone, 0xF8-0xFF)
    UTF8_CUT,        // a sequence ended before its continuation bytes
    UTF8_OVERLONG,   // a character in more bytes than it needs (0xC0 0xAF for '/')
    UTF8_SURROGATE,  // U+D800-U+DFFF, which only UTF-16 uses, in pairs
    UTF8_BEYOND,     // past U+10FFFF, the last code point
};

// Decodes the character at `text` (`available` bytes readable, at least 1)
// into `code`.  Returns its length in bytes (1 to 4) with `*fault`
// UTF8_OK, or 0 with the fault.  Never reads past `available` bytes.
inline size_t DecodeUtf8Character(const char *text, size_t available, unsigned long *code, Utf8Fault *fault) {
    const unsigned char *p = (const unsigned char *)text;
    unsigned char lead = p[0];
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0) {
        *fault = UTF8_BAD_BYTE;
        return 0;
    }
    if (length == 1) {
        *code = lead;
        *fault = UTF8_OK;
        return 1;
    }
    unsigned long value = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if (k >= available || (p[k] & 0xC0) != 0x80) {
            *fault = UTF8_CUT;
            return 0;
        }
        value = value << 6 | (p[k] & 0x3F);
    }
    static const unsigned long kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};  // the least code point of each length
    *fault = value < kLeast[length] ? UTF8_OVERLONG
             : value >= 0xD800 && value <= 0xDFFF ? UTF8_SURROGATE
             : value > 0x10FFFF                  ? UTF8_BEYOND
                                                 : UTF8_OK;
    if (*fault != UTF8_OK) return 0;
    *code = value;
    return length;
}

// The fault of the first malformed character of `text` (`length` bytes),
// UTF8_OK when it is all well-formed UTF-8.
inline Utf8Fault FirstUtf8Fault(const char *text, size_t length) {
    unsigned long code;
    Utf8Fault fault = UTF8_OK;
    for (size_t at = 0; at < length;) {
        size_t n = DecodeUtf8Character(text + at, length - at, &code, &fault);
        if (n == 0) return fault;
        at += n;
    }
    return UTF8_OK;
}

// `fault` in words, for a refusal: "an overlong form", ...
inline const char *Utf8FaultText(Utf8Fault fault) {
    switch (fault) {
    case UTF8_OK: return "no fault";
    case UTF8_BAD_BYTE: return "a byte that begins no character";
    case UTF8_CUT: return "a character cut short";
    case UTF8_OVERLONG: return "an overlong form";
    case UTF8_SURROGATE: return "a surrogate (U+D800-U+DFFF)";
    case UTF8_BEYOND: return "a code point past U+10FFFF";
    }
    return "a fault";
}

// Writes `code` (at most U+10FFFF, no surrogate) as UTF-8 into `out`, which
// has room for 4 bytes; returns the number of bytes.
inline size_t EncodeUtf8Character(unsigned long code, char *out) {
    if (code < 0x80) {
        out[0] = (char)code;
        return 1;
    }
    if (code < 0x800) {
        out[0] = (char)(0xC0 | code >> 6);
        out[1] = (char)(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = (char)(0xE0 | code >> 12);
        out[1] = (char)(0x80 | (code >> 6 & 0x3F));
        out[2] = (char)(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | code >> 18);
    out[1] = (char)(0x80 | (code >> 12 & 0x3F));
    out[2] = (char)(0x80 | (code >> 6 & 0x3F));
    out[3] = (char)(0x80 | (code & 0x3F));
    return 4;
}

// Writes the code page 1252 text [begin, end) as UTF-8 into `out` (`room`
// bytes), ended by a NUL.  False when it does not fit.
inline bool CodePage1252ToUtf8Text(const char *begin, const char *end, char *out, size_t room) {
    size_t used = 0;
    for (const char *p = begin; p < end; ++p) {
        char bytes[4];
        size_t n = EncodeUtf8Character(CodePage1252Character((unsigned char)*p), bytes);
        if (used + n >= room) return false;
        for (size_t k = 0; k < n; ++k) out[used++] = bytes[k];
    }
    if (used >= room) return false;
    out[used] = '\0';
    return true;
}

// The number of UTF-16 units of the well-formed UTF-8 `text` (NUL-ended):
// what Windows counts against its path limits.  A character past U+FFFF
// takes two, a surrogate pair.
inline size_t Utf16Length(const char *text) {
    size_t units = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        if ((*p & 0xC0) != 0x80) ++units;  // a lead byte: one character
        if ((*p & 0xF8) == 0xF0) ++units;  // four bytes: past U+FFFF
    }
    return units;
}

#endif
