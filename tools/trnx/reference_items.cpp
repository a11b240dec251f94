/*
 * Four functions each parse the same script bytes with ParseInstallScript into a heap-held
 * InstallScript. Each then copies one part into plain reference structures: the items and folders,
 * the product, the shortcuts, or the installation's settings, pages and registry values. Every
 * call parses afresh, and no state is shared between them. A failed parse gives nullopt, or an
 * empty vector for shortcuts, and the parser's reason left in `why` is not passed on.
 */
#include "tools/trnx/reference_items.h"

#include "engine/reference/install_script.h"
#include "tools/library/item_name_encoding.h"

#include <memory>

namespace trnx {

std::optional<lib::ScriptContents> ReferenceScriptItems(const std::vector<uint8_t> &script) {
    // The parsed script holds fixed-size text fields of a few kilobytes:
    // on the heap, not the stack.
    auto parsed = std::make_unique<InstallScript>();
    char why[SCRIPT_WHY_ROOM];
    // A nonzero result from the parser is a failure.
    if (ParseInstallScript((const char *)script.data(), (long)script.size(), parsed.get(), why) != 0)
        return std::nullopt;
    lib::ScriptContents contents;
    // The script's reader hands its names on in UTF-8 whatever the
    // script's encoding (a script without an encoding line, code page
    // 1252, is converted as it is read).
    for (const ScriptFile &file : parsed->files)
        contents.items.push_back({file.szName, lib::NameEncoding::Utf8, false, file.lPacked, file.lUnpacked,
                                  (uint32_t)file.lCrc});
    for (const ScriptFolder &folder : parsed->folders)
        contents.folders.push_back({folder.szName, lib::NameEncoding::Utf8, false});
    return contents;
}

std::optional<ReferenceProduct> ReferenceScriptProduct(const std::vector<uint8_t> &script,
                                                       const std::string &packageTitle) {
    auto parsed = std::make_unique<InstallScript>();
    char why[SCRIPT_WHY_ROOM];
    // A script that parses but names no product id is treated as having no product.
    if (ParseInstallScript((const char *)script.data(), (long)script.size(), parsed.get(), why) != 0 ||
        !parsed->szProductId[0])
        return std::nullopt;
    // The reader hands the script's texts on in UTF-8; the header's title
    // is code page 1252.
    ReferenceProduct p;
    p.id = parsed->szProductId;
    // Without a title in the script, the package header's title is used, converted from code page
    // 1252 so that both sources end up as UTF-8.
    p.name = parsed->szTitle[0] ? std::string(parsed->szTitle) : lib::CodePage1252ToUtf8(packageTitle);
    p.version = parsed->szVersion;
    p.publisher = parsed->szPublisher;
    p.url = parsed->szUrl;
    p.icon = parsed->szIcon;
    p.uninstaller = parsed->fUninstall;
    return p;
}

std::vector<ReferenceShortcut> ReferenceScriptShortcuts(const std::vector<uint8_t> &script) {
    auto parsed = std::make_unique<InstallScript>();
    char why[SCRIPT_WHY_ROOM];
    std::vector<ReferenceShortcut> out;
    // A failed parse and a script without shortcuts both give an empty vector, so callers cannot
    // tell the two apart.
    if (ParseInstallScript((const char *)script.data(), (long)script.size(), parsed.get(), why) != 0) return out;
    for (const ScriptShortcut &s : parsed->shortcuts)
        out.push_back({ShortcutPlaceName(s.place), s.name, s.target, s.arguments, s.workingFolder, s.icon,
                       s.description, (unsigned)s.iconIndex});
    return out;
}

std::optional<ReferenceInstallation> ReferenceScriptInstallation(const std::vector<uint8_t> &script) {
    auto parsed = std::make_unique<InstallScript>();
    char why[SCRIPT_WHY_ROOM];
    if (ParseInstallScript((const char *)script.data(), (long)script.size(), parsed.get(), why) != 0)
        return std::nullopt;
    ReferenceInstallation installation;
    installation.perUser = parsed->fPerUser;
    installation.x64 = parsed->fX64;
    const ScriptPages &pages = parsed->pages;
    // Page names are always listed in the order licence, folder, finish, whichever pages the
    // script enables.
    if (pages.fLicence) installation.pages.push_back("licence");
    if (pages.fFolder) installation.pages.push_back("folder");
    if (pages.fFinish) installation.pages.push_back("finish");
    // Only the licence text's size is kept, not its content.
    installation.licenceBytes = pages.licence.size();
    installation.run = pages.szRun;
    installation.readme = pages.szReadme;
    for (const RegistryValue &v : parsed->registry) {
        ReferenceRegistryValue shown;
        shown.root = RegistryRootName(v.root);
        shown.key = v.key;
        shown.name = v.name;
        shown.type = RegistryTypeName(v.type);
        // A type not listed below leaves both `data` and `texts` empty.
        switch (v.type) {
        case REGISTRY_STRING:
        case REGISTRY_EXPAND: shown.data = v.text; break;
        case REGISTRY_DWORD:
        // Both DWORD and QWORD values are written as decimal text.
        case REGISTRY_QWORD: shown.data = std::to_string(v.number); break;
        case REGISTRY_MULTI: shown.texts = v.texts; break;
        case REGISTRY_BINARY:
            // Each byte becomes two uppercase hex digits, with no separators: the bytes 0x0A, 0xFF
            // give "0AFF".
            for (unsigned char b : v.bytes) {
                static const char kHex[] = "0123456789ABCDEF";
                shown.data += kHex[b >> 4];
                shown.data += kHex[b & 15];
            }
            break;
        }
        installation.registry.push_back(shown);
    }
    return installation;
}

}  // namespace trnx
