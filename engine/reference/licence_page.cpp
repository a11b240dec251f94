// The licence page (install_pages.h, ShowLicencePage).
#include "engine/reference/install_pages.h"

#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/page_panel.h"
#include "engine/reference/page_texts.h"


namespace reference_engine {

namespace {

// Control ids begin at 10 and count up, so ID_TEXT is 11, ID_ACCEPT 12 and ID_DECLINE 13; they
// stay clear of IDOK and IDCANCEL, which the page buttons use.
enum { ID_INTRO = 10, ID_TEXT, ID_ACCEPT, ID_DECLINE };

// The page's size at 96 DPI: a box of some twelve lines of text.
const int kWidth = 480;
const int kHeight = 300;

// The go-on button follows the choice; Cancel asks first.
void LicenceCommand(int id, int notification) {
    (void)notification;
    // Both radio buttons come here, and only the accept button's state is read, so clicking
    // decline disables the go-on button again.
    if (id == ID_ACCEPT || id == ID_DECLINE) {
        bool accepted = SendMessageW(PanelControl(ID_ACCEPT), BM_GETCHECK, 0, 0) == BST_CHECKED;
        EnableWindow(PanelControl(IDOK), accepted);
    } else if (id == IDOK) {
        // The accept state is read again here instead of relying on the button being enabled, so
        // the page ends with PAGE_NEXT only while accept is checked.
        if (SendMessageW(PanelControl(ID_ACCEPT), BM_GETCHECK, 0, 0) == BST_CHECKED) EndPage(PAGE_NEXT);
    } else if (id == IDCANCEL) {
        if (ConfirmCancel()) EndPage(PAGE_CANCEL);
    }
}

}  // namespace

// When OpenPanel fails it returns true, so the installation goes on without the page. Otherwise it
// returns true only for PAGE_NEXT, and cancel or any other answer gives false. folderFollows picks
// the button label: Next when a folder page comes after, Install otherwise.
bool ShowLicencePage(bool folderFollows) {
    if (!OpenPanel(kWidth, kHeight, 50, PageText(TEXT_LICENCE_HEADING), LicenceCommand)) return true;
    char intro[SCRIPT_TITLE_ROOM + 160];
    FormatText(intro, sizeof intro, PageText(TEXT_LICENCE_INTRO), Title());
    AddControl(L"Static", intro, SS_LEFT | SS_NOPREFIX, ID_INTRO, 20, 50, 440, 32);
    AddControl(L"Edit", gEngine.script.pages.licence.c_str(),
               WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, ID_TEXT, 20, 84, 440, 104);
    AddControl(L"Button", PageText(TEXT_LICENCE_ACCEPT), WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, ID_ACCEPT, 20,
               194, 440, 18);
    AddControl(L"Button", PageText(TEXT_LICENCE_DECLINE), BS_AUTORADIOBUTTON, ID_DECLINE, 20, 214, 440, 18);
    // Decline starts checked and the go-on button disabled, so the user must choose accept before
    // going on.
    SendMessageW(PanelControl(ID_DECLINE), BM_SETCHECK, BST_CHECKED, 0);
    AddPageButtons(PageText(folderFollows ? TEXT_NEXT : TEXT_INSTALL), true);
    EnableWindow(PanelControl(IDOK), FALSE);
    PageAnswer answer = RunPage(ID_TEXT);
    ClosePanel();
    return answer == PAGE_NEXT;
}

}  // namespace reference_engine
