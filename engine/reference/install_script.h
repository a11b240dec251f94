// The reference engine's installation script: the second item of a package,
// text of lines.  Each line is a keyword, one blank or more, and a value
// running to the end of the line:
//
//   # a comment                 lines starting with '#' or ';', and blank
//                               lines, are skipped
//   encoding utf-8              the script is UTF-8; only as its first line
//                               that is not a comment, and only utf-8.
//                               Without it the script is code page 1252,
//                               as every script was before names could
//                               hold any character
//   title Trnx Demo             the product's name, for the window caption,
//                               the progress panel and the boxes; default:
//                               the package's title
//   target %ProgramFiles%\Demo  the default installation folder, absolute
//                               (X:\... or \\server\share\...); %NAME%
//                               variables of the environment are expanded;
//                               /D=<folder> on the command line wins
//   file 5061 16824 1A2B3C4D readme.txt
//                               installs the next engine item (items 4, 5 and
//                               on, in order) under the name that ends the
//                               line, inside the target folder.  Before the
//                               name: the item's size in the package
//                               (framing included, decimal), its decoded
//                               length (decimal) and the CRC-32 of its
//                               decoded bytes (8 hexadecimal digits).  An
//                               empty file is "file 0 0 00000000 name".  Any
//                               number of files; names may hold blanks
//   folder logs                 makes an empty folder of that name inside the
//                               target folder, and the folders on its way
//                               (a line for "a\b" makes a and b).  No item;
//                               the same name rules as `file`.  A folder
//                               that is also a file's or the log's name, or
//                               whose way runs through one, refuses the
//                               script; one that also holds a file, or
//                               that two lines name, is merely redundant
//                               and is accepted (nothing is lost by it)
//   message Installed in %TARGET%.
//                               a line of the box shown at the end (repeat the
//                               keyword for more lines); %TARGET% stands for
//                               the installation folder; no box when absent
//                               or when the installation is silent
//   log install.log             name of the installation log inside the
//                               target folder (default install.log)
//   scope machine               who the installation is for: machine (the
//                               default) installs for every user of the
//                               computer, in its hives and folders; user
//                               for the user who runs it, in theirs
//   architecture x86            the processor the installed programs are
//                               for: x86 (the default) or x64, a 64-bit
//                               product that goes into the native programs
//                               folder and registry view
//   shortcut start-menu Trnx Demo\Read me
//   shortcut-target readme.txt  a shortcut in the Start menu or on the
//                               desktop, made once the files are in
//                               place; its attribute lines follow it
//                               (shortcut_lines.h lists them all)
//   registry HKCU Software\Trnx Demo
//                               the key of the registry-value lines that
//                               follow (registry_lines.h): HKLM, HKCU or
//                               HKCR and the path below it
//   registry-value string<TAB>InstallPath<TAB>%TARGET%\bin
//                               a value written once the files are in
//                               place (registry_values.h): its type
//                               (string, expand, dword, qword, multi,
//                               binary), a tab, its name ("" for the key's
//                               default value), a tab, its data to the very
//                               end of the line.  Needs a registry line
//                               before it and a UTF-8 script; a per-user
//                               script may write under HKCU only
//   splash wait                 the splash stays, once its timer has fired,
//                               until the user clicks or presses a key (a
//                               splash that says "click to begin"); with
//                               "splash timer", the default, it goes with
//                               its timer.  No effect when there is no
//                               splash (a silent run, or the background
//                               shown at once)
//
// The installer's pages (page, licence-line, licence-more, finish-run,
// finish-readme) are read by page_lines.h, which lists them.
//
// A product that registers among the installed programs, with an
// uninstaller, names itself (a script without `product` registers nothing,
// as every package built before):
//
//   product TrnxDemo            the product's id (product_identity.h): the
//                               name of its key among the installed
//                               programs; a package with the id of a
//                               product already there upgrades, repairs or
//                               refuses to downgrade it
//   version 1.2.3               1 to 4 dotted numbers, each 0 to 65535
//                               (default 1.0)
//   publisher Trnx Team         shown in the list of installed programs
//   url https://example.org/    the product's page there
//   icon bin\demo.exe           a file of the installation whose icon the
//                               list shows (default: the uninstaller's)
//
// version, publisher, url and icon need a product line.  With a product,
// the names uninstall.exe and uninstall.dat belong to the uninstaller and
// its record (uninstall_record.h): no file or log may take them.
//
//   uninstall TrnxDemo          this package is the uninstaller of the
//                               product with this id, as the installation
//                               wrote it (uninstaller.h); it names no file
//                               (its record does) and needs no product line
//                               (one, if given, must name the same id)
//
// The reader hands every value on in UTF-8, whatever the script's
// encoding: a code page 1252 script is converted as it is read, and each
// line of a UTF-8 script is checked to be well-formed UTF-8 (no overlong
// form, no surrogate, nothing past U+10FFFF, nothing cut short), so that
// all that reads the script downstream knows one encoding.
//
// Leading and trailing blanks and tabs of a line and a carriage return
// before its line feed are dropped; keywords are matched without regard to
// case.  File names are relative names that must stay inside the target
// folder, by the rule every reader of a package applies to item names
// (IsSafeRelativeName, package/item_names.h); '/' is taken as '\', and two
// names are one when Windows holds them as one file
// (CompareNamesAsWindows: upper case by Windows' table, no
// normalisation).  The
// whole script is checked before anything is written, and any fault
// refuses the package.
//
// The engine learns where its items lie and how long they are only from
// the `file` lines, so `trnx build` writes them; the header's size table
// is not used for items 4 and on.
#ifndef TRNX_ENGINE_REFERENCE_INSTALL_SCRIPT_H
#define TRNX_ENGINE_REFERENCE_INSTALL_SCRIPT_H

