// The progress panel (progress_panel.h): its place on the background, its
// percentage, and its drawing, which the stub asks for at the end of each
// background paint (DisplayGraphics).
#include "engine/reference/progress_panel.h"

#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/page_panel.h"
#include "engine/reference/page_texts.h"
#include "engine/reference/wide_text.h"
#include "engine/reference/user_dialogue.h"
#include "engine/reference/wide_text.h"


namespace reference_engine {

namespace {

// The panel's size, in pixels at 96 DPI (scaled to the screen's): room for
// the title in a 20-pixel font, a status line, a bar and the Cancel
// button, at 640 by 480.
const int kPanelWidth = 460;
const int kPanelHeight = 160;
const int kBarHeight = 20;
// The Cancel button, at the panel's foot on the right.
const int kCancelWidth = 90;
const int kCancelHeight = 26;
const int kCancelTop = 114;

// The client area assumed before the stub's first background paint has
// measured it: the smallest screen the system runs on.
const LONG kFallbackWidth = 640;
const LONG kFallbackHeight = 480;

}  // namespace

// The panel's rectangle on the background's client area (cxScreen by
// cyScreen, kept up to date by the stub at each background paint): centred
// across, in the lower third, so that a box in the middle leaves it seen.
static RECT PanelRect() {
    LONG cx = gEngine.block->cxScreen > 0 ? gEngine.block->cxScreen : kFallbackWidth;
    LONG cy = gEngine.block->cyScreen > 0 ? gEngine.block->cyScreen : kFallbackHeight;
    RECT r;
    LONG width = Scaled(kPanelWidth), height = Scaled(kPanelHeight);
    r.left = (cx - width) / 2;
    r.top = cy * 2 / 3 - height / 2;
    if (r.top + height > cy) r.top = cy - height;
    if (r.top < 0) r.top = 0;
    r.right = r.left + width;
    r.bottom = r.top + height;
    return r;
}

// The finished items' compressed bytes and the current item's read so far
// (lArchivePos from the item's start, within its size), against all.
int ProgressPercent() {
    if (gEngine.phase == PHASE_DONE) return 100;
    if (gEngine.lTotalPacked <= 0) return 0;
    LONG inItem = gEngine.block->lArchivePos - gEngine.lItemStart;
    if (inItem < 0) inItem = 0;
    if (inItem > gEngine.lItemSize) inItem = gEngine.lItemSize;
    long long done = gEngine.lDonePacked + inItem;
    return (int)((double)done * 100.0 / (double)gEngine.lTotalPacked);
}

// Invalidates the panel's rectangle of the background, without erasing:
// the panel is drawn whole over whatever lies there.
void InvalidatePanel() {
    if (gEngine.silent || gEngine.phase == PHASE_SPLASH || gEngine.phase == PHASE_PAGES || gEngine.block == nullptr)
        return;
    RECT r = PanelRect();
    InvalidateRect(gEngine.block->hwndMain, &r, FALSE);
}

// Fills szStatus, and forgets the percentage shown so that the next
// UpdateScreen draws again.
void SetStatus(const char *format, const char *name) {
    FormatText(gEngine.szStatus, sizeof gEngine.szStatus, format, name);
    gEngine.nShownPercent = -1;
    InvalidatePanel();
    PumpMessages();
}

// Draws one line of text in `font` and `colour` from (x, y), cut to end
// before `right` with an ellipsis (in the middle of a path when
// `isPath`).
static void DrawLine(HDC dc, HFONT font, COLORREF colour, int x, int y, int right, const char *text, bool isPath) {
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    RECT r = {x, y, right, y + Scaled(40)};
    Wide wide(text);
    DrawTextW(dc, wide.c_str(), -1, &r,
              DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP | (isPath ? DT_PATH_ELLIPSIS : DT_END_ELLIPSIS));
    SelectObject(dc, old);
}

// A sans-serif font `height` pixels high (character height) of `weight`;
// the caller deletes it.
static HFONT MakeFont(int height, int weight) {
    return CreateFontA(-Scaled(height), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma");
}

// A dark blue panel framed in white: the title in bold, the status line
// below (a path cut in its middle), then the bar, yellow as it fills (red
// once the run failed), with its percentage beside it.
void DrawProgressPanel(HDC dc) {
    RECT panel = PanelRect();
    int percent = ProgressPercent();
    gEngine.nShownPercent = percent;

    HBRUSH fill = CreateSolidBrush(kPanelFill);
    FillRect(dc, &panel, fill);
    DeleteObject(fill);
    HBRUSH white = (HBRUSH)GetStockObject(WHITE_BRUSH);
    FrameRect(dc, &panel, white);

    SetBkMode(dc, TRANSPARENT);
    HFONT big = MakeFont(20, FW_BOLD), small = MakeFont(14, FW_NORMAL);
    char line[SCRIPT_TITLE_ROOM + 32];
    FormatText(line, sizeof line, "%s", Title());
    const int margin = Scaled(20);
    DrawLine(dc, big, RGB(255, 255, 255), panel.left + margin, panel.top + Scaled(16), panel.right - margin, line,
             false);
    DrawLine(dc, small, RGB(220, 226, 255), panel.left + margin, panel.top + Scaled(52), panel.right - margin,
             gEngine.szStatus, true);

    RECT bar = {panel.left + margin, panel.top + Scaled(80), panel.right - Scaled(70),
                panel.top + Scaled(80 + kBarHeight)};
    FrameRect(dc, &bar, white);
    RECT inner = {bar.left + 2, bar.top + 2, bar.right - 2, bar.bottom - 2};
    HBRUSH empty = CreateSolidBrush(RGB(30, 36, 80));
    FillRect(dc, &inner, empty);
    DeleteObject(empty);
    RECT done = inner;
    done.right = inner.left + (LONG)((inner.right - inner.left) * (percent < 0 ? 0 : percent > 100 ? 100 : percent) / 100);
    COLORREF doneColour = gEngine.phase == PHASE_FAILED ? RGB(220, 60, 40) : RGB(255, 204, 0);
    HBRUSH filled = CreateSolidBrush(doneColour);
    if (done.right > done.left) FillRect(dc, &done, filled);
    DeleteObject(filled);
    FormatText(line, sizeof line, "%d%%", percent);
    DrawLine(dc, small, RGB(255, 255, 255), bar.right + Scaled(12), bar.top + 1, panel.right - 4, line, false);
    DeleteObject(big);
    DeleteObject(small);
}

// A Cancel during the copy asks first; a confirmed one stops the
// extraction as a closed background does, and the run is taken back.
static void ProgressCommand(int id, int notification) {
    (void)notification;
    StubBlock *b = gEngine.block;
    if (id != IDCANCEL || gEngine.phase != PHASE_INSTALLING || b->fCancel) return;
    if (ConfirmCancel()) {
        gEngine.fStopConfirmed = true;
        b->fCancel = 1;
    }
}

// The button stands on a panel of its own, the pages' panel's class, so
// that its click comes to the engine and not to the stub's window.
void ShowProgressCancel() {
    if (gEngine.silent) return;
    RECT panel = PanelRect();
    if (!OpenPanel(kCancelWidth, kCancelHeight, 50, "", ProgressCommand)) return;
    SetWindowPos(OpenPanelWindow(), nullptr, panel.right - Scaled(20 + kCancelWidth), panel.top + Scaled(kCancelTop), 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    AddControl(L"Button", PageText(TEXT_CANCEL), WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, 0, 0, kCancelWidth,
               kCancelHeight);
    ShowWindow(OpenPanelWindow(), SW_SHOWNA);
    SetFocus(PanelControl(IDCANCEL));
    MSG none = {};
    KeepKeysInPanel(&none);  // remembers the button as the panel's focus
}

void HideProgressCancel() {
    if (OpenPanelWindow()) ClosePanel();
}

}  // namespace reference_engine
