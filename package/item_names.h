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

#include <stddef.h>

// A relative name or a folder with its terminating NUL: Windows' MAX_PATH,
// the longest path its file calls of the stub's kind take.
#define ITEM_NAME_ROOM 260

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
// are one file on Windows when they are equal this way.  The table holds
// the simple, one-for-one mappings only, which for the characters of code
// page 1252 are:
// - ASCII a-z to A-Z;
// - the Latin-1 letters U+00E0-U+00FE to U+00C0-U+00DE, but U+00F7 (the
//   division sign, whose place holds no letter);
// - U+00FF (y with diaeresis) to U+0178, U+0161 (s caron) to U+0160,
//   U+0153 (oe) to U+0152, U+017E (z caron) to U+017D, the pairs code page
//   1252 keeps at 0x80-0x9F (0x9A/0x8A, 0x9C/0x8C, 0x9E/0x8E, 0xFF/0x9F);
// - U+00B5 (micro sign) to U+039C (capital mu), a letter no code page 1252
//   name holds, so that micro sign stays apart from every other such name;
// - U+00DF (sharp s) to itself: its upper case "SS" is two characters,
//   which a one-for-one table cannot give, so "\xDF.txt" and "SS.txt" are
//   two files on Windows.
// Other code points are their own upper case here: the rule covers every
// name a package holds today, all of them code page 1252.
inline unsigned long WindowsUpperCase(unsigned long code) {
    if (code >= 'a' && code <= 'z') return code - 0x20;
    if (code >= 0xE0 && code <= 0xFE && code != 0xF7) return code - 0x20;
    switch (code) {
    case 0xFF: return 0x178;
    case 0x161: return 0x160;
    case 0x153: return 0x152;
    case 0x17E: return 0x17D;
    case 0xB5: return 0x39C;
    default: return code;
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

// True for the character after COM or LPT that makes a port's name: the
// digits 0 to 9, and the superscript digits one, two and three of the
// Windows-1252 code page (0xB9, 0xB2, 0xB3), which the system folds to
// 1, 2 and 3 when it looks names up, so that COM\xB9 opens COM1.
inline bool IsPortDigit(char c) {
    unsigned char u = (unsigned char)c;
    return (u >= '0' && u <= '9') || u == 0xB9 || u == 0xB2 || u == 0xB3;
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
    return stem == 4 && (SameWordIgnoringCase(part, 3, "com") || SameWordIgnoringCase(part, 3, "lpt")) &&
           IsPortDigit(part[3]);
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

// True when `name` (NUL-ended, '/' or '\' as separators, shorter than
// ITEM_NAME_ROOM) is a safe relative name by the rule above.
inline bool IsSafeRelativeName(const char *name) {
    if (name == nullptr || name[0] == '\0' || IsNameSeparator(name[0])) return false;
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
