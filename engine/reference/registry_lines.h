// The registry values of an installation as text: the script's `registry`
// and `registry-value` lines (install_script.h) and the uninstall record's
// lines for what the installation made (uninstall_record.h).  Plain C++
// with no system calls, shared by both readers and by trnx build, which
// writes the lines; tested and fuzzed with them.
//
// In the script:
//
//   registry HKLM Software\Trnx Demo      the key of the registry-value
//                                         lines that follow: a root (HKLM,
//                                         HKCU or HKCR), blanks, and the
//                                         key's path below it
//   registry-value string<TAB>InstallPath<TAB>%TARGET%\bin
//                                         a value of that key: its type, a
//                                         tab, its name (empty: the key's
//                                         default value), a tab, its data
//
// The fields of a registry-value line are separated by single tabs, and
// its data runs to the very end of the line (only a CR before the line
// feed is dropped), so that a name or a text may hold blanks anywhere,
// leading and trailing ones included; no field holds a tab.  The data by
// type:
//
//   string, expand   the text; %TARGET% stands for the installation folder
//   dword, qword     a decimal number, 0 to 4294967295 or to
//                    18446744073709551615
//   multi            the texts, each non-empty, separated by tabs; a line
//                    that ends after the name is an empty list
//   binary           hexadecimal digits, two a byte (none: no bytes)
#ifndef TRNX_ENGINE_REFERENCE_REGISTRY_LINES_H
#define TRNX_ENGINE_REFERENCE_REGISTRY_LINES_H

#include <stddef.h>

#include <string>
#include <vector>

// The hives a package writes to.
enum RegistryRoot { REGISTRY_HKLM, REGISTRY_HKCU, REGISTRY_HKCR };

// The value types, as the registry stores them (REG_SZ, REG_EXPAND_SZ,
// REG_DWORD, REG_QWORD, REG_MULTI_SZ, REG_BINARY).
enum RegistryValueType {
    REGISTRY_STRING,
    REGISTRY_EXPAND,
    REGISTRY_DWORD,
    REGISTRY_QWORD,
    REGISTRY_MULTI,
    REGISTRY_BINARY
};

// The registry's own limits: a key's path below its root is at most 255
// characters a component; value names at most 16383 characters.  A line
// of the script is at most SCRIPT_LINE_LIMIT bytes, which is the tighter
// bound for every field; the key's path is held to this.
#define REGISTRY_KEY_LIMIT 512

// A key below a root.
struct RegistryKeyName {
    RegistryRoot root;
    std::string path;  // UTF-8, '\' between components, none at either end
};

// One value to write.
struct RegistryValue {
    RegistryRoot root;
    std::string key;                   // as RegistryKeyName::path
    std::string name;                  // "" for the key's default value
    RegistryValueType type;
    std::string text;                  // string, expand: UTF-8, %TARGET% not yet expanded
    std::vector<std::string> texts;    // multi
    unsigned long long number;         // dword, qword
    std::vector<unsigned char> bytes;  // binary
    int line;                          // the script line of its key, for refusals of the whole
};

// "HKLM", "HKCU", "HKCR".
const char *RegistryRootName(RegistryRoot root);

// "string", "expand", "dword", "qword", "multi", "binary".
const char *RegistryTypeName(RegistryValueType type);

// Reads a root's name (as RegistryRootName gives it, in any case).  False
// for any other word.
bool ParseRegistryRoot(const char *text, size_t length, RegistryRoot *root);

// Reads a type's name (as RegistryTypeName gives it, in any case).
bool ParseRegistryType(const char *text, size_t length, RegistryValueType *type);

// True when [text, text+length) is a key's path: not empty, at most
// REGISTRY_KEY_LIMIT bytes, no '\' at either end, no empty component, no
// NUL, tab or line break.
bool IsRegistryKeyPath(const char *text, size_t length);

// Reads the value of a `registry` line ("HKLM Software\Trnx Demo", its
// blanks already trimmed at both ends) into `key`.  False with a short
// reason in `*why` otherwise.
bool ParseRegistryKeyLine(const char *begin, const char *end, RegistryKeyName *key, const char **why);

// Reads what follows the `registry-value` keyword and its blanks, up to
// the line's very end (`end`: before a CR and the line feed, blanks kept),
// into `value`'s type, name and data (the root and key are the caller's).
// False with a short reason in `*why` otherwise.
bool ParseRegistryValueLine(const char *begin, const char *end, RegistryValue *value, const char **why);

// The two lines as trnx build writes them, without their line ends:
// "registry HKLM Software\Trnx Demo", and the value's line.  What
// ParseRegistryKeyLine and ParseRegistryValueLine read back.
std::string ComposeRegistryKeyLine(const RegistryKeyName &key);
std::string ComposeRegistryValueLine(const RegistryValue &value);

// True when `text` can be a field of a registry-value line: no tab, CR,
// LF or NUL.
bool IsRegistryField(const std::string &text);

#endif
