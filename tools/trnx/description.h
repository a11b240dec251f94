// The package description read by `trnx build`: a TOML file that names
// every header value, the splash, the version texts and what the package
// installs.  Every key has the stub's own behaviour as its default, so an
// empty [package] table with an [install] folder makes a working installer.
//
//   [package]  title, text, splash, splash_palette, level (1-12),
//              framing ("trailer"|"zip"), check_size, count_bytes,
//              icon (.ico or .png), execution_level ("asInvoker"|
//              "highestAvailable"|"requireAdministrator")
//   [window]   placement ("maximised", "top-three-quarters", "full-screen",
//              "as-created" or 0-3), framed, show_background, gradient,
//              gradient_start [r, g, b], gradient_change [r, g, b]
//   [font]     face, points, charset
//   [version]  company, description, file_version, copyright
//   [install]  source (a folder), target, message (text or list), log,
//              splash_wait, follow_links, scope ("machine"|"user"),
//              architecture ("x86"|"x64")
//   [engine]   library, script, items [...], header_flags [4 bytes],
//              header_extra [8 bytes], check_script
//   [product]  id, name, version, publisher, url, icon: with [install], the
//              product registers among the installed programs and gets an
//              uninstaller (engine/reference/README.md)
//   [[shortcut]]  name, location ("start-menu"|"desktop"), target,
//              arguments, working_folder, icon, icon_index, description:
//              one table a shortcut the reference engine makes, with
//              [install]
//   [pages]    show (a list of "licence", "folder", "finish"), licence
//              (a UTF-8 text file), run, readme (files of install.source):
//              the installer's pages, with [install]
//   [[registry]] root ("HKLM"|"HKCU"|"HKCR"|"scope"), key, name, type
//              ("string"|"expand"|"dword"|"qword"|"multi"|"binary"),
//              value: with [install], a registry value the reference
//              engine writes once the files are in place
//
// Exactly one of [install] (the bundled reference engine installs a folder)
// and [engine] (an engine library of one's own, its script and its items)
// must be given.  Paths are relative to the description file.  Unknown
// keys, wrong types and out-of-range values are refused with the key's
// name and its line.
#ifndef TRNX_TOOLS_TRNX_DESCRIPTION_H
#define TRNX_TOOLS_TRNX_DESCRIPTION_H

#include "engine/reference/registry_lines.h"
#include "package/format.h"
#include "tools/library/execution_level.h"
#include "tools/library/package_writer.h"
#include "tools/trnx/splash_png.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trnx {

// The stub's version fields that a description fills: the key under
// [version], and the field's key in the stub's version block.  The builder
// empties the fields a description leaves out, so this is the one list of
// them.
struct VersionKey {
    const char *descriptionKey;
    const char *resourceKey;
};
inline constexpr VersionKey kVersionKeys[] = {
    {"company", "CompanyName"},
    {"description", "FileDescription"},
    {"file_version", "FileVersion"},
    {"copyright", "LegalCopyright"},
};

// A text of the version block with the description line it came from.
struct VersionText {
    std::string key;    // resource key: CompanyName, FileDescription, ...
    std::string value;  // UTF-8
    std::string where;  // "package.toml line 7 (version.company)"
};

// Who the installation is for.  A machine-wide one goes under the
// programs folder and registers in the machine's hive, and so needs an
// administrator; a per-user one goes under the user's own programs folder
// and registers in the user's hive, and never asks for elevation.
enum class InstallScope { Machine, User };

// The processor the installed programs are built for.  A 64-bit product
// goes into the native programs folder and the 64-bit registry view, which
// a 32-bit installer reaches only by turning off Windows' redirection.
enum class TargetArchitecture { X86, X64 };

// [install]: a folder that the reference engine installs, one item a file.
struct InstallFolder {
    std::filesystem::path source;
    std::string target;                 // "" leaves the engine's default
    std::vector<std::string> message;   // lines of the closing box
    std::string log;                    // "" leaves the engine's default
    bool splashWait = false;            // the splash stays until a click or key
    // Symbolic links in the folder are packed as what they lead to, within
    // the folder; false refuses them (folder_walk.h).
    bool followLinks = false;
    InstallScope scope = InstallScope::Machine;                     // install.scope
    TargetArchitecture architecture = TargetArchitecture::X86;      // install.architecture
};

// [pages]: the pages the reference engine shows before and after the
// copy (engine/reference/page_lines.h).  Without [pages]: the folder and
// final pages, and the licence page when a licence is named.
struct InstallPages {
    bool licence = false, folder = true, finish = true;   // pages.show
    std::optional<std::filesystem::path> licenceFile;    // pages.licence: UTF-8 text
    std::string run;     // pages.run: a file of install.source, '\' as separator; "" for none
    std::string readme;  // pages.readme: likewise
    std::string where;   // "package.toml line 14": the table, for the builder's refusals
};

