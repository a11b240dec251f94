// The shortcut lines of the script and of the uninstall record
// (shortcut_lines.h).
#include "engine/reference/shortcut_lines.h"

#include "engine/reference/format_text.h"
#include "engine/reference/install_script.h"
#include "package/item_names.h"
#include "package/text_encoding.h"

#include <string.h>

#include <algorithm>

namespace {

// Writes the reason only when the caller passed a buffer for it; a null `why` asks for none.
void SetWhy(char *why, const char *text) {
    if (why != nullptr) FormatText(why, SCRIPT_WHY_ROOM, "%s", text);
}

// `why` as "<first><name><second>", cut to SCRIPT_WHY_ROOM.
void SetWhyName(char *why, const char *first, const char *name, const char *second) {
    if (why != nullptr) FormatText(why, SCRIPT_WHY_ROOM, "%s%s%s", first, name, second);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// CompareNamesAsWindows gives 0 for names Windows holds as one, so two shortcuts whose names
// differ only as Windows ignores count as one.
bool SameName(const std::string &a, const std::string &b) { return CompareNamesAsWindows(a.c_str(), b.c_str()) == 0; }

// The value [begin, end) in UTF-8: as it is from a UTF-8 script (checked
// line by line before), converted from code page 1252.  A line is at most
// SCRIPT_LINE_LIMIT bytes, each at most three in UTF-8.
std::string Utf8Value(const char *begin, const char *end, bool utf8) {
    if (utf8) return std::string(begin, end);
    // Room for the worst case: each code-page byte becomes at most three UTF-8 bytes, plus the
    // terminator.
    std::string converted(SCRIPT_LINE_LIMIT * 3 + 1, '\0');
    // A failed conversion gives an empty string.
    if (!CodePage1252ToUtf8Text(begin, end, &converted[0], converted.size())) return std::string();
    // Cuts the buffer back to the text the converter wrote, up to its terminator.
    converted.resize(strlen(converted.c_str()));
    return converted;
}

// A name of a shortcut or of a folder relative to the target or a place:
// '/' taken as '\', then checked by the rule of file names.  With
// `extension`, the name with it must pass as well (a device's name such
// as "nul" stays refused however it ends).
bool TakeRelativeName(std::string *name, const char *extension) {
    // Done before the check, so "bin/demo.exe" and "bin\demo.exe" are read as one name.
    std::replace(name->begin(), name->end(), '/', '\\');
    // The extension's length is kept free, so the name with ".lnk" and its terminator still fits
    // SCRIPT_NAME_ROOM; `>= room` keeps the terminator's byte.
    size_t room = SCRIPT_NAME_ROOM - (extension ? strlen(extension) : 0);
    if (name->empty() || name->size() >= room || !IsSafeRelativeName(name->c_str())) return false;
    return extension == nullptr || IsSafeRelativeName((*name + extension).c_str());
}

// Reads the place word at the start of [*p, end) and moves *p past it and
// the blanks after it.
bool ReadPlace(const char **p, const char *end, ShortcutPlace *place) {
    // The word runs to the first blank or the end of the value; the whole word must match, with
    // case ignored.
    const char *wordEnd = *p;
    while (wordEnd < end && !IsBlank(*wordEnd)) ++wordEnd;
    size_t n = (size_t)(wordEnd - *p);
    if (SameWordIgnoringCase(*p, n, "start-menu")) *place = SHORTCUT_START_MENU;
    else if (SameWordIgnoringCase(*p, n, "desktop")) *place = SHORTCUT_DESKTOP;
    else return false;
    *p = wordEnd;
    while (*p < end && IsBlank(**p)) ++*p;
    return true;
}

// Reads the scope word of a record line ("machine" or "user") likewise.
bool ReadScope(const char **p, const char *end, bool *perUser) {
    // Same shape as ReadPlace: the scope must be the whole first word, and *p moves only when it
    // matches.
    const char *wordEnd = *p;
    while (wordEnd < end && !IsBlank(*wordEnd)) ++wordEnd;
    size_t n = (size_t)(wordEnd - *p);
    if (SameWordIgnoringCase(*p, n, "machine")) *perUser = false;
    else if (SameWordIgnoringCase(*p, n, "user")) *perUser = true;
    else return false;
    *p = wordEnd;
    while (*p < end && IsBlank(**p)) ++*p;
    return true;
}

// A plain scan of the script's file names, compared as Windows compares them.
bool IsListed(const std::string &name, const char *const *files, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (CompareNamesAsWindows(name.c_str(), files[i]) == 0) return true;
    return false;
}

}  // namespace

// Any place other than the desktop is named "start-menu".
const char *ShortcutPlaceName(ShortcutPlace place) { return place == SHORTCUT_DESKTOP ? "desktop" : "start-menu"; }

bool IsShortcutKeyword(const char *word, size_t length) {
    static const char kPrefix[] = "shortcut";
    const size_t n = sizeof kPrefix - 1;
    // Matches "shortcut" or any word starting "shortcut-": "shortcuts" is refused here, since its
    // ninth character is not '-', while "shortcut-foo" passes and is refused later by
    // ReadShortcutLine as an unknown keyword.
    return length >= n && SameWordIgnoringCase(word, n, kPrefix) && (length == n || word[n] == '-');
}

bool ReadShortcutLine(const char *word, size_t length, const char *value, const char *end, bool utf8, int line,
                      std::vector<ScriptShortcut> *shortcuts, char *why) {
    if (SameWordIgnoringCase(word, length, "shortcut")) {
        // Zeroed, so the icon index is 0 and every text is empty until its attribute line sets it.
        ScriptShortcut s = {};
        s.line = line;
        // ReadPlace moves `value` past the place and its blanks, so the name is the rest of the
        // line, blanks inside it included.
        if (!ReadPlace(&value, end, &s.place)) {
            SetWhy(why, "a shortcut line needs its place, start-menu or desktop, before its name");
            return false;
        }
        s.name = Utf8Value(value, end, utf8);
        if (!TakeRelativeName(&s.name, SHORTCUT_EXTENSION)) {
            // `value == end` means nothing followed the place.
            SetWhy(why, value == end ? "a shortcut's name is missing"
                                     : "the shortcut's name is not a plain relative name inside its folder");
            return false;
        }
        shortcuts->push_back(s);
        return true;
    }
    if (shortcuts->empty()) {
        SetWhy(why, "a shortcut's attribute comes before any shortcut line");
        return false;
    }
    // Attributes write into the newest shortcut; one given twice overwrites its earlier value.
    ScriptShortcut &s = shortcuts->back();
    std::string text = Utf8Value(value, end, utf8);
    if (SameWordIgnoringCase(word, length, "shortcut-target") || SameWordIgnoringCase(word, length, "shortcut-icon")) {
        // Both keywords have matched already, so the length tells them apart: "shortcut-target"
        // has 15 characters, "shortcut-icon" 13.
        bool target = length == strlen("shortcut-target");
        // Only the form of the name is checked here; whether it is a file of the script is checked
        // later by CheckShortcuts.
        if (!TakeRelativeName(&text, nullptr)) {
            SetWhy(why, target ? "shortcut-target needs the name of a file inside the target folder"
                               : "shortcut-icon needs the name of a file inside the target folder");
            return false;
        }
        (target ? s.target : s.icon) = text;
    } else if (SameWordIgnoringCase(word, length, "shortcut-working-folder")) {
        if (!TakeRelativeName(&text, nullptr)) {
            SetWhy(why, "shortcut-working-folder needs the name of a folder inside the target folder");
            return false;
        }
        s.workingFolder = text;
    } else if (SameWordIgnoringCase(word, length, "shortcut-arguments")) {
        // Arguments and description are free text, taken without checks.
        s.arguments = text;
    } else if (SameWordIgnoringCase(word, length, "shortcut-description")) {
        s.description = text;
    } else if (SameWordIgnoringCase(word, length, "shortcut-icon-index")) {
        const char *p = value;
        // Decimal, no more than SHORTCUT_ICON_INDEX_LIMIT, and `p` must reach `end`, so trailing
        // text after the number refuses the line.
        if (!ReadNumberField(&p, end, 10, 5, SHORTCUT_ICON_INDEX_LIMIT, &s.iconIndex) || p != end) {
            SetWhy(why, "shortcut-icon-index takes a number from 0 to 65535");
            return false;
        }
    } else {
        SetWhy(why, "unknown keyword");
        return false;
    }
    return true;
}

int CheckShortcuts(const std::vector<ScriptShortcut> &shortcuts, const char *const *files, size_t count,
                   char *why) {
    // Stops at the first fault: missing target, unknown target, unknown icon, then a name repeated
    // in one place.
    for (size_t i = 0; i < shortcuts.size(); ++i) {
        const ScriptShortcut &s = shortcuts[i];
        if (s.target.empty()) {
            SetWhyName(why, "the shortcut ", s.name.c_str(), " has no shortcut-target line");
            // The line reported is that of the `shortcut` line, not of any attribute line.
            return s.line;
        }
        if (!IsListed(s.target, files, count)) {
            SetWhyName(why, "the shortcut's target is no file of the script: ", s.target.c_str(), "");
            return s.line;
        }
        if (!s.icon.empty() && !IsListed(s.icon, files, count)) {
            SetWhyName(why, "the shortcut's icon is no file of the script: ", s.icon.c_str(), "");
            return s.line;
        }
        // Few shortcuts to a package: each against those before it.
        for (size_t j = 0; j < i; ++j) {
            // One name may be used in both places; "Read me" and "read me" in the Start menu
            // refuse the script when Windows holds them as one.
            if (shortcuts[j].place == s.place && SameName(shortcuts[j].name, s.name)) {
                SetWhyName(why, "two shortcuts have the same name in one place: ", s.name.c_str(), "");
                return s.line;
            }
        }
    }
    return 0;
}

bool IsRecordShortcutKeyword(const char *word, size_t length) {
    return SameWordIgnoringCase(word, length, "shortcut") || SameWordIgnoringCase(word, length, "shortcut-folder");
}

bool ReadRecordShortcutLine(const char *word, size_t length, const char *value, const char *end,
                            RecordShortcuts *out, char *why) {
    // IsRecordShortcutKeyword lets only two keywords through, so anything but `shortcut-folder` is
    // read as `shortcut`.
    bool folder = SameWordIgnoringCase(word, length, "shortcut-folder");
    RecordShortcut s = {};
    // The scope comes first, then the place, each followed by blanks.
    if (!ReadScope(&value, end, &s.spot.perUser) || !ReadPlace(&value, end, &s.spot.place)) {
        SetWhy(why, "a shortcut line needs its scope (machine or user) and place (start-menu or desktop)");
        return false;
    }
    // Only shortcut lines carry the decimal length and the hexadecimal CRC-32 before the name;
    // folder lines go from place to name.
    if (!folder && (!ReadNumberField(&value, end, 10, 10, 0xFFFFFFFFul, &s.length) ||
                    !ReadNumberField(&value, end, 16, 8, 0xFFFFFFFFul, &s.crc))) {
        SetWhy(why, "a shortcut line needs the shortcut's length and CRC-32 before its name");
        return false;
    }
    // The name is taken as its bytes, with no conversion.
    s.spot.name.assign(value, end);
    if (!TakeRelativeName(&s.spot.name, folder ? nullptr : SHORTCUT_EXTENSION)) {
        SetWhy(why, "a shortcut's name is not a plain relative name inside its folder");
        return false;
    }
    // A folder line keeps only its spot, since it has no length or CRC.
    if (folder) out->folders.push_back(s.spot);
    else out->shortcuts.push_back(s);
    return true;
}

std::string ComposeRecordShortcutLines(const RecordShortcuts &shortcuts) {
    std::string text;
    // Gives, for example, "shortcut machine start-menu ", the order ReadRecordShortcutLine reads
    // back.
    auto head = [](const char *keyword, const ShortcutSpot &spot) {
        return std::string(keyword) + (spot.perUser ? " user " : " machine ") + ShortcutPlaceName(spot.place) + " ";
    };
    // Folders go first, in their stored order, so the record keeps them outermost first.
    for (const ShortcutSpot &f : shortcuts.folders) text += head("shortcut-folder", f) + f.name + "\r\n";
    char numbers[32];
    for (const RecordShortcut &s : shortcuts.shortcuts) {
        // A length of 1580 and CRC 5C1D0F3A give "1580 5C1D0F3A "; the largest values take 20
        // characters, well inside the 32-byte buffer.
        FormatText(numbers, sizeof numbers, "%lu %08lX ", s.length, s.crc);
        text += head("shortcut", s.spot) + numbers + s.spot.name + "\r\n";
    }
    return text;
}

// All three must agree: the same name in the user's folder and the machine's folder are two spots.
bool SameShortcutSpot(const ShortcutSpot &a, const ShortcutSpot &b) {
    return a.perUser == b.perUser && a.place == b.place && SameName(a.name, b.name);
}
