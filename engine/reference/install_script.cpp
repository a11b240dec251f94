// Reading and checking the reference engine's installation script.  Plain
// C++ with no system calls, so the same file is tested on its own.
#include "engine/reference/install_script.h"

#include "engine/reference/format_text.h"
#include "engine/reference/registry_lines.h"
#include "engine/reference/stable_sort.h"
#include "package/text_encoding.h"

#include <algorithm>
#include <string.h>

namespace {

// The version of a product whose script names none.
const char *const kDefaultVersion = "1.0";

// Copies at most room-1 characters of [begin, end) into `out`, ended by a
// NUL.  Returns false when the text did not fit.
bool CopyText(const char *begin, const char *end, char *out, size_t room) {
    size_t n = (size_t)(end - begin);
    if (n >= room) return false;
    memcpy(out, begin, n);
    out[n] = '\0';
    return true;
}

// Copies the value [begin, end) into `out` (`room` bytes) as UTF-8, ended
// by a NUL: as it is from a UTF-8 script (checked line by line before),
// converted from a script in code page 1252.  False when it did not fit.
bool CopyValue(const char *begin, const char *end, char *out, size_t room, bool utf8) {
    return utf8 ? CopyText(begin, end, out, room) : CodePage1252ToUtf8Text(begin, end, out, room);
}

void SetWhy(char *why, const char *text) {
    if (why == nullptr) return;
    FormatText(why, SCRIPT_WHY_ROOM, "%s", text);
}

// `why` as "<first><a><second><b>": a reason that names the one or two
// names it is about, cut to SCRIPT_WHY_ROOM.
void SetWhyNames(char *why, const char *first, const char *a, const char *second, const char *b) {
    if (why == nullptr) return;
    FormatText(why, SCRIPT_WHY_ROOM, "%s%s%s%s", first, a, second, b);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }


// The order of names as Windows compares them (CompareNamesAsWindows), for
// finding two that are one file.
bool NameBefore(const char *a, const char *b) { return CompareNamesAsWindows(a, b) < 0; }

// NameBefore for StableSort, whose elements here are name pointers.
bool NameAtBefore(const void *a, const void *b) { return NameBefore(*(const char *const *)a, *(const char *const *)b); }
bool SameName(const char *a, const char *b) { return CompareNamesAsWindows(a, b) == 0; }

}  // namespace

// Reads one blank-ended field of [*p, end) as a number in `base` (10 or
// 16) of at most `digits` digits, no sign, and moves *p past it and the
// blanks after it.  False when the field is empty, too long, holds another
// character, or exceeds `limit`.
bool ReadNumberField(const char **p, const char *end, int base, size_t digits, unsigned long limit,
                     unsigned long *value) {
    const char *q = *p;
    unsigned long long v = 0;  // 64 bits: one more digit cannot overflow it
    size_t n = 0;
    for (; q < end && !IsBlank(*q); ++q, ++n) {
        char c = AsciiLower(*q);
        int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0 || n == digits) return false;
        v = v * (unsigned)base + (unsigned)d;
        if (v > limit) return false;
    }
    if (n == 0) return false;
    while (q < end && IsBlank(*q)) ++q;
    *p = q;
    *value = (unsigned long)v;
    return true;
}

