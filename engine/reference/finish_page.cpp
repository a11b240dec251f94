// The final page (install_pages.h, ShowFinishPage).
#include "engine/reference/install_pages.h"

#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/page_panel.h"
#include "engine/reference/page_texts.h"
#include "engine/reference/program_start.h"

#include <string.h>

namespace reference_engine {

namespace {

// Control identifiers start at 10 and count up, so ID_README is 15, well clear of IDOK and
// IDCANCEL, which FinishCommand reads from the page's buttons.
enum { ID_WHERE = 10, ID_FOLDER, ID_WHAT, ID_MESSAGE, ID_RUN, ID_README };

const int kWidth = 480;
const int kHeight = 280;

// Finish goes on with the offers; Esc ends the page starting nothing.
void FinishCommand(int id, int notification) {
    (void)notification;
    if (id == IDOK) EndPage(PAGE_NEXT);
    else if (id == IDCANCEL) EndPage(PAGE_CANCEL);
}

// Only a non-null handle whose box reports BST_CHECKED counts; a null handle counts as unchecked.
bool Checked(int id) {
    HWND box = PanelControl(id);
    return box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The file's name without its folders.
const char *Leaf(const char *name) {
    // Only '\' separates folders here: "docs\readme.txt" gives "readme.txt", and a name without
    // '\' is returned whole.
    const char *slash = strrchr(name, '\\');
    return slash ? slash + 1 : name;
}

}  // namespace

void ShowFinishPage(const char *message) {
    const ScriptPages &pages = gEngine.script.pages;
    // When the panel cannot open, the page shows nothing and starts nothing.
    if (!OpenPanel(kWidth, kHeight, 50, PageText(TEXT_FINISH_HEADING), FinishCommand)) return;
    char line[SCRIPT_TITLE_ROOM + kPathRoom + 100], size[64];
    FormatText(line, sizeof line, PageText(TEXT_FINISH_WHERE), Title());
    AddControl(L"Static", line, SS_LEFT | SS_NOPREFIX, ID_WHERE, 20, 50, 440, 18);
    AddControl(L"Static", gEngine.szTarget, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, ID_FOLDER, 36, 70, 424, 18);
    // The decoded sizes are summed in 64 bits, so many large files cannot overflow; files of 3000
    // and 500 bytes sum to 3500 before FormatSize turns that into text.
    unsigned long long bytes = 0;
    for (const ScriptFile &f : gEngine.script.files) bytes += (unsigned long long)f.lUnpacked;
    FormatSize(bytes, size, sizeof size);
    FormatText(line, sizeof line, PageText(TEXT_FINISH_WHAT), (unsigned)gEngine.script.files.size(), size);
    AddControl(L"Static", line, SS_LEFT | SS_NOPREFIX, ID_WHAT, 20, 92, 440, 18);
    if (message && message[0])
        AddControl(L"Static", message, SS_LEFT | SS_NOPREFIX, ID_MESSAGE, 20, 116, 440, 52);
    // The offers stack down from y 176, 22 apart, so the readme box sits at 198 after a run offer,
    // or at 176 alone.
    int y = 176;
    if (pages.szRun[0]) {
        FormatText(line, sizeof line, PageText(TEXT_FINISH_RUN), Title());
        AddControl(L"Button", line, WS_TABSTOP | BS_AUTOCHECKBOX, ID_RUN, 20, y, 440, 18);
        SendMessageW(PanelControl(ID_RUN), BM_SETCHECK, BST_CHECKED, 0);
        y += 22;
    }
    if (pages.szReadme[0]) {
        FormatText(line, sizeof line, PageText(TEXT_FINISH_README), Leaf(pages.szReadme));
        AddControl(L"Button", line, WS_TABSTOP | BS_AUTOCHECKBOX, ID_README, 20, y, 440, 18);
        SendMessageW(PanelControl(ID_README), BM_SETCHECK, BST_CHECKED, 0);
    }
    AddPageButtons(PageText(TEXT_FINISH), false);
    PageAnswer answer = RunPage(IDOK);
    // The boxes are read before ClosePanel, while they still exist; any answer but PAGE_NEXT
    // starts nothing.
    bool run = answer == PAGE_NEXT && Checked(ID_RUN), readme = answer == PAGE_NEXT && Checked(ID_README);
    ClosePanel();
    // The installer's windows go first: what starts comes in front of
    // nothing of the installer's.
    ShowWindow(gEngine.block->hwndMain, SW_HIDE);
    // A drive's root keeps its own separator.
    size_t n = strlen(gEngine.szTarget);
    // A target "C:\" gives "C:\app.exe", and "C:\Prog" gives "C:\Prog\app.exe".
    const char *separator = n && gEngine.szTarget[n - 1] == '\\' ? "" : "\\";
    char path[kPathRoom * 2];
    if (run) {
        FormatText(path, sizeof path, "%s%s%s", gEngine.szTarget, separator, pages.szRun);
        OpenAsUser(path);
    }
    if (readme) {
        FormatText(path, sizeof path, "%s%s%s", gEngine.szTarget, separator, pages.szReadme);
        OpenAsUser(path);
    }
}

}  // namespace reference_engine
