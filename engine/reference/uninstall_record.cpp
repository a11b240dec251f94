// Reading and writing the uninstall record (uninstall_record.h).
#include "engine/reference/uninstall_record.h"

#include "engine/reference/format_text.h"
#include "engine/reference/install_script.h"
#include "engine/reference/product_identity.h"
#include "package/item_names.h"

#include <string.h>

#include <utility>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// why may be null when the caller wants no reason; the text is cut to SCRIPT_WHY_ROOM bytes.
void SetWhy(char *why, const char *text) {
    if (why != nullptr) FormatText(why, SCRIPT_WHY_ROOM, "%s", text);
}

// '/' compares as '\\' and letters compare in ASCII lower case, so "C:/App" and "c:\APP" match
// character for character.
char Folded(char c) { return c == '/' ? '\\' : AsciiLower(c); }

// True when `inner` begins with `outer` (folded) and goes on with a
// separator, or ends there.
bool IsAtOrBelow(const std::string &inner, const std::string &outer) {
    if (inner.size() < outer.size()) return false;
    for (size_t i = 0; i < outer.size(); ++i)
        if (Folded(inner[i]) != Folded(outer[i])) return false;
    // A prefix counts only at a name boundary: with outer "C:\App", inner "C:\App\Bin" and
    // "C:\App" are at or below it, but "C:\Apps" is not. An outer ending in a separator, such as
    // "C:\", takes any inner that starts with it.
    return inner.size() == outer.size() || IsNameSeparator(inner[outer.size()]) ||
           (!outer.empty() && IsNameSeparator(outer.back()));
}

}  // namespace

// A recorded folder may be the target, one inside it, or one of the target's ancestors. The
// ancestors are the folders made on the way to the target.
bool IsFolderOfTarget(const std::string &folder, const std::string &target) {
    return IsAtOrBelow(folder, target) || IsAtOrBelow(target, folder);
}

