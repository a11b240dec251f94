// The names a package gives its items: relative Windows file names that
// stay inside whatever folder they are put under.  The reference engine
// checks its script's names by this rule, trnx build the names it writes,
// and trnx's readers the names they show and extract under, so that a name
// one of them takes is a name every other takes too.  Inline and free of
// any library, like header_strings.h, so that engines and tools include it
// as it is.
//
// A safe name has no drive, no leading separator, no "." or ".."
// component, no component ending in a dot or a blank (Windows drops those,
// so "..." or ".. " could become ".."), no device name, and no character
// that Windows refuses in a name; '/' and '\' both separate components.
#ifndef TRNX_PACKAGE_ITEM_NAMES_H
#define TRNX_PACKAGE_ITEM_NAMES_H

#include "package/text_encoding.h"
#include "package/windows_upper_case.h"

#include <stddef.h>

// The longest relative name or folder, in UTF-16 units with its
// terminating NUL: Windows' MAX_PATH, the longest path its file calls
// take without the "\\?\" prefix.
#define ITEM_NAME_UNITS 260

// The bytes of such a name in UTF-8 with its NUL: a UTF-16 unit is at most
// three bytes (a surrogate pair, two units, is four).
#define ITEM_NAME_ROOM ((ITEM_NAME_UNITS - 1) * 3 + 1)

// `c` in lower case when it is an ASCII capital; names are compared
// without regard to case the way Windows compares them for these letters.
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// Compares `length` characters of `text` with the lower-case `word`
// (which has exactly `length` characters when they match), without regard
// to case.  Never reads `text` past `length` characters.
inline bool SameWordIgnoringCase(const char *text, size_t length, const char *word) {
    size_t i = 0;
    for (; i < length; ++i)
        if (word[i] == '\0' || AsciiLower(text[i]) != word[i]) return false;
    return word[i] == '\0';
}

// The upper case Windows gives the code point `code` when it compares
// names: it upper-cases each UTF-16 unit by its own table, one character
// for one, and compares the results ordinally (the file system's and the
// case-insensitive ordinal comparison of its string functions).  Two names
// are one file on Windows when they are equal this way.  The table
// (windows_upper_case.h, made by scripts/make-upper-case-table) holds the
// simple, one-for-one upper case of the Basic Multilingual Plane: a-z,
// the Latin-1 letters, Greek (final sigma too: both sigmas are capital
// sigma), Cyrillic, Armenian, Georgian, the full-width letters, ...
// - U+00DF (sharp s) is its own upper case: "SS" is two characters, which
//   a one-for-one table cannot give, so "\xC3\x9F.txt" and "SS.txt" are
//   two files on Windows;
// - a titlecase letter (U+01C5, D with small z caron) goes to its capital
//   (U+01C4), as its simple upper case says, so the three forms are one;
// - a code point past U+FFFF is two surrogate units, which the table
//   leaves alone: such characters (emoji) compare exactly.
// Nothing is normalised: "e" + U+0301 and U+00E9 are two names.
inline unsigned long WindowsUpperCase(unsigned long code) {
    if (code > 0xFFFF) return code;
    // The last run that begins at or below `code`.
    size_t low = 0, high = sizeof kUpperCaseRuns / sizeof kUpperCaseRuns[0];
    while (high - low > 1) {
        size_t middle = (low + high) / 2;
        if (kUpperCaseRuns[middle].first <= code) low = middle;
        else high = middle;
    }
    const UpperCaseRun &run = kUpperCaseRuns[low];
    if (code < run.first) return code;
    unsigned long offset = code - run.first;
    if (offset % run.step != 0 || offset / run.step >= run.count) return code;
    return (unsigned long)((long)code + run.delta);
}

