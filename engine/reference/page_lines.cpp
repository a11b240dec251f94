// The script's page lines (page_lines.h).
#include "engine/reference/page_lines.h"

#include "engine/reference/format_text.h"

#include <string.h>

namespace {

// True when [word, word + length) is `name`, without regard to ASCII case.
bool SameWord(const char *word, size_t length, const char *name) {
    // Only `word` is folded to lower case, so callers pass `name` in lower case. Comparing lengths
    // first keeps the loop inside both strings.
    if (strlen(name) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        char a = word[i], b = name[i];
        if (a >= 'A' && a <= 'Z') a = (char)(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// A null `why` or zero room is allowed and simply leaves no reason.
void Why(char *why, size_t room, const char *text) {
    if (why != nullptr && room > 0) FormatText(why, room, "%s", text);
}

// Copies the file name [begin, end) into `out` (ITEM_NAME_ROOM bytes) with
// '\' as separator; false, leaving `out` empty, when it is no safe relative
// name.
bool CopyFileName(const char *begin, const char *end, char *out) {
    // A name of ITEM_NAME_ROOM bytes or more is refused, which keeps one byte for the NUL.
    size_t n = (size_t)(end - begin);
    out[0] = '\0';
    if (n == 0 || n >= ITEM_NAME_ROOM) return false;
    memcpy(out, begin, n);
    out[n] = '\0';
    for (char *c = out; *c; ++c)
        if (*c == '/') *c = '\\';
    // Separators are converted before the check, so names written with '/' face the same rule as
    // those written with '\'.
    if (IsSafeRelativeName(out)) return true;
    out[0] = '\0';
    return false;
}

}  // namespace

// Zero in every line field means "not seen". ReadPageLine and CheckScriptPages rely on that to
// tell first lines and absent lines.
void ResetScriptPages(ScriptPages *pages) {
    pages->fLicence = pages->fFolder = pages->fFinish = false;
    pages->licence.clear();
    pages->szRun[0] = pages->szReadme[0] = '\0';
    pages->pageLine = pages->licencePageLine = pages->licenceTextLine = 0;
    pages->finishPageLine = pages->runLine = pages->readmeLine = 0;
}

bool IsPageKeyword(const char *word, size_t length) {
    return SameWord(word, length, "page") || SameWord(word, length, "licence-line") ||
           SameWord(word, length, "licence-more") || SameWord(word, length, "finish-run") ||
           SameWord(word, length, "finish-readme");
}

bool ReadPageLine(const char *word, size_t wordLength, const char *value, const char *valueEnd, const char *raw,
                  const char *rawEnd, int line, ScriptPages *pages, char *why, size_t whyRoom) {
    // Keeps the first line of any page keyword, so CheckScriptPages can point at it when an
    // uninstaller's script shows pages.
    if (!pages->pageLine) pages->pageLine = line;
    size_t n = (size_t)(valueEnd - value);
    if (SameWord(word, wordLength, "page")) {
        // Repeated page lines only set the flag again. The first line for licence and finish is
        // kept for reports.
        if (SameWord(value, n, "licence")) {
            pages->fLicence = true;
            if (!pages->licencePageLine) pages->licencePageLine = line;
        } else if (SameWord(value, n, "folder")) {
            pages->fFolder = true;
        } else if (SameWord(value, n, "finish")) {
            pages->fFinish = true;
            if (!pages->finishPageLine) pages->finishPageLine = line;
        } else {
            Why(why, whyRoom, "page takes licence, folder or finish");
            return false;
        }
        return true;
    }
    // licence-more appends to the text with no break, while each later licence-line first adds
    // "\r\n". For example, "licence-line A", "licence-more B", "licence-line C" give "AB\r\nC".
    // The raw span is appended, not the value.
    bool more = SameWord(word, wordLength, "licence-more");
    if (more || SameWord(word, wordLength, "licence-line")) {
        if (more && !pages->licenceTextLine) {
            Why(why, whyRoom, "licence-more continues a licence-line: none came before it");
            return false;
        }
        if (!pages->licenceTextLine) pages->licenceTextLine = line;
        // Each licence-line but the first starts a new line of the text.
        const char *lineBreak = !more && pages->licenceTextLine != line ? "\r\n" : "";
        size_t add = strlen(lineBreak) + (size_t)(rawEnd - raw);
        // The limit counts the line break too and is checked before appending, so a refused line
        // leaves the licence as it was.
        if (pages->licence.size() + add > PAGE_LICENCE_LIMIT) {
            Why(why, whyRoom, "the licence is longer than 65536 bytes");
            return false;
        }
        pages->licence += lineBreak;
        pages->licence.append(raw, rawEnd);
        return true;
    }
    // Anything reaching here is taken as finish-run or else finish-readme, so callers pass only
    // words that IsPageKeyword accepts. A repeated line overwrites the name and its line.
    bool run = SameWord(word, wordLength, "finish-run");
    char *name = run ? pages->szRun : pages->szReadme;
    if (!CopyFileName(value, valueEnd, name)) {
        Why(why, whyRoom,
            run ? "finish-run needs a plain relative name of a file inside the target folder"
                : "finish-readme needs a plain relative name of a file inside the target folder");
        return false;
    }
    (run ? pages->runLine : pages->readmeLine) = line;
    return true;
}

// Runs once the whole script is read and returns the line of the first fault or 0. The checks go
// in this order: pages in an uninstaller, licence without text, text without licence, then each
// finish offer.
int CheckScriptPages(const ScriptPages &pages, const char *const *fileNames, size_t count, bool uninstaller,
                     char *why, size_t whyRoom) {
    if (uninstaller && pages.pageLine) {
        Why(why, whyRoom, "an uninstaller's script shows no page");
        return pages.pageLine;
    }
    if (pages.fLicence && !pages.licenceTextLine) {
        Why(why, whyRoom, "page licence needs the licence's text in licence-line lines");
        return pages.licencePageLine;
    }
    if (!pages.fLicence && pages.licenceTextLine) {
        Why(why, whyRoom, "licence-line belongs to page licence, which the script does not show");
        return pages.licenceTextLine;
    }
    struct Offer {
        const char *name;
        int line;
        const char *keyword;
    } offers[] = {{pages.szRun, pages.runLine, "finish-run"}, {pages.szReadme, pages.readmeLine, "finish-readme"}};
    for (const Offer &o : offers) {
        if (!o.line) continue;
        if (!pages.fFinish) {
            FormatText(why, whyRoom, "%s belongs to page finish, which the script does not show", o.keyword);
            return o.line;
        }
        bool found = false;
        // A plain linear search. Windows' name rule lets "README.TXT" match "readme.txt".
        for (size_t i = 0; i < count && !found; ++i) found = CompareNamesAsWindows(fileNames[i], o.name) == 0;
        if (!found) {
            FormatText(why, whyRoom, "%s names no file of the script: %s", o.keyword, o.name);
            return o.line;
        }
    }
    return 0;
}
