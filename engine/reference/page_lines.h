// The installer's pages as the script asks for them.  Plain C++ with no
// system calls, read by the script's reader (install_script.h) and tested
// with it.  A script without these lines shows no page: the installation
// starts once the splash has gone, as every script before pages did.
//
//   page licence                the licence page: the text of the
//                               licence-line lines, to be accepted before
//                               anything is written
//   page folder                 the folder page: the target folder in a
//                               box the user may change, the space needed
//                               and free
//   page finish                 the final page: what was installed and
//                               where, with the finish-run and
//                               finish-readme offers
//   licence-line Some text      one line of the licence, kept as it is
//                               after the blank that follows the keyword
//                               (an empty line: the keyword alone)
//   licence-more more text      continues the last licence line without a
//                               break: a line longer than a script line
//   finish-run bin\app.exe      a file of the script that the final page
//                               offers to start
//   finish-readme README.txt    a file of the script that the final page
//                               offers to show
//
// The pages come in one order whatever the order of their lines: licence,
// folder, then the progress panel, then finish.  The lines need a UTF-8
// script.  Refused: an unknown page, `page licence` without licence text
// or licence text without `page licence`, a licence longer than
// PAGE_LICENCE_LIMIT bytes, `licence-more` before any licence-line,
// finish-run or finish-readme without `page finish` or naming no file of
// the script, and any page line in an uninstaller's script.
#ifndef TRNX_ENGINE_REFERENCE_PAGE_LINES_H
#define TRNX_ENGINE_REFERENCE_PAGE_LINES_H

#include "package/item_names.h"

#include <stddef.h>
#include <string>

// The longest licence the engine takes, in UTF-8 bytes with its line
// breaks: far more than any licence text, small beside the engine's memory.
#define PAGE_LICENCE_LIMIT 65536

// What the script's page lines ask for; each *Line is the first line of
// its kind (0: none), for the checks made once the whole script is read.
struct ScriptPages {
    bool fLicence, fFolder, fFinish;  // the pages shown
    std::string licence;              // UTF-8, lines joined by "\r\n"
    char szRun[ITEM_NAME_ROOM];       // relative, '\' as separator; "" for none
    char szReadme[ITEM_NAME_ROOM];    // likewise
    int pageLine, licencePageLine, licenceTextLine, finishPageLine, runLine, readmeLine;
};

// Empties `pages`: no page, no licence, nothing to start or show.
void ResetScriptPages(ScriptPages *pages);

// True when the `length` bytes at `word` are a page line's keyword, in any
// case.
bool IsPageKeyword(const char *word, size_t length);

// Reads one page line of number `line`: its keyword, its value [value,
// end) without blanks around it, and its raw value [raw, end): everything
// after the one blank that follows the keyword, blanks kept (a licence
// line keeps its indent).  False with a short reason in `why`
// (`whyRoom` bytes) when the line is refused.
bool ReadPageLine(const char *word, size_t wordLength, const char *value, const char *valueEnd, const char *raw,
                  const char *rawEnd, int line, ScriptPages *pages, char *why, size_t whyRoom);

// Checks the page lines as a whole against the script's files (`count`
// names): 0 when sound, else the line at fault with its reason in `why`.
// `uninstaller`: the script is an uninstaller's, which shows no page.
int CheckScriptPages(const ScriptPages &pages, const char *const *fileNames, size_t count, bool uninstaller,
                     char *why, size_t whyRoom);

#endif
