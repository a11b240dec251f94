// Reading and writing the uninstall record (uninstall_record.h).
#include "engine/reference/uninstall_record.h"

#include "engine/reference/install_script.h"
#include "engine/reference/product_identity.h"
#include "package/item_names.h"

#include <stdio.h>
#include <string.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void SetWhy(char *why, const char *text) {
    if (why != nullptr) snprintf(why, SCRIPT_WHY_ROOM, "%s", text);
}

char Folded(char c) { return c == '/' ? '\\' : AsciiLower(c); }

// True when `inner` begins with `outer` (folded) and goes on with a
// separator, or ends there.
bool IsAtOrBelow(const std::string &inner, const std::string &outer) {
    if (inner.size() < outer.size()) return false;
    for (size_t i = 0; i < outer.size(); ++i)
        if (Folded(inner[i]) != Folded(outer[i])) return false;
    return inner.size() == outer.size() || IsNameSeparator(inner[outer.size()]) ||
           (!outer.empty() && IsNameSeparator(outer.back()));
}

}  // namespace

bool IsFolderOfTarget(const std::string &folder, const std::string &target) {
    return IsAtOrBelow(folder, target) || IsAtOrBelow(target, folder);
}

int ParseUninstallRecord(const char *text, long length, UninstallRecord *record, char *why) {
    *record = UninstallRecord();
    SetWhy(why, "");
    if (text == nullptr || length < 0) length = 0;
    if (length > UNINSTALL_RECORD_LIMIT) {
        SetWhy(why, "the record is too long to be one");
        return -1;
    }
    bool sawMagic = false;
    int lineNumber = 0;
    const char *p = text, *end = text + length;
    while (p < end) {
        ++lineNumber;
        const char *lineEnd = (const char *)memchr(p, '\n', (size_t)(end - p));
        if (lineEnd == nullptr) lineEnd = end;
        const char *b = p, *e = lineEnd;
        p = lineEnd < end ? lineEnd + 1 : end;
        if (memchr(b, '\0', (size_t)(e - b)) != nullptr) {
            SetWhy(why, "the record holds a NUL byte; it is not text");
            return lineNumber;
        }
        if (e - b > SCRIPT_LINE_LIMIT) {
            SetWhy(why, "the line is too long");
            return lineNumber;
        }
        if (e > b && e[-1] == '\r') --e;
        while (b < e && IsBlank(*b)) ++b;
        while (e > b && IsBlank(e[-1])) --e;
        if (b == e || *b == '#' || *b == ';') continue;
        if (!sawMagic) {
            if ((size_t)(e - b) != strlen(UNINSTALL_RECORD_MAGIC) ||
                memcmp(b, UNINSTALL_RECORD_MAGIC, (size_t)(e - b)) != 0) {
                SetWhy(why, "this is not an uninstall record of a version this uninstaller reads");
                return lineNumber;
            }
            sawMagic = true;
            continue;
        }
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
            record->productId = v;
        } else if (SameWordIgnoringCase(b, wordLength, "version")) {
            ProductVersion parsed;
            if (!ParseProductVersion(value, valueLength, &parsed)) {
                SetWhy(why, "the version is malformed");
                return lineNumber;
            }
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
            record->folders.push_back(v);
        } else if (IsRecordShortcutKeyword(b, wordLength)) {
            if (!ReadRecordShortcutLine(b, wordLength, value, e, &record->shortcuts, why)) return lineNumber;
        } else if (SameWordIgnoringCase(b, wordLength, "file")) {
            RecordFile file;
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
            for (char &c : file.name)
                if (c == '/') c = '\\';
            record->files.push_back(file);
        } else {
            SetWhy(why, "unknown keyword");
            return lineNumber;
        }
    }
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

std::string ComposeUninstallRecord(const UninstallRecord &record, const char *title) {
    std::string text = std::string("# Uninstall record of ") + (title ? title : "") + "\r\n";
    text += UNINSTALL_RECORD_MAGIC "\r\n";
    text += "product " + record.productId + "\r\n";
    text += "version " + record.version + "\r\n";
    text += "target " + record.target + "\r\n";
    for (const std::string &folder : record.folders) text += "folder " + folder + "\r\n";
    char numbers[32];
    for (const RecordFile &file : record.files) {
        snprintf(numbers, sizeof numbers, "file %lu %08lX ", file.length, file.crc);
        text += numbers + file.name + "\r\n";
    }
    text += ComposeRecordShortcutLines(record.shortcuts);
    return text;
}
