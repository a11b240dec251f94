// Reading and writing the registry lines (registry_lines.h).
#include "engine/reference/registry_lines.h"

#include "package/item_names.h"

#include <string.h>

namespace {

// Indexed by RegistryRoot's value in RegistryRootName and cast back to it in ParseRegistryRoot, so
// the order must stay HKLM, HKCU, HKCR as in the enum.
const char *const kRootNames[] = {"HKLM", "HKCU", "HKCR"};
// SameWordIgnoringCase compares with a lower-case word.
const char *const kRootLowerNames[] = {"hklm", "hkcu", "hkcr"};
// Indexed by RegistryValueType's value both ways, so the order must match the enum. These
// lower-case words also serve as ParseRegistryType's table for SameWordIgnoringCase.
const char *const kTypeNames[] = {"string", "expand", "dword", "qword", "multi", "binary"};

// The largest number each numeric type holds.
const unsigned long long kDwordLimit = 0xFFFFFFFFull;
const unsigned long long kQwordLimit = 0xFFFFFFFFFFFFFFFFull;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Accepts either case through AsciiLower. It returns -1 for any character that is not a
// hexadecimal digit, which the binary case checks.
int HexDigit(char c) {
    c = AsciiLower(c);
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A decimal number of [begin, end) no larger than `limit`: digits only,
// at least one; 20 digits hold any 64-bit number, and the check before
// each step keeps it from overflowing.
bool ReadDecimal(const char *begin, const char *end, unsigned long long limit, unsigned long long *out) {
    if (begin == end) return false;
    unsigned long long v = 0;
    for (const char *p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        unsigned d = (unsigned)(*p - '0');
        // The test keeps v * 10 + d within limit without overflowing. With the dword limit
        // 4294967295 and v = 429496729, d = 5 gives (4294967290) / 10 = 429496729, which is
        // accepted. d = 6 gives 429496728, so v is larger and the number is refused.
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    *out = v;
    return true;
}

// These are the characters that would split a field or end it early: tab, CR, LF and NUL.
bool HoldsFieldBreak(const char *begin, const char *end) {
    for (const char *p = begin; p < end; ++p)
        if (*p == '\t' || *p == '\r' || *p == '\n' || *p == '\0') return true;
    return false;
}

}  // namespace

const char *RegistryRootName(RegistryRoot root) { return kRootNames[root]; }

const char *RegistryTypeName(RegistryValueType type) { return kTypeNames[type]; }

bool ParseRegistryRoot(const char *text, size_t length, RegistryRoot *root) {
    // Every root name is four letters, so a word of any other length is refused before it is
    // compared.
    for (int i = 0; i < 3; ++i) {
        if (length == 4 && SameWordIgnoringCase(text, 4, kRootLowerNames[i])) {
            *root = (RegistryRoot)i;
            return true;
        }
    }
    return false;
}

bool ParseRegistryType(const char *text, size_t length, RegistryValueType *type) {
    for (int i = 0; i < 6; ++i) {
        // Comparing lengths first keeps a prefix such as "str", or a longer word that starts with
        // a type's name, from matching.
        if (length == strlen(kTypeNames[i]) && SameWordIgnoringCase(text, length, kTypeNames[i])) {
            *type = (RegistryValueType)i;
            return true;
        }
    }
    return false;
}

bool IsRegistryKeyPath(const char *text, size_t length) {
    if (length == 0 || length > REGISTRY_KEY_LIMIT || text[0] == '\\' || text[length - 1] == '\\') return false;
    if (HoldsFieldBreak(text, text + length)) return false;
    // Two backslashes in a row mean an empty component: "A\\B" with both backslashes is refused.
    // The checks above already refuse one at either end.
    for (size_t i = 1; i < length; ++i)
        if (text[i] == '\\' && text[i - 1] == '\\') return false;
    return true;
}

bool ParseRegistryKeyLine(const char *begin, const char *end, RegistryKeyName *key, const char **why) {
    const char *rootEnd = begin;
    while (rootEnd < end && !IsBlank(*rootEnd)) ++rootEnd;
    if (!ParseRegistryRoot(begin, (size_t)(rootEnd - begin), &key->root)) {
        *why = "a registry line starts with its root: HKLM, HKCU or HKCR";
        return false;
    }
    const char *path = rootEnd;
    while (path < end && IsBlank(*path)) ++path;
    if (!IsRegistryKeyPath(path, (size_t)(end - path))) {
        *why = "a registry key is a path below its root: not empty, no '\\' at either end, no empty part";
        return false;
    }
    key->path.assign(path, (size_t)(end - path));
    return true;
}

bool ParseRegistryValueLine(const char *begin, const char *end, RegistryValue *value, const char **why) {
    // Only the first tab ends the type. A valid type word with no tab after it, as in "string"
    // alone, is refused too.
    const char *typeEnd = (const char *)memchr(begin, '\t', (size_t)(end - begin));
    const char *trimmedType = typeEnd ? typeEnd : end;
    if (!ParseRegistryType(begin, (size_t)(trimmedType - begin), &value->type) || typeEnd == nullptr) {
        *why = "a registry-value line is a type (string, expand, dword, qword, multi or binary), a tab, "
               "the value's name, a tab and its data";
        return false;
    }
    const char *name = typeEnd + 1;
    const char *nameEnd = (const char *)memchr(name, '\t', (size_t)(end - name));
    // The name runs to the next tab or the line's end and may be empty, which means the key's
    // default value.
    value->name.assign(name, (size_t)((nameEnd ? nameEnd : end) - name));
    // Every data field is cleared, so a RegistryValue that is reused keeps nothing from an earlier
    // line.
    value->text.clear();
    value->texts.clear();
    value->bytes.clear();
    value->number = 0;
    if (HoldsFieldBreak(value->name.data(), value->name.data() + value->name.size())) {
        *why = "a registry value's name holds a NUL";
        return false;
    }
    // "multi<TAB>Name" with no second tab is the empty list. A tab right after the name would
    // instead yield one empty item, which is refused below.
    if (nameEnd == nullptr) {
        // Only a list can be given as nothing at all.
        if (value->type == REGISTRY_MULTI) return true;
        *why = "a registry value needs a tab and its data after its name";
        return false;
    }
    const char *data = nameEnd + 1;
    switch (value->type) {
    case REGISTRY_STRING:
    case REGISTRY_EXPAND:
        if (HoldsFieldBreak(data, end)) {
            *why = "a registry text holds a tab or a NUL";
            return false;
        }
        value->text.assign(data, (size_t)(end - data));
        return true;
    case REGISTRY_DWORD:
    case REGISTRY_QWORD:
        if (!ReadDecimal(data, end, value->type == REGISTRY_DWORD ? kDwordLimit : kQwordLimit, &value->number)) {
            *why = value->type == REGISTRY_DWORD ? "a dword is a decimal number from 0 to 4294967295"
                                                 : "a qword is a decimal number from 0 to 18446744073709551615";
            return false;
        }
        return true;
    case REGISTRY_MULTI:
        // Items are split at each tab. "a<TAB><TAB>b", or a trailing tab, makes an empty item and
        // is refused.
        for (const char *item = data;;) {
            const char *itemEnd = (const char *)memchr(item, '\t', (size_t)(end - item));
            if (itemEnd == nullptr) itemEnd = end;
            // An empty text would end the list where the registry reads it.
            if (itemEnd == item || HoldsFieldBreak(item, itemEnd)) {
                *why = "a registry list holds an empty text or a NUL";
                return false;
            }
            value->texts.push_back(std::string(item, (size_t)(itemEnd - item)));
            if (itemEnd == end) return true;
            item = itemEnd + 1;
        }
    case REGISTRY_BINARY:
        // Zero digits are allowed and give no bytes; an odd count cannot form whole bytes.
        if ((end - data) % 2 != 0) {
            *why = "binary data is hexadecimal digits, two a byte";
            return false;
        }
        value->bytes.resize((size_t)(end - data) / 2);
        for (const char *p = data; p < end; p += 2) {
            int high = HexDigit(p[0]), low = HexDigit(p[1]);
            if (high < 0 || low < 0) {
                *why = "binary data is hexadecimal digits, two a byte";
                return false;
            }
            // Each pair of digits becomes one byte at half its offset: "0aFF" gives bytes 10 and
            // 255.
            value->bytes[(size_t)(p - data) / 2] = (unsigned char)(high * 16 + low);
        }
        return true;
    }
    *why = "unknown registry value type";
    return false;
}

std::string ComposeRegistryKeyLine(const RegistryKeyName &key) {
    // A single space separates root and path, which ParseRegistryKeyLine reads back as its blanks.
    return std::string("registry ") + RegistryRootName(key.root) + " " + key.path;
}

std::string ComposeRegistryValueLine(const RegistryValue &value) {
    // The fields are not checked here; callers use IsRegistryField so that the line reads back as
    // written.
    std::string line = std::string("registry-value ") + RegistryTypeName(value.type) + "\t" + value.name;
    switch (value.type) {
    case REGISTRY_STRING:
    case REGISTRY_EXPAND:
        return line + "\t" + value.text;
    case REGISTRY_DWORD:
    case REGISTRY_QWORD:
        return line + "\t" + std::to_string(value.number);
    case REGISTRY_MULTI:
        // An empty list leaves the line ending after the name, which the parser reads back as an
        // empty list.
        for (size_t i = 0; i < value.texts.size(); ++i) line += "\t" + value.texts[i];
        return line;
    case REGISTRY_BINARY: {
        static const char kHex[] = "0123456789ABCDEF";
        line += "\t";
        for (unsigned char b : value.bytes) {
            // The high nibble comes first, in upper-case digits; HexDigit reads either case back.
            line += kHex[b >> 4];
            line += kHex[b & 15];
        }
        return line;
    }
    }
    return line;
}

bool IsRegistryField(const std::string &text) { return !HoldsFieldBreak(text.data(), text.data() + text.size()); }
