// The panel the installer's pages stand on: a child window of the stub's
// background, in the progress panel's colours (dark blue, framed in
// white, white text), holding standard controls.  The panel's procedure
// is the engine's, so the controls' notifications come here and not to the
// stub.  Keyboard: the dialog manager's (IsDialogMessage): Tab between
// controls, Enter for the default button (IDOK), Esc for IDCANCEL, access
// keys marked with '&'.  Sizes are given in pixels at 96 DPI and scaled to
// the screen's DPI.
#ifndef TRNX_ENGINE_REFERENCE_PAGE_PANEL_H
#define TRNX_ENGINE_REFERENCE_PAGE_PANEL_H

#include "platform/win32.h"

namespace reference_engine {

// What a page's run ended with.
enum PageAnswer { PAGE_RUNNING = -1, PAGE_NEXT = 0, PAGE_CANCEL = 1 };

// A page's handler of its controls' commands (WM_COMMAND's id and
// notification code); it ends the page with EndPage.
typedef void (*PageCommand)(int id, int notification);

// The panel's colours, shared with the progress panel's drawing.
const COLORREF kPanelFill = RGB(12, 18, 54);
const COLORREF kPanelText = RGB(255, 255, 255);
const COLORREF kPanelWarning = RGB(255, 150, 120);

// `pixels` at 96 DPI scaled to the screen's DPI.
int Scaled(int pixels);

// Opens a panel `width` by `height` (at 96 DPI) on the background, centred
// across, at `placeTop` (a fraction of the client area's height, in
// hundredths, of the panel's centre), with `heading` in bold at its top
// ("" for none).  A page with a heading captions the background
// "<title> Setup - <heading>" until it closes.  `command` receives the controls' commands.  Closes the
// panel open before.  Returns the panel, or null when it cannot be made.
HWND OpenPanel(int width, int height, int placeTop, const char *heading, PageCommand command);

// A control of window class `windowClass` on the open panel, at (x, y),
// `width` by `height` at 96 DPI, with `text` (UTF-8) and `style` added to
// WS_CHILD | WS_VISIBLE; in the panel's font.  Null when it cannot be made.
HWND AddControl(const wchar_t *windowClass, const char *text, DWORD style, int id, int x, int y, int width,
                int height);

// The Next/Install and Cancel buttons at the panel's foot: `next` as the
// default button (IDOK), Cancel (IDCANCEL) unless `withCancel` is false.
void AddPageButtons(const char *next, bool withCancel);

// The control `id` of the open panel.
HWND PanelControl(int id);

// Sets the control `id`'s text (UTF-8) and its colour: the warning colour
// when `warning`.
void SetControlText(int id, const char *text, bool warning = false);

// The control's text in UTF-8.
void GetControlText(int id, char *out, size_t room);

// Runs the open panel until EndPage (or a confirmed close of the
// background, which answers PAGE_CANCEL), with `focus` focused.
PageAnswer RunPage(int focus);

// Gives the keyboard back to the open panel's control that last had it
// when the background has taken it (reactivated after a box), and sends
// `msg`, a key meant for the background, there instead.
void KeepKeysInPanel(MSG *msg);

// Ends the page that runs with `answer`.
void EndPage(PageAnswer answer);

// Asks "Cancel the installation?"; true when the user says yes.
bool ConfirmCancel();

// Closes the open panel, if any.
void ClosePanel();

// The open panel (null when none): PumpMessages lets it take its keys.
HWND OpenPanelWindow();

}  // namespace reference_engine

#endif