bool IsAbsoluteFolder(const char *folder) {
    if (folder == nullptr) return false;
    size_t length = strlen(folder);
    if (length >= SCRIPT_NAME_ROOM || FirstUtf8Fault(folder, length) != UTF8_OK ||
        Utf16Length(folder) >= ITEM_NAME_UNITS)
        return false;
    const char *rest;
    if (((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) && folder[1] == ':' &&
        IsNameSeparator(folder[2])) {
        rest = folder + 3;
    } else if (IsNameSeparator(folder[0]) && IsNameSeparator(folder[1]) && folder[2] != '\0' && !IsNameSeparator(folder[2])) {
        // \\server\share: the server and the share are the first two parts.
        rest = folder + 2;
        if (folder[2] == '?' || folder[2] == '.') return false;  // no device or raw paths
    } else {
        return false;
    }
    // What follows is a sequence of components; empty ones (doubled or
    // trailing separators) are tolerated, dot components are not.
    const char *part = rest;
    for (const char *p = rest;; ++p) {
        if (*p == '\0' || IsNameSeparator(*p)) {
            size_t n = (size_t)(p - part);
            if (n > 0 && !IsSafeNameComponent(part, n)) return false;
            if (*p == '\0') return true;
            part = p + 1;
        } else if (IsForbiddenInName(*p)) {
            return false;
        }
    }
}

int ParseInstallScript(const char *text, long length, InstallScript *script, char *why) {
    memset(script->szTitle, 0, sizeof script->szTitle);
    memset(script->szTarget, 0, sizeof script->szTarget);
    memset(script->szMessage, 0, sizeof script->szMessage);
    strcpy(script->szLog, "install.log");
    script->fSplashWaits = false;
    ResetScriptPages(&script->pages);
    script->fPerUser = false;
    script->fX64 = false;
    script->files.clear();
    memset(script->szProductId, 0, sizeof script->szProductId);
    memset(script->szPublisher, 0, sizeof script->szPublisher);
    memset(script->szUrl, 0, sizeof script->szUrl);
    memset(script->szIcon, 0, sizeof script->szIcon);
    strcpy(script->szVersion, kDefaultVersion);
    ParseProductVersion(kDefaultVersion, strlen(kDefaultVersion), &script->version);
    script->fUninstall = false;
    script->folders.clear();
    script->shortcuts.clear();
    script->registry.clear();
    SetWhy(why, "");
    if (text == nullptr || length < 0) length = 0;

    size_t messageUsed = 0;
    int lineNumber = 0;
    // The first line of an identity key that needs a product line, the
    // line of the product line and of the first file line: a fault of the
    // whole is named by the line that makes it.
    int identityLine = 0, productLine = 0, firstFileLine = 0;
    // The text is code page 1252 unless its first line that is not a
    // comment says "encoding utf-8"; every value is handed on as UTF-8.
    bool utf8 = false, sawKeyword = false;
    // The key of the registry-value lines, from the last registry line.
    RegistryKeyName registryKey;
    int registryKeyLine = 0;
    const char *p = text, *end = text + length;
    while (p < end) {
        ++lineNumber;
        const char *lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
        const char *next = lineEnd < end ? lineEnd + 1 : end;
        for (const char *q = p; q < lineEnd; ++q) {
            if (*q == '\0') {
                SetWhy(why, "the script holds a NUL byte; it is not text");
                return lineNumber;
            }
        }
        if (lineEnd - p > SCRIPT_LINE_LIMIT) {
            SetWhy(why, "the line is too long");
            return lineNumber;
        }
        // Trim the line: a CR before its end, blanks on both sides.  A
        // registry-value line keeps its blanks at the end (rawEnd).
        const char *b = p, *e = lineEnd;
        if (e > b && e[-1] == '\r') --e;
        const char *rawEnd = e;
        while (b < e && IsBlank(*b)) ++b;
        while (e > b && IsBlank(e[-1])) --e;
        p = next;
        if (utf8) {
            Utf8Fault fault = FirstUtf8Fault(b, (size_t)(e - b));
            if (fault != UTF8_OK) {
                SetWhyNames(why, "the script says encoding utf-8, but the line holds ", Utf8FaultText(fault), "", "");
                return lineNumber;
            }
        }
        if (b == e || *b == '#' || *b == ';') continue;

        const char *wordEnd = b;
        while (wordEnd < e && !IsBlank(*wordEnd)) ++wordEnd;
        const char *value = wordEnd;
        while (value < e && IsBlank(*value)) ++value;
        size_t wordLength = (size_t)(wordEnd - b);
        bool first = !sawKeyword;
        sawKeyword = true;

        if (SameWordIgnoringCase(b, wordLength, "encoding")) {
            if (!first) {
                SetWhy(why, "the encoding line must come before every other line but comments");
                return lineNumber;
            }
            if (!SameWordIgnoringCase(value, (size_t)(e - value), "utf-8")) {
                SetWhy(why, "unknown encoding: the script's encoding may only be utf-8");
                return lineNumber;
            }
            utf8 = true;
        } else if (SameWordIgnoringCase(b, wordLength, "title")) {
            if (value == e || !CopyValue(value, e, script->szTitle, sizeof script->szTitle, utf8)) {
                SetWhy(why, value == e ? "title needs a text" : "the title is too long");
                return lineNumber;
            }
        } else if (SameWordIgnoringCase(b, wordLength, "target")) {
            // Only the length is checked here: the folder is checked after
            // its variables have been expanded.
            if (value == e || !CopyValue(value, e, script->szTarget, sizeof script->szTarget, utf8)) {
                SetWhy(why, value == e ? "target needs a folder" : "the target folder is too long");
                return lineNumber;
            }
        } else if (SameWordIgnoringCase(b, wordLength, "product") ||
                   SameWordIgnoringCase(b, wordLength, "uninstall")) {
            bool isUninstall = wordLength == 9;
            if (!IsProductId(value, (size_t)(e - value))) {
                SetWhy(why, "a product id is 1 to 100 letters, digits, '.', '-' and '_', starting with a "
                            "letter or a digit, or such an id in braces");
                return lineNumber;
            }
            char id[PRODUCT_ID_ROOM];
            CopyText(value, e, id, sizeof id);
            // The two lines of an uninstaller's script name one product.
            if (script->szProductId[0] && strcmp(script->szProductId, id) != 0) {
                SetWhy(why, "the script names two different products");
                return lineNumber;
            }
            strcpy(script->szProductId, id);
            if (isUninstall) script->fUninstall = true;
            else if (!productLine) productLine = lineNumber;
        } else if (SameWordIgnoringCase(b, wordLength, "version")) {
            if (!ParseProductVersion(value, (size_t)(e - value), &script->version)) {
                SetWhy(why, "a version is 1 to 4 dotted numbers, each 0 to 65535, such as 1.2.3");
                return lineNumber;
            }
            CopyText(value, e, script->szVersion, sizeof script->szVersion);
            if (!identityLine) identityLine = lineNumber;
        } else if (SameWordIgnoringCase(b, wordLength, "publisher") || SameWordIgnoringCase(b, wordLength, "url")) {
            bool isUrl = wordLength == 3;
            char *field = isUrl ? script->szUrl : script->szPublisher;
            size_t room = isUrl ? sizeof script->szUrl : sizeof script->szPublisher;
            if (value == e || !CopyValue(value, e, field, room, utf8)) {
                SetWhy(why, value == e ? (isUrl ? "url needs an address" : "publisher needs a name")
                                       : (isUrl ? "the url is too long" : "the publisher is too long"));
                return lineNumber;
            }
            if (!identityLine) identityLine = lineNumber;
        } else if (SameWordIgnoringCase(b, wordLength, "icon")) {
            if (value == e || !CopyValue(value, e, script->szIcon, sizeof script->szIcon, utf8) ||
                !IsSafeRelativeName(script->szIcon)) {
                script->szIcon[0] = '\0';
                SetWhy(why, "icon needs a plain relative name of a file inside the target folder");
                return lineNumber;
            }
            for (char *c = script->szIcon; *c; ++c)
                if (*c == '/') *c = '\\';
            if (!identityLine) identityLine = lineNumber;
        } else if (SameWordIgnoringCase(b, wordLength, "file") || SameWordIgnoringCase(b, wordLength, "log")) {
            bool isLog = wordLength == 3;
            if (!isLog && !firstFileLine) firstFileLine = lineNumber;
            ScriptFile file = {};
            if (!isLog) {
                unsigned long packed, unpacked, crc;
                if (!ReadNumberField(&value, e, 10, 10, SCRIPT_SIZE_LIMIT, &packed) ||
                    !ReadNumberField(&value, e, 10, 10, SCRIPT_SIZE_LIMIT, &unpacked) ||
                    !ReadNumberField(&value, e, 16, 8, 0xFFFFFFFFul, &crc)) {
                    SetWhy(why, "a file line needs the item's size, its decoded length and its CRC-32 "
                                "before the name");
                    return lineNumber;
                }
                // An empty file is an empty item, and only an empty item
                // decodes to nothing.
                if ((packed == 0) != (unpacked == 0) || (unpacked == 0 && crc != 0)) {
                    SetWhy(why, "an empty item must be an empty file with CRC-32 00000000");
                    return lineNumber;
                }
                file.lPacked = (long)packed;
                file.lUnpacked = (long)unpacked;
                file.lCrc = crc;
            }
            char *name = isLog ? script->szLog : file.szName;
            if (value == e || !CopyValue(value, e, name, SCRIPT_NAME_ROOM, utf8)) {
                SetWhy(why, value == e ? "a file name is missing" : "the file name is too long");
                return lineNumber;
            }
            if (!IsSafeRelativeName(name)) {
                SetWhy(why, "the file name is not a plain relative name inside the target folder");
                return lineNumber;
            }
            for (char *c = name; *c; ++c)
                if (*c == '/') *c = '\\';
            if (!isLog) script->files.push_back(file);
        } else if (SameWordIgnoringCase(b, wordLength, "folder")) {
            ScriptFolder folder = {};
            if (value == e || !CopyValue(value, e, folder.szName, sizeof folder.szName, utf8)) {
                SetWhy(why, value == e ? "a folder name is missing" : "the folder name is too long");
                return lineNumber;
            }
            if (!IsSafeRelativeName(folder.szName)) {
                SetWhy(why, "the folder name is not a plain relative name inside the target folder");
                return lineNumber;
            }
            for (char *c = folder.szName; *c; ++c)
                if (*c == '/') *c = '\\';
            script->folders.push_back(folder);
        } else if (SameWordIgnoringCase(b, wordLength, "message")) {
            size_t start = messageUsed + (messageUsed ? 1 : 0);
            if (start >= sizeof script->szMessage ||
                !CopyValue(value, e, script->szMessage + start, sizeof script->szMessage - start, utf8)) {
                script->szMessage[messageUsed] = '\0';
                SetWhy(why, "the message is too long");
                return lineNumber;
            }
            if (messageUsed) script->szMessage[messageUsed] = '\n';
            messageUsed = start + strlen(script->szMessage + start);
        } else if (SameWordIgnoringCase(b, wordLength, "scope")) {
            size_t n = (size_t)(e - value);
            if (SameWordIgnoringCase(value, n, "machine") || SameWordIgnoringCase(value, n, "user")) {
                script->fPerUser = SameWordIgnoringCase(value, n, "user");
            } else {
                SetWhy(why, "scope takes machine or user");
                return lineNumber;
            }
        } else if (SameWordIgnoringCase(b, wordLength, "architecture")) {
            size_t n = (size_t)(e - value);
            if (SameWordIgnoringCase(value, n, "x86") || SameWordIgnoringCase(value, n, "x64")) {
                script->fX64 = SameWordIgnoringCase(value, n, "x64");
            } else {
                SetWhy(why, "architecture takes x86 or x64");
                return lineNumber;
            }
        } else if (IsShortcutKeyword(b, wordLength)) {
            if (!ReadShortcutLine(b, wordLength, value, e, utf8, lineNumber, &script->shortcuts, why))
                return lineNumber;
        } else if (SameWordIgnoringCase(b, wordLength, "registry")) {
            const char *fault = nullptr;
            if (!ParseRegistryKeyLine(value, e, &registryKey, &fault)) {
                SetWhy(why, fault);
                return lineNumber;
            }
            registryKeyLine = lineNumber;
        } else if (SameWordIgnoringCase(b, wordLength, "registry-value")) {
            const char *fault = nullptr;
            RegistryValue v;
            if (!registryKeyLine) {
                SetWhy(why, "a registry-value line needs a registry line before it, naming its key");
                return lineNumber;
            }
            if (!utf8) {
                // Its texts go to the registry as they are: UTF-8 only.
                SetWhy(why, "registry-value lines need the script's encoding to be utf-8");
                return lineNumber;
            }
            if (!ParseRegistryValueLine(value, rawEnd, &v, &fault)) {
                SetWhy(why, fault);
                return lineNumber;
            }
            if (FirstUtf8Fault(value, (size_t)(rawEnd - value)) != UTF8_OK) {
                SetWhy(why, "the script says encoding utf-8, but the line holds a malformed character");
                return lineNumber;
            }
            v.root = registryKey.root;
            v.key = registryKey.path;
            v.line = registryKeyLine;
            script->registry.push_back(v);
        } else if (IsPageKeyword(b, wordLength)) {
            if (!utf8) {
                SetWhy(why, "page lines need a UTF-8 script (encoding utf-8)");
                return lineNumber;
            }
            // A licence line keeps its blanks: all after the keyword's one.
            const char *raw = wordEnd < rawEnd ? wordEnd + 1 : wordEnd;
            if (!ReadPageLine(b, wordLength, value, e, raw, rawEnd, lineNumber, &script->pages, why, SCRIPT_WHY_ROOM))
                return lineNumber;
        } else if (SameWordIgnoringCase(b, wordLength, "splash")) {
            size_t n = (size_t)(e - value);
            if (SameWordIgnoringCase(value, n, "wait") || SameWordIgnoringCase(value, n, "timer")) {
                script->fSplashWaits = SameWordIgnoringCase(value, n, "wait");
            } else {
                SetWhy(why, "splash takes wait or timer");
                return lineNumber;
            }
        } else {
            SetWhy(why, "unknown keyword");
            return lineNumber;
        }
    }

    // A per-user installation never asks for elevation: it writes to the
    // user's own hive only (trnx build puts HKCR's per-user part,
    // HKCU\Software\Classes, in its place).
    if (script->fPerUser) {
        for (const RegistryValue &v : script->registry) {
            if (v.root != REGISTRY_HKCU) {
                SetWhyNames(why, "a per-user installation writes no value under ", RegistryRootName(v.root),
                            ", which needs an administrator", "");
                return v.line;
            }
        }
    }
    if (identityLine && !script->szProductId[0]) {
        SetWhy(why, "version, publisher, url and icon need a product line");
        return identityLine;
    }
    if (script->fUninstall) {
        // The uninstaller's record names what it removes.
        if (firstFileLine) {
            SetWhy(why, "an uninstaller's script names no file");
            return firstFileLine;
        }
        if (!script->shortcuts.empty()) {
            SetWhy(why, "an uninstaller's script names no shortcut");
            return script->shortcuts[0].line;
        }
        return CheckScriptPages(script->pages, nullptr, 0, true, why, SCRIPT_WHY_ROOM);
    }
    if (script->files.empty()) {
        SetWhy(why, "the script names no file to install");
        return -1;
    }
    if (!script->shortcuts.empty()) {
        std::vector<const char *> fileNames;
        for (const ScriptFile &f : script->files) fileNames.push_back(f.szName);
        int line = CheckShortcuts(script->shortcuts, fileNames.data(), fileNames.size(), why);
        if (line != 0) return line;
    }
    {
        std::vector<const char *> fileNames;
        for (const ScriptFile &f : script->files) fileNames.push_back(f.szName);
        int line = CheckScriptPages(script->pages, fileNames.data(), fileNames.size(), false, why, SCRIPT_WHY_ROOM);
        if (line != 0) return line;
    }
    if (script->szProductId[0]) {
        for (const char *reserved : {UNINSTALLER_NAME, UNINSTALL_RECORD_NAME}) {
            bool taken = SameName(script->szLog, reserved);
            for (const ScriptFile &f : script->files) taken = taken || SameName(f.szName, reserved);
            bool folder = false;
            for (const ScriptFolder &f : script->folders) folder = folder || SameName(f.szName, reserved);
            if (taken || folder) {
                SetWhyNames(why, SameName(script->szLog, reserved) ? "the log's name "
                                 : taken                            ? "the file name "
                                                                    : "the folder name ",
                            reserved,
                            " belongs to the uninstaller of a product", "");
                return -1;
            }
        }
    }
    // Two items to one name, or the log over an item, would lose a file.
    // Sorted, alike names are neighbours: n log n for any number of files.
    std::vector<const char *> names;
    names.reserve(script->files.size() + 1);
    for (const ScriptFile &f : script->files) names.push_back(f.szName);
    StableSort(names.data(), names.size(), sizeof names[0], NameAtBefore);
    for (size_t i = 1; i < names.size(); ++i) {
        if (SameName(names[i - 1], names[i])) {
            SetWhyNames(why, "two files have the same name: ", names[i - 1], " and ", names[i]);
            return -1;
        }
    }
    if (std::binary_search(names.begin(), names.end(), (const char *)script->szLog, NameBefore)) {
        SetWhyNames(why, "the log has the name of a file: ", script->szLog, "", "");
        return -1;
    }
    // A name that another name needs as a folder: "a" and "a\b".  The log
    // takes part on both sides: it may need a folder, and it may have the
    // name of a folder that a file needs.  A folder line needs its own
    // name and every folder on its way; a folder line that a file needs
    // too is only redundant.
    names.push_back(script->szLog);
    StableSort(names.data(), names.size(), sizeof names[0], NameAtBefore);
    for (const ScriptFolder &f : script->folders) {
        auto found = std::lower_bound(names.begin(), names.end(), (const char *)f.szName, NameBefore);
        if (found != names.end() && SameName(*found, f.szName)) {
            SetWhyNames(why, "the folder ", f.szName,
                        *found == script->szLog ? " has the name of the log" : " has the name of a file: ",
                        *found == script->szLog ? "" : *found);
            return -1;
        }
    }
    std::vector<const char *> needers(names);
    for (const ScriptFolder &f : script->folders) needers.push_back(f.szName);
    for (size_t n = 0; n < needers.size(); ++n) {
        const char *name = needers[n];
        char folder[SCRIPT_NAME_ROOM];
        strcpy(folder, name);
        for (char *c = folder; *c; ++c) {
            if (*c != '\\') continue;
            *c = '\0';
            auto found = std::lower_bound(names.begin(), names.end(), (const char *)folder, NameBefore);
            bool clash = found != names.end() && SameName(*found, folder);
            *c = '\\';
            if (clash) {
                bool blockerIsLog = *found == script->szLog, neederIsLog = name == script->szLog;
                bool neederIsFolder = n >= names.size();
                SetWhyNames(why, neederIsLog ? "the log " : neederIsFolder ? "the folder " : "the file ", name,
                            blockerIsLog ? " needs as a folder the name of the log: " : " needs as a folder the name of the file: ",
                            *found);
                return -1;
            }
        }
    }
    return 0;
}

// One word of the tail other than /D=: /S, /ALLOWDOWNGRADE or
// /UNINSTALL-COPY=<decimal>; '-' may stand for '/'.  Anything else is
// ignored.
static void ReadSwitchWord(const char *word, size_t length, EngineTail *out) {
    static const char kCopyPrefix[] = "uninstall-copy=";
    const size_t prefixLength = sizeof kCopyPrefix - 1;
    if (length < 2 || (word[0] != '/' && word[0] != '-')) return;
    ++word, --length;
    if (SameWordIgnoringCase(word, length, "s")) {
        out->silent = true;
    } else if (SameWordIgnoringCase(word, length, "allowdowngrade")) {
        out->allowDowngrade = true;
    } else if (length > prefixLength && SameWordIgnoringCase(word, prefixLength, kCopyPrefix)) {
        // A handle value fits 32 bits; ten digits are enough for any.
        unsigned long long value = 0;
        for (size_t i = prefixLength; i < length; ++i) {
            if (word[i] < '0' || word[i] > '9' || i - prefixLength >= 10) return;
            value = value * 10 + (unsigned)(word[i] - '0');
        }
        if (value > 0xFFFFFFFFull) return;
        out->uninstallCopy = true;
        out->resultPipe = (unsigned long)value;
    }
}

void ReadEngineTail(const char *tail, EngineTail *out) {
    out->silent = false;
    out->allowDowngrade = false;
    out->uninstallCopy = false;
    out->resultPipe = 0;
    out->folderGiven = false;
    out->folderTooLong = false;
    out->folder[0] = '\0';
    if (tail == nullptr) return;
    const char *p = tail;
    while (*p) {
        while (IsBlank(*p)) ++p;
        if (*p == '\0') break;
        // A word quoted whole ("/D=C:\My Folder") runs to its closing quote,
        // which is dropped with the opening one.
        bool quotedWhole = *p == '"';
        const char *word = quotedWhole ? p + 1 : p;
        if ((word[0] == '/' || word[0] == '-') && AsciiLower(word[1]) == 'd' && word[2] == '=') {
            const char *v = word + 3, *e;
            if (quotedWhole || *v == '"') {
                if (!quotedWhole) ++v;
                e = strchr(v, '"');
                if (e == nullptr) e = v + strlen(v);
                p = *e ? e + 1 : e;
            } else {
                // Unquoted, the folder runs to the end of the tail, blanks
                // and all; trailing blanks are dropped.
                e = v + strlen(v);
                p = e;
                while (e > v && IsBlank(e[-1])) --e;
            }
            out->folderGiven = true;
            out->folderTooLong = !CopyText(v, e, out->folder, sizeof out->folder);
            if (out->folderTooLong) out->folder[0] = '\0';
            continue;
        }
        const char *e = word;
        if (quotedWhole) {
            while (*e && *e != '"') ++e;
            p = *e ? e + 1 : e;
        } else {
            while (*e && !IsBlank(*e)) ++e;
            p = e;
        }
        ReadSwitchWord(word, (size_t)(e - word), out);
    }
}