// Returns 0 when the record is whole, -1 for a fault of the record as a whole, or else the 1-based
// number of the line at fault. why receives the reason. On failure, record keeps what the earlier
// lines filled in.
int ParseUninstallRecord(const char *text, long length, UninstallRecord *record, char *why) {
    *record = UninstallRecord();
    SetWhy(why, "");
    // Null text or a negative length reads as empty. That ends at the missing magic line.
    if (text == nullptr || length < 0) length = 0;
    // The size is checked before any line is read.
    if (length > UNINSTALL_RECORD_LIMIT) {
        SetWhy(why, "the record is too long to be one");
        return -1;
    }
    bool sawMagic = false;
    int lineNumber = 0;
    // Holds the key of the latest "registry" line, to which each following registry-value line
    // belongs.
    RegistryKeyName registryKey;
    bool sawRegistryKey = false;
    const char *p = text, *end = text + length;
    while (p < end) {
        ++lineNumber;
        const char *lineEnd = (const char *)memchr(p, '\n', (size_t)(end - p));
        if (lineEnd == nullptr) lineEnd = end;
        const char *b = p, *e = lineEnd;
        p = lineEnd < end ? lineEnd + 1 : end;
        // The NUL and length checks see the raw line, including any '\r'.
        if (memchr(b, '\0', (size_t)(e - b)) != nullptr) {
            SetWhy(why, "the record holds a NUL byte; it is not text");
            return lineNumber;
        }
        if (e - b > SCRIPT_LINE_LIMIT) {
            SetWhy(why, "the line is too long");
            return lineNumber;
        }
        if (e > b && e[-1] == '\r') --e;
        // rawEnd is taken after the '\r' goes but before blanks are trimmed.
        const char *rawEnd = e;  // a registry value's name keeps its blanks
        while (b < e && IsBlank(*b)) ++b;
        while (e > b && IsBlank(e[-1])) --e;
        // Blank lines and lines starting with '#' or ';' are skipped, before the magic line as
        // well as after it.
        if (b == e || *b == '#' || *b == ';') continue;
        // The first other line must be the magic text, whole and with the same case.
        if (!sawMagic) {
            if ((size_t)(e - b) != strlen(UNINSTALL_RECORD_MAGIC) ||
                memcmp(b, UNINSTALL_RECORD_MAGIC, (size_t)(e - b)) != 0) {
                SetWhy(why, "this is not an uninstall record of a version this uninstaller reads");
                return lineNumber;
            }
            sawMagic = true;
            continue;
        }
        // The keyword is the first run of non-blanks; the value is the rest of the trimmed line.
        const char *wordEnd = b;
        while (wordEnd < e && !IsBlank(*wordEnd)) ++wordEnd;
        const char *value = wordEnd;
        while (value < e && IsBlank(*value)) ++value;
        size_t wordLength = (size_t)(wordEnd - b), valueLength = (size_t)(e - value);
        std::string v(value, valueLength);

        if (SameWordIgnoringCase(b, wordLength, "product")) {
            if (!IsProductId(value, valueLength)) {
                SetWhy(why, "the product id is malformed");
                return lineNumber;
            }
            // A repeated product, version or target line replaces the earlier one.
            record->productId = v;
        } else if (SameWordIgnoringCase(b, wordLength, "version")) {
            ProductVersion parsed;
            if (!ParseProductVersion(value, valueLength, &parsed)) {
                SetWhy(why, "the version is malformed");
                return lineNumber;
            }
            // The version is only checked here; the record keeps the text as written.
            record->version = v;
        } else if (SameWordIgnoringCase(b, wordLength, "target")) {
            if (!IsAbsoluteFolder(v.c_str())) {
                SetWhy(why, "the target is not a full path");
                return lineNumber;
            }
            record->target = v;
        } else if (SameWordIgnoringCase(b, wordLength, "folder")) {
            if (!IsAbsoluteFolder(v.c_str())) {
                SetWhy(why, "a folder is not a full path");
                return lineNumber;
            }
            record->folders.push_back(std::move(v));
        } else if (IsRecordShortcutKeyword(b, wordLength)) {
            // The shortcut reader sets why itself on failure.
            if (!ReadRecordShortcutLine(b, wordLength, value, e, &record->shortcuts, why)) return lineNumber;
        } else if (SameWordIgnoringCase(b, wordLength, "file")) {
            RecordFile file;
            // The length is decimal and the CRC hexadecimal, each at most 0xFFFFFFFF. Whatever
            // follows them is the name, blanks included.
            if (!ReadNumberField(&value, e, 10, 10, 0xFFFFFFFFul, &file.length) ||
                !ReadNumberField(&value, e, 16, 8, 0xFFFFFFFFul, &file.crc)) {
                SetWhy(why, "a file line needs the file's length and CRC-32 before its name");
                return lineNumber;
            }
            file.name.assign(value, (size_t)(e - value));
            if (file.name.size() >= SCRIPT_NAME_ROOM || !IsSafeRelativeName(file.name.c_str())) {
                SetWhy(why, "a file name is not a plain relative name inside the target folder");
                return lineNumber;
            }
            // '/' becomes '\\' only after the name has passed the check.
            for (char &c : file.name)
                if (c == '/') c = '\\';
            record->files.push_back(std::move(file));
        } else if (SameWordIgnoringCase(b, wordLength, "scope")) {
            if (v != "machine" && v != "user") {
                SetWhy(why, "the scope is neither machine nor user");
                return lineNumber;
            }
            record->scope = v == "user" ? RECORD_SCOPE_USER : RECORD_SCOPE_MACHINE;
        } else if (SameWordIgnoringCase(b, wordLength, "architecture")) {
            if (v != "x86" && v != "x64") {
                SetWhy(why, "the architecture is neither x86 nor x64");
                return lineNumber;
            }
            record->x64 = v == "x64";
        } else if (SameWordIgnoringCase(b, wordLength, "registry") ||
                   SameWordIgnoringCase(b, wordLength, "registry-key")) {
            RegistryKeyName key;
            const char *fault = nullptr;
            if (!ParseRegistryKeyLine(value, e, &key, &fault)) {
                SetWhy(why, fault);
                return lineNumber;
            }
            // The keyword is 8 characters only for "registry", which sets the current key for
            // values. "registry-key" (12) adds a key to registryKeys instead.
            if (wordLength == 8) {
                registryKey = key;
                sawRegistryKey = true;
            } else {
                record->registryKeys.push_back(key);
            }
        } else if (SameWordIgnoringCase(b, wordLength, "registry-value")) {
            if (!sawRegistryKey) {
                SetWhy(why, "a registry-value line needs a registry line before it");
                return lineNumber;
            }
            // The name: after the keyword's one separator, to the line's
            // very end.
            const char *name = wordEnd < rawEnd ? wordEnd + 1 : rawEnd;
            std::string n(name, (size_t)(rawEnd - name));
            if (!IsRegistryField(n)) {
                SetWhy(why, "a registry value's name holds a tab");
                return lineNumber;
            }
            record->registryValues.push_back({registryKey.root, registryKey.path, n});
        } else {
            SetWhy(why, "unknown keyword");
            return lineNumber;
        }
    }
    // These need the whole text, so no single line is at fault and the result is -1.
    if (!sawMagic || record->productId.empty() || record->version.empty() || record->target.empty()) {
        SetWhy(why, !sawMagic ? "this is not an uninstall record" : "the record lacks its product, version or target");
        return -1;
    }
    // Checked once the target is known, wherever its line stood.
    for (const std::string &folder : record->folders) {
        if (!IsFolderOfTarget(folder, record->target)) {
            SetWhy(why, "a folder lies neither in the target nor above it");
            return -1;
        }
    }
    return 0;
}