// [product]: the identity under which the reference engine registers the
// installation.  Every field is filled: the defaults are taken when the
// description is read.
struct ProductIdentity {
    std::string id;         // IsProductId; default: the name, made safe
    std::string name;       // single-byte; default: package.title
    std::string version;    // ParseProductVersion; default "1.0"
    std::string publisher;  // single-byte; "" writes none
    std::string url;        // single-byte; "" writes none
    std::string icon;       // a file of install.source, '\' as separator; "": the uninstaller
    std::string where;      // "package.toml line 3": the table, for the builder's refusals
};

// Where a shortcut goes: the Start menu's programs folder or the desktop,
// of the installation's scope.
enum class ShortcutLocation { StartMenu, Desktop };

// [[shortcut]]: a shortcut the reference engine makes once the files are
// in place.  Names with '\' between folders; texts in UTF-8, one line each.
struct ShortcutEntry {
    std::string name;           // the .lnk's name without ".lnk", may hold folders
    ShortcutLocation location = ShortcutLocation::StartMenu;
    std::string target;         // a file of install.source
    std::string arguments;      // "" for none
    std::string workingFolder;  // inside the target folder; "": the target's folder
    std::string icon;           // a file of install.source; "": the target's icon
    unsigned iconIndex = 0;
    std::string description;    // the tooltip; "" for none
    std::string where;          // "package.toml line 9": its table, for the builder's refusals
};

// The id a product takes from its name when the description gives none:
// the name's letters, digits, '.', '-' and '_', without anything before
// the first letter or digit, cut to the id's limit.  "" when nothing is
// left.
std::string ProductIdFromName(const std::string &name);

// [engine]: an engine of one's own with its script and items.
struct OwnEngine {
    std::filesystem::path library;
    std::filesystem::path script;
    std::vector<std::filesystem::path> items;
    // True: `file ? ? ?` lines of the script are completed with the items'
    // sizes and CRC-32 and must match the items in number.  False leaves
    // the script alone (an engine with a script format of its own).
    bool checkScript = true;
};

// [[registry]]: one value, its root resolved for the installation's scope
// ("scope": HKLM machine-wide, HKCU per user; HKCR of a per-user
// installation: its per-user part, HKCU\Software\Classes).  `line` of the
// value is unused here.
struct RegistryEntry {
    RegistryValue value;
    std::string where;  // "package.toml line 12": the table, for the builder's refusals
};

struct PackageDescription {
    std::filesystem::path file;  // the description itself
    // Header values.  The flag bytes hold the named bits; `headerFlags`
    // starts from [engine] header_flags when given.
    std::array<uint8_t, HEADER_FLAG_BYTES> headerFlags{};
    std::array<int16_t, HEADER_COLORS> colors{0, 0, 255, 0, 0, -255};
    std::array<uint8_t, HEADER_EXTRA_BYTES> headerExtra{};
    uint8_t charSet = 0;
    uint8_t pointSize = 8;
    std::string faceName = "MS Sans Serif";  // single-byte (code page 1252)
    std::string title, text;                 // single-byte (code page 1252)
    lib::Framing framing = lib::Framing::Trailer;
    int level = 12;
    bool checkSize = false;
    std::optional<std::filesystem::path> splash;  // .bmp or .png
    // A PNG splash becomes an 8-bit bitmap whose palette keeps the
    // gradient's bands (for 256-colour displays), not a 24-bit one.
    bool splashPalette = false;
    std::vector<VersionText> version;
    // The installer's icon, an .ico file or a square PNG picture, in place
    // of the stub's; none keeps the stub's.
    std::optional<std::filesystem::path> icon;
    // The level the installer's manifest asks of Windows, when the
    // description chooses it; else the builder takes it from install.scope
    // (PackageExecutionLevel, builder.h).
    std::optional<lib::ExecutionLevel> executionLevel;
    std::optional<InstallFolder> install;
    std::optional<OwnEngine> engine;
    std::optional<ProductIdentity> product;
    InstallPages pages;                    // with [install]
    std::vector<ShortcutEntry> shortcuts;  // in the description's order
    std::vector<RegistryEntry> registry;  // in the description's order
};

// Reads and checks the description at `path`.  Throws InputError naming
// the key and its line for anything refused.
PackageDescription ReadDescription(const std::filesystem::path &path);

// How the description's splash picture is converted: over its gradient's
// colours, or over black when it has none, with the palette form when
// asked.  One rule for the build and the preview, which must draw the
// splash the build makes.
SplashOptions SplashOptionsOf(const PackageDescription &d);

// The same for a description's `text`, as if read from `path` (which names
// it in messages and anchors its relative paths).
PackageDescription ParseDescription(const std::string &text, const std::filesystem::path &path);

// `utf8` as code page 1252, the single-byte text the stub shows.  False when a character has no place in that code page
// (lib::Utf8ToCodePage1252, the conversion item names use too).
bool ToCodePage1252(const std::string &utf8, std::string *out);

}  // namespace trnx

#endif
