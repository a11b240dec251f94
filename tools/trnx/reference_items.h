// The reader's side of the reference engine's installation script
// (engine/reference/install_script.h): the package reader knows no engine's
// script itself, and trnx gives it this one, so that the items of a
// reference engine package are named and checked by their `file` lines.
#ifndef TRNX_TOOLS_TRNX_REFERENCE_ITEMS_H
#define TRNX_TOOLS_TRNX_REFERENCE_ITEMS_H

#include "tools/library/package_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trnx {

// What the `file` lines of `script` say of items 4 and on, in order, and
// the empty folders its `folder` lines make; nothing when the reference
// engine would refuse the script (another engine's script, or a damaged
// one).  A ScriptItemsReader for
// PackageReader::SetScriptItemsReader.
std::optional<lib::ScriptContents> ReferenceScriptItems(const std::vector<uint8_t> &script);

// The product a reference engine script registers (its `product`,
// `version`, `publisher`, `url` and `icon` lines), or the one whose
// uninstaller it is (`uninstall`); texts in UTF-8.
struct ReferenceProduct {
    std::string id, name, version, publisher, url, icon;
    bool uninstaller = false;
};

// Nothing when the script names no product, or the reference engine would
// refuse it.  `packageTitle` (code page 1252) is the name when the script
// gives no title.
std::optional<ReferenceProduct> ReferenceScriptProduct(const std::vector<uint8_t> &script,
                                                       const std::string &packageTitle);

// A shortcut a reference engine script makes (its `shortcut` lines,
// engine/reference/shortcut_lines.h); texts in UTF-8, names with '\'.
struct ReferenceShortcut {
    std::string location;  // "start-menu" or "desktop"
    std::string name;      // without ".lnk"
    std::string target, arguments, workingFolder, icon, description;
    unsigned iconIndex = 0;
};

// The script's shortcuts in order; none when it makes none, or the
// reference engine would refuse it.
std::vector<ReferenceShortcut> ReferenceScriptShortcuts(const std::vector<uint8_t> &script);

// A registry value a reference engine script writes (its `registry` and
// `registry-value` lines, engine/reference/registry_lines.h); texts in
// UTF-8, %TARGET% not expanded.
struct ReferenceRegistryValue {
    std::string root;  // "HKLM", "HKCU" or "HKCR"
    std::string key;   // below the root, '\' between components
    std::string name;  // "" for the key's default value
    std::string type;  // "string", "expand", "dword", "qword", "multi" or "binary"
    // string, expand: the text; dword, qword: the number in decimal;
    // binary: the bytes in upper-case hexadecimal; multi: empty.
    std::string data;
    std::vector<std::string> texts;  // multi: the texts
};

// Whom a reference engine installation is for and the processor of its
// programs (its `scope` and `architecture` lines), and the registry values
// it writes, in the script's order.
struct ReferenceInstallation {
    bool perUser = false;
    bool x64 = false;
    // The pages it shows, in their order ("licence", "folder", "finish"),
    // the licence's length in bytes, and the final page's offers ("" none).
    std::vector<std::string> pages;
    size_t licenceBytes = 0;
    std::string run, readme;
    std::vector<ReferenceRegistryValue> registry;
};

// Nothing when the reference engine would refuse the script.
std::optional<ReferenceInstallation> ReferenceScriptInstallation(const std::vector<uint8_t> &script);

}  // namespace trnx

#endif
