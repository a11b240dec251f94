// The shortcuts of an installation, as the script asks for them and as the
// uninstall record remembers them.  Plain C++ with no system calls, read
// by the script's and the record's readers and tested with them.
//
// In the script (install_script.h), a `shortcut` line starts a shortcut
// and the attribute lines after it fill it in:
//
//   shortcut start-menu Trnx Demo\Read me
//                               a shortcut in the Start menu's programs
//                               folder (or "desktop": on the desktop) of
//                               the installation's scope, under the name
//                               that ends the line, ".lnk" added; the name
//                               may hold folders, made for it
//   shortcut-target readme.txt  what it starts: a file of the script
//                               (needed)
//   shortcut-arguments --help   the command-line arguments (default none)
//   shortcut-working-folder bin the folder it starts in, a folder inside
//                               the target folder (default: the target's)
//   shortcut-icon bin\demo.exe  the file its icon comes from: a file of the
//                               script (default: the target's own icon)
//   shortcut-icon-index 0       which icon of that file, 0 to 65535
//   shortcut-description Read me first
//                               its tooltip (default none)
//
// Attribute lines belong to the last `shortcut` line before them; one
// given twice takes its last value.  Names follow the rules of file names
// (IsSafeRelativeName), with ".lnk" added; two shortcuts with one name in
// one place refuse the script, as does a target or an icon that is no file
// of the script.
//
// In the uninstall record (uninstall_record.h), what the installation
// made, names relative to the place's folder:
//
//   shortcut-folder machine start-menu Trnx Demo
//                               a folder it made for its shortcuts:
//                               scope (machine or user), place, name;
//                               outermost first
//   shortcut machine start-menu 1580 5C1D0F3A Trnx Demo\Read me
//                               a shortcut it made: scope, place, the
//                               .lnk's length and CRC-32, its name
//                               without ".lnk"
//
// The uninstaller removes a shortcut only while its length and CRC-32 are
// those it was made with, and a folder only once empty.
#ifndef TRNX_ENGINE_REFERENCE_SHORTCUT_LINES_H
#define TRNX_ENGINE_REFERENCE_SHORTCUT_LINES_H

#include <stddef.h>

#include <string>
#include <vector>

// Where a shortcut lies: the programs folder of the Start menu, or the
// desktop, of the installation's scope.
enum ShortcutPlace { SHORTCUT_START_MENU, SHORTCUT_DESKTOP };

// The extension the shell's links carry, added to every shortcut's name.
#define SHORTCUT_EXTENSION ".lnk"

// The largest icon index a script may name: icons of a file are counted
// in 16 bits.
#define SHORTCUT_ICON_INDEX_LIMIT 65535ul

// One shortcut of the script; texts in UTF-8, names with '\' between
// folders.
struct ScriptShortcut {
    ShortcutPlace place;
    std::string name;           // without ".lnk"
    std::string target;         // a file of the script
    std::string arguments;      // "" for none
    std::string workingFolder;  // inside the target folder; "": the target's folder
    std::string icon;           // a file of the script; "": none
    unsigned long iconIndex;
    std::string description;    // "" for none
    int line;                   // the script line of its `shortcut` line
};

// "start-menu" or "desktop".
const char *ShortcutPlaceName(ShortcutPlace place);

// True when the keyword of [word, word+length) is one of the shortcut's
// lines (`shortcut` or `shortcut-...`, without regard to case).
bool IsShortcutKeyword(const char *word, size_t length);

// Reads a shortcut line of the script: the keyword [word, word+length),
// its value [value, end) (trimmed), in UTF-8 when `utf8`, else in code
// page 1252, which is converted.  Adds a shortcut or fills in the last of
// `shortcuts`.  False with a short reason in `why` (SCRIPT_WHY_ROOM bytes)
// when the line is refused.
bool ReadShortcutLine(const char *word, size_t length, const char *value, const char *end, bool utf8, int line,
                      std::vector<ScriptShortcut> *shortcuts, char *why);

// Checks the script's shortcuts as a whole against its files' names
// (`files`, `count` of them): each has a target, its target and icon are
// files of the script, and no two share a name in one place.  0 when
// sound, else the line of the shortcut at fault, with the reason in `why`.
int CheckShortcuts(const std::vector<ScriptShortcut> &shortcuts, const char *const *files, size_t count,
                   char *why);

// A place of the record: whose folder (machine-wide or the user's), which
// one, and a name relative to it.
struct ShortcutSpot {
    bool perUser;
    ShortcutPlace place;
    std::string name;  // without ".lnk"
};

// A shortcut the installation made, with its .lnk's length and CRC-32.
struct RecordShortcut {
    ShortcutSpot spot;
    unsigned long length;
    unsigned long crc;
};

// What the record holds of shortcuts.
struct RecordShortcuts {
    std::vector<ShortcutSpot> folders;  // outermost first
    std::vector<RecordShortcut> shortcuts;
};

// True when the record's keyword [word, word+length) is a shortcut's.
bool IsRecordShortcutKeyword(const char *word, size_t length);

// Reads a `shortcut` or `shortcut-folder` line of the record into `out`.
// False with a short reason in `why` when it is malformed or names a place
// outside its folder.
bool ReadRecordShortcutLine(const char *word, size_t length, const char *value, const char *end,
                            RecordShortcuts *out, char *why);

// The record's shortcut lines, each ended by CR LF: folders, then
// shortcuts.
std::string ComposeRecordShortcutLines(const RecordShortcuts &shortcuts);

// True when `a` and `b` are one spot: the same scope and place, and names
// Windows holds as one.
bool SameShortcutSpot(const ShortcutSpot &a, const ShortcutSpot &b);

#endif