// Compares the UTF-8 names `a` and `b` (NUL-ended) as Windows compares
// them: each character upper-cased by WindowsUpperCase, '/' taken as '\'.
// Negative, zero or positive as `a` comes before, is one name with, or
// comes after `b`, in an order that is the same on every machine.  A
// malformed byte counts as the code point of its value.
inline int CompareNamesAsWindows(const char *a, const char *b) {
    for (;;) {
        unsigned long ca = 0, cb = 0;
        Utf8Fault fault;
        size_t na = *a ? DecodeUtf8Character(a, 4, &ca, &fault) : 0;
        if (*a && na == 0) ca = (unsigned char)*a, na = 1;
        size_t nb = *b ? DecodeUtf8Character(b, 4, &cb, &fault) : 0;
        if (*b && nb == 0) cb = (unsigned char)*b, nb = 1;
        ca = ca == '/' ? '\\' : WindowsUpperCase(ca);
        cb = cb == '/' ? '\\' : WindowsUpperCase(cb);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (na == 0) return 0;
        a += na;
        b += nb;
    }
}

inline bool IsNameSeparator(char c) { return c == '\\' || c == '/'; }

// True for the characters Windows refuses in a file name, and for every
// control character.
inline bool IsForbiddenInName(char c) {
    unsigned char u = (unsigned char)c;
    if (u < 0x20 || u == 0x7F) return true;
    for (const char *f = "<>:\"|?*"; *f; ++f)
        if (c == *f) return true;
    return false;
}

// True when the `length` bytes at `text` are the character after COM or
// LPT that makes a port's name: a digit 0 to 9, or the superscript digit
// one, two or three (U+00B9, U+00B2, U+00B3, in UTF-8), which the system
// folds to 1, 2 and 3 when it looks names up, so that COM\xC2\xB9 opens
// COM1.
inline bool IsPortDigit(const char *text, size_t length) {
    unsigned char first = (unsigned char)text[0];
    if (length == 1) return first >= '0' && first <= '9';
    unsigned char second = (unsigned char)text[1];
    return length == 2 && first == 0xC2 && (second == 0xB9 || second == 0xB2 || second == 0xB3);
}

// True when the component `part` (`length` characters, no separator) names
// a device whatever its extension: CON, PRN, AUX, NUL, COM0-9, LPT0-9 (and
// the superscript forms above), CONIN$ and CONOUT$.  Such a name opens the
// device, not a file.
inline bool IsDeviceName(const char *part, size_t length) {
    size_t stem = 0;
    while (stem < length && part[stem] != '.') ++stem;
    while (stem > 0 && part[stem - 1] == ' ') --stem;
    static const char *const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char *device : kDevices)
        if (SameWordIgnoringCase(part, stem, device)) return true;
    return stem > 3 && (SameWordIgnoringCase(part, 3, "com") || SameWordIgnoringCase(part, 3, "lpt")) &&
           IsPortDigit(part + 3, stem - 3);
}

// True when one path component is acceptable inside a folder: not empty,
// not "." or "..", no device, not beginning with a blank, and not ending
// with a dot or a blank.
inline bool IsSafeNameComponent(const char *part, size_t length) {
    if (length == 0 || length >= ITEM_NAME_ROOM) return false;
    if (part[length - 1] == '.' || part[length - 1] == ' ') return false;
    if (part[0] == ' ') return false;
    return !IsDeviceName(part, length);
}

// True when `name` (UTF-8, NUL-ended, '/' or '\' as separators, shorter
// than ITEM_NAME_ROOM bytes and ITEM_NAME_UNITS UTF-16 units) is a safe
// relative name by the rule above.  Bytes that are not well-formed UTF-8
// make no name: Windows could not be given it.
inline bool IsSafeRelativeName(const char *name) {
    if (name == nullptr || name[0] == '\0' || IsNameSeparator(name[0])) return false;
    size_t bytes = 0;
    while (bytes < ITEM_NAME_ROOM && name[bytes]) ++bytes;
    if (bytes >= ITEM_NAME_ROOM || FirstUtf8Fault(name, bytes) != UTF8_OK) return false;
    if (Utf16Length(name) >= ITEM_NAME_UNITS) return false;
    const char *part = name;
    for (const char *p = name;; ++p) {
        if (p - name >= ITEM_NAME_ROOM) return false;
        if (*p == '\0' || IsNameSeparator(*p)) {
            if (!IsSafeNameComponent(part, (size_t)(p - part))) return false;
            if (*p == '\0') return true;
            part = p + 1;
        } else if (IsForbiddenInName(*p)) {
            return false;  // a colon among them: no drive, no stream name
        }
    }
}

#endif
