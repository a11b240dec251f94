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
