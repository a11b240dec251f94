// The uninstall record: what an installation of a product made, written
// into its target folder as uninstall.dat (UNINSTALL_RECORD_NAME) beside
// the uninstaller, which reads it to remove exactly that and nothing of
// the user's.  An upgrade reads the old version's record too, to remove
// the files the new version no longer has.  Plain C++ with no system calls:
// tested and fuzzed on its own.
//
// Single-byte text of lines ending in CR LF, names in the script's code
// page, each line a keyword, one blank and a value, as in the script:
//
//   # Uninstall record of Trnx Demo     comments ('#' or ';') and blank lines
//   trnx-uninstall-record 1             the format and its version: the first
//                                       line that is not a comment
//   product TrnxDemo                    the product's id
//   version 1.2.3                       its version
//   target C:\Program Files\Trnx Demo   the folder installed into
//   folder C:\Program Files\Trnx Demo   a folder the installation made: the
//   folder C:\Program Files\Trnx Demo\docs   target, one inside it, or one
//                                       above it; outermost first
//   file 1730 5C1D0F3A readme.txt       a file it made: its length, the
//                                       CRC-32 of its bytes, its name relative
//                                       to the target
//   shortcut-folder ..., shortcut ...   the shortcuts it made and their
//                                       folders (shortcut_lines.h); a record
//                                       written before shortcuts has none
//   scope user                          where the product registered: machine
//                                       (HKLM) or user (HKCU); a record
//                                       without the line (written before
//                                       there were scopes) is looked for in
//                                       both
//   architecture x64                    the registry view of its keys and
//                                       values: x64 the 64-bit one, x86 (the
//                                       default) the 32-bit one
//   registry-key HKCU Software\Trnx     a key the installation made, removed
//                                       when it is empty; outermost first
//   registry HKCU Software\Trnx Demo    the key of the registry-value lines
//                                       that follow (registry_lines.h)
//   registry-value InstallPath          a value the installation made (not
//                                       one that was there before): the
//                                       name runs from after the keyword's
//                                       one separator to the very end of the
//                                       line, blanks kept; none: the key's
//                                       default value
//
// The uninstaller and the record themselves are not listed: their names
// are fixed.  A file's length and CRC-32 tell whether it is still as
// installed; one that changed since is the user's and stays.
#ifndef TRNX_ENGINE_REFERENCE_UNINSTALL_RECORD_H
#define TRNX_ENGINE_REFERENCE_UNINSTALL_RECORD_H

#include "engine/reference/shortcut_lines.h"
#include "engine/reference/registry_lines.h"

#include <string>
#include <vector>

// The record's first line, and the only format version there is.
#define UNINSTALL_RECORD_MAGIC "trnx-uninstall-record 1"

// A record longer than this is not one of ours: it would name some 4
// million files.
#define UNINSTALL_RECORD_LIMIT (64L * 1024 * 1024)

struct RecordFile {
    std::string name;      // relative, '\' as separator
    unsigned long length;  // bytes as installed
    unsigned long crc;     // CRC-32 of those bytes
};

// Where the record says the product registered.
enum RecordScope { RECORD_SCOPE_UNKNOWN, RECORD_SCOPE_MACHINE, RECORD_SCOPE_USER };

// A registry value that the installation made.
struct RecordRegistryValue {
    RegistryRoot root;
    std::string key, name;  // name "" for the key's default value
};

struct UninstallRecord {
    std::string productId, version, target;
    std::vector<std::string> folders;  // absolute, outermost first
    std::vector<RecordFile> files;
    RecordShortcuts shortcuts;
    RecordScope scope = RECORD_SCOPE_UNKNOWN;
    bool x64 = false;
    std::vector<RegistryKeyName> registryKeys;  // made by the installation, outermost first
    std::vector<RecordRegistryValue> registryValues;
};

// Reads `length` bytes of record text into `record` (reset first).  0 when
// the record is sound; else the number of its first faulty line (1-based),
// or -1 for a fault of the whole (no format line, no product, version or
// target), with a short reason in `why` (SCRIPT_WHY_ROOM bytes, as the
// script's).  Every name must stay inside the target (IsSafeRelativeName)
// and every folder be the target, inside it or above it, so that a
// damaged or forged record can never lead the uninstaller elsewhere.
// Never reads outside text[0 .. length-1].
int ParseUninstallRecord(const char *text, long length, UninstallRecord *record, char *why);

// The record as text, `title` named in its first comment; what
// ParseUninstallRecord reads back as `record`.
std::string ComposeUninstallRecord(const UninstallRecord &record, const char *title);

// True when `folder` is `target`, a folder inside it or a folder above it
// (compared without regard to ASCII case, '/' taken as '\').
bool IsFolderOfTarget(const std::string &folder, const std::string &target);

#endif