#include "engine/reference/page_lines.h"
#include "engine/reference/product_identity.h"
#include "engine/reference/shortcut_lines.h"
#include "engine/reference/registry_lines.h"
#include "package/item_names.h"

#include <vector>

#define SCRIPT_NAME_ROOM ITEM_NAME_ROOM  // a relative name or a folder, with its NUL
// Rooms in UTF-8 bytes, each three times what a code page 1252 script
// could fill, so that every script accepted before still fits converted.
#define SCRIPT_TITLE_ROOM (127 * 3 + 1)
#define SCRIPT_MESSAGE_ROOM (1023 * 3 + 1)
#define SCRIPT_LINE_LIMIT 1024    // longest line accepted, without its end
#define SCRIPT_WHY_ROOM (2 * SCRIPT_NAME_ROOM + 100)  // a reason that names two names
#define SCRIPT_SIZE_LIMIT 0x7FFFFFFFL  // sizes are signed 32-bit in the package

// One `file` line: an engine item and where it goes.
struct ScriptFile {
    char szName[SCRIPT_NAME_ROOM];  // relative, with '\' as separator; UTF-8
    long lPacked;                   // bytes in the package, framing included
    long lUnpacked;                 // decoded length
    unsigned long lCrc;             // CRC-32 of the decoded bytes
};

// One `folder` line: an empty folder to make.
struct ScriptFolder {
    char szName[SCRIPT_NAME_ROOM];  // relative, with '\' as separator; UTF-8
};

// Every text in UTF-8.
struct InstallScript {
    char szTitle[SCRIPT_TITLE_ROOM];           // "" when the script names none
    char szTarget[SCRIPT_NAME_ROOM];           // "" when the script names none
    char szMessage[SCRIPT_MESSAGE_ROOM];       // lines joined by "\n", or ""
    char szLog[SCRIPT_NAME_ROOM];              // "install.log" unless named
    bool fSplashWaits;                         // "splash wait": for a click or key
    bool fPerUser;                             // "scope user"
    bool fX64;                                 // "architecture x64"
    std::vector<ScriptFile> files;             // in item order: items 4, 5, ...
    // The product's identity: "" when the script names no product (then
    // the rest is empty too), the version "1.0" unless named.
    char szProductId[PRODUCT_ID_ROOM];
    char szVersion[PRODUCT_VERSION_ROOM];
    ProductVersion version;
    char szPublisher[SCRIPT_TITLE_ROOM];
    char szUrl[SCRIPT_NAME_ROOM];
    char szIcon[SCRIPT_NAME_ROOM];             // relative, '\' as separator, or ""
    bool fUninstall;                           // the uninstaller's script
    std::vector<ScriptFolder> folders;         // in the script's order
    std::vector<ScriptShortcut> shortcuts;     // shortcut lines (shortcut_lines.h), in order
    std::vector<RegistryValue> registry;       // in the script's order
    ScriptPages pages;                         // the pages shown (page_lines.h)
};

// The names the uninstaller and its record take in the target folder of a
// product's installation.
#define UNINSTALLER_NAME "uninstall.exe"
#define UNINSTALL_RECORD_NAME "uninstall.dat"

// Reads `length` bytes of script text into `script`, which it resets first.
// Returns 0 when the whole script is sound; else the number of the first
// faulty line (1-based), or -1 for a fault of the script as a whole (no file
// named, two files or a file and the log under one name, a file under a
// name of the uninstaller's, a folder under the name of a file or the
// log),
// with a short English reason in `why` (SCRIPT_WHY_ROOM bytes).  Never reads
// outside text[0 .. length-1]; a negative length counts as 0.
int ParseInstallScript(const char *text, long length, InstallScript *script, char *why);

// Reads one blank-ended field of [*p, end) as a number in `base` (10 or
// 16) of at most `digits` digits, no sign, and moves *p past it and the
// blanks after it.  False when the field is empty, too long, holds another
// character, or exceeds `limit`.  The script's `file` lines and the
// uninstall record read their numbers with it.
bool ReadNumberField(const char **p, const char *end, int base, size_t digits, unsigned long limit,
                     unsigned long *value);

// True when `folder` is an absolute folder: a drive letter, a colon and a
// '\' or '/', or "\\server\share"; no ".." component, no character that
// Windows does not allow in a path.
bool IsAbsoluteFolder(const char *folder);

// What the engine takes from its command tail (after the stub's own
// switch, which it also sees):
//   /S            silent: no window shown, no box
//   /D=<folder>   the installation folder; unquoted it runs to the end of
//                 the tail (so it may hold blanks); /D="<folder>" runs to
//                 the closing quote; "/D=<folder>", quoted whole as many
//                 launchers pass an argument with blanks, likewise
//   /ALLOWDOWNGRADE  a package older than the registered product installs
//                 over it instead of being refused
//   /UNINSTALL-COPY=<handle>  (the uninstaller's own) this run is the
//                 uninstaller's copy in the temporary folder; <handle>, in
//                 decimal, is the pipe to send its result to (uninstaller.h)
// Words are separated by blanks or tabs; '-' may stand for '/'; the letters
// are taken in either case.  Other words are ignored.  The tail is taken
// in UTF-8 (the engine reads its command line in UTF-16 and converts it).
struct EngineTail {
    bool silent;
    bool folderGiven;              // a /D= was seen (the last one counts)
    bool folderTooLong;            // it did not fit `folder`; folder is ""
    bool allowDowngrade;           // /ALLOWDOWNGRADE
    bool uninstallCopy;            // /UNINSTALL-COPY= was seen
    unsigned long resultPipe;      // its handle value
    char folder[SCRIPT_NAME_ROOM]; // "" when none was given
};
void ReadEngineTail(const char *tail, EngineTail *out);

#endif