// Writes lines the parser accepts, with CRLF endings, whose '\r' the parser strips. The leading
// '#' line is a comment the parser skips.
std::string ComposeUninstallRecord(const UninstallRecord &record, const char *title) {
    std::string text = std::string("# Uninstall record of ") + (title ? title : "") + "\r\n";
    text += UNINSTALL_RECORD_MAGIC "\r\n";
    text += "product " + record.productId + "\r\n";
    text += "version " + record.version + "\r\n";
    text += "target " + record.target + "\r\n";
    for (const std::string &folder : record.folders) text += "folder " + folder + "\r\n";
    char numbers[32];
    for (const RecordFile &file : record.files) {
        // The CRC is eight upper-case hex digits, zero-padded: length 1234 and CRC 0xABC give
        // "file 1234 00000ABC " before the name.
        FormatText(numbers, sizeof numbers, "file %lu %08lX ", file.length, file.crc);
        text += numbers + file.name + "\r\n";
    }
    text += ComposeRecordShortcutLines(record.shortcuts);
    // An unknown scope writes no line.
    if (record.scope != RECORD_SCOPE_UNKNOWN)
        text += record.scope == RECORD_SCOPE_USER ? "scope user\r\n" : "scope machine\r\n";
    // x86, the default, goes unsaid: such a record reads as it did before.
    if (record.x64) text += "architecture x64\r\n";
    // Every registry-key line comes before the values and their key lines.
    for (const RegistryKeyName &key : record.registryKeys)
        text += std::string("registry-key ") + RegistryRootName(key.root) + " " + key.path + "\r\n";
    // Points at the previous value in the loop. Consecutive values under the same root and key
    // share one key line; the same key after a different one gets its line again.
    const RecordRegistryValue *last = nullptr;
    for (const RecordRegistryValue &value : record.registryValues) {
        // A registry line only where the key changes.
        if (!last || last->root != value.root || last->key != value.key)
            text += ComposeRegistryKeyLine({value.root, value.key}) + "\r\n";
        text += "registry-value " + value.name + "\r\n";
        last = &value;
    }
    return text;
}
