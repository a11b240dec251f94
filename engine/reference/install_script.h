// The reference engine's installation script: the second item of a package,
// single-byte text of lines.  Each line is a keyword, one blank or more, and
// a value running to the end of the line:
//
//   # a comment                 lines starting with '#' or ';', and blank
//                               lines, are skipped
//   title Trnx Demo             the product's name, for the window caption,
//                               the progress panel and the boxes; default:
//                               the package's title
//   target %ProgramFiles%\Demo  the default installation folder, absolute
//                               (X:\... or \\server\share\...); %NAME%
//                               variables of the environment are expanded;
//                               /D=<folder> on the command line wins
//   file readme.txt             installs the next engine item (items 4, 5 and
//   file docs\license.txt       on, in order) under this name inside the
//                               target folder; at most 10 files
//   message Installed in %TARGET%.
//                               a line of the box shown at the end (repeat the
//                               keyword for more lines); %TARGET% stands for
//                               the installation folder; no box when absent
//                               or when the installation is silent
//   log install.log             name of the installation log inside the
//                               target folder (default install.log)
//
// Leading and trailing blanks and tabs of a line and a carriage return
// before its line feed are dropped; keywords are matched without regard to
// case.  File names are relative names that must stay inside the target
// folder: no drive, no leading separator, no "." or ".." component, no
// device name, no character that Windows does not allow in a name; '/' is
// taken as '\'.  The whole script is checked before anything is written, and
// any fault refuses the package.
#ifndef TRNX_TOOLS_REFERENCE_ENGINE_INSTALL_SCRIPT_H
#define TRNX_TOOLS_REFERENCE_ENGINE_INSTALL_SCRIPT_H

#define SCRIPT_MAX_FILES 10
#define SCRIPT_NAME_ROOM 260      // a relative name or a folder, with its NUL
#define SCRIPT_TITLE_ROOM 128
#define SCRIPT_MESSAGE_ROOM 1024
#define SCRIPT_LINE_LIMIT 1024    // longest line accepted, without its end
#define SCRIPT_WHY_ROOM 160

struct InstallScript {
    char szTitle[SCRIPT_TITLE_ROOM];           // "" when the script names none
    char szTarget[SCRIPT_NAME_ROOM];           // "" when the script names none
    char szMessage[SCRIPT_MESSAGE_ROOM];       // lines joined by "\n", or ""
    char szLog[SCRIPT_NAME_ROOM];              // "install.log" unless named
    int nFiles;
    char aszFiles[SCRIPT_MAX_FILES][SCRIPT_NAME_ROOM];  // '\' as separator
};

// Reads `length` bytes of script text into `script`.  Returns 0 when the
// whole script is sound; else the number of the first faulty line (1-based),
// or -1 for a fault of the script as a whole (no file named, a NUL byte),
// with a short English reason in `why` (SCRIPT_WHY_ROOM bytes).  Never reads
// outside text[0 .. length-1]; a negative length counts as 0.
int ParseInstallScript(const char *text, long length, InstallScript *script, char *why);

// True when `name` is a relative name that stays inside whatever folder it
// is put under (rules above).  `name` may use '/' or '\'.
bool IsSafeRelativeName(const char *name);

// True when `folder` is an absolute folder: a drive letter, a colon and a
// '\' or '/', or "\\server\share"; no ".." component, no character that
// Windows does not allow in a path.
bool IsAbsoluteFolder(const char *folder);

#endif
