// The pages' panel (page_panel.h): its window class, placement, fonts and
// colours, its controls, and the loop a page runs in.
#include "engine/reference/page_panel.h"

#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/page_texts.h"
#include "engine/reference/user_dialogue.h"
#include "engine/reference/wide_text.h"

#include <string.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;  // this library's own module

namespace reference_engine {

namespace {

const wchar_t kPanelClass[] = L"TrnxEnginePanel";

// The controls' ids stay below this; each may be drawn in the warning colour.
const int kControlIdLimit = 64;

// The fonts' character heights at 96 DPI: the controls' text at the size
// of the system's dialogs, the heading as the progress panel's title.
const int kTextHeight = 13;
const int kHeadingHeight = 20;

// The margin inside the panel and the buttons' size at 96 DPI.
const int kMargin = 20;
const int kButtonWidth = 90;
const int kButtonHeight = 26;

// The client area assumed before the stub's first background paint has
// measured it: the smallest screen the system runs on.
const LONG kFallbackWidth = 640;
const LONG kFallbackHeight = 480;

struct Panel {
    HWND window;
    int width, height;  // at 96 DPI
    PageCommand command;
    char heading[128];
    HFONT font, headingFont;
    HBRUSH fill;
    bool warning[kControlIdLimit];
    PageAnswer answer;
    HWND focus;  // the panel's control that last had the keyboard
};
Panel gPanel;
int gDpi;

HFONT MakeFont(int height, int weight) {
    return CreateFontW(-Scaled(height), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

bool IsEditControl(HWND control) {
    wchar_t name[16];
    return GetClassNameW(control, name, 16) > 0 && lstrcmpiW(name, L"Edit") == 0;
}

// Fills the panel and frames it in white; draws the heading.
LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window, &r);
        FillRect((HDC)wParam, &r, gPanel.fill);
        // A page is framed as the progress panel is; a button's host, on
        // that panel, is not.
        if (gPanel.heading[0]) FrameRect((HDC)wParam, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (gPanel.heading[0]) {
            HGDIOBJ old = SelectObject(dc, gPanel.headingFont);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, kPanelText);
            RECT r = {Scaled(kMargin), Scaled(14), Scaled(gPanel.width - kMargin), Scaled(44)};
            DrawTextW(dc, Wide(gPanel.heading).c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            SelectObject(dc, old);
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = (HDC)wParam;
        HWND control = (HWND)lParam;
        // A read-only edit (the licence) keeps the colours of a page of text.
        if (IsEditControl(control)) {
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(COLOR_WINDOW));
            return (LRESULT)GetSysColorBrush(COLOR_WINDOW);
        }
        int id = GetDlgCtrlID(control);
        bool warning = id > 0 && id < kControlIdLimit && gPanel.warning[id];
        SetTextColor(dc, warning ? kPanelWarning : kPanelText);
        SetBkColor(dc, kPanelFill);
        return (LRESULT)gPanel.fill;
    }
    case WM_COMMAND:
        if (gPanel.command) gPanel.command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterPanelClass() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PanelProc;
    wc.hInstance = (HINSTANCE)&__ImageBase;
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    wc.lpszClassName = kPanelClass;
    registered = RegisterClassW(&wc) != 0;
    return registered;
}

// Captions the background "<title> Setup", followed by " - <page>" when
// `page` is not empty.
void SetCaption(const char *page) {
    char caption[SCRIPT_TITLE_ROOM + 160];
    FormatText(caption, sizeof caption, page[0] ? "%s Setup - %s" : "%s Setup", Title(), page);
    SetWindowTextW(gEngine.block->hwndMain, Wide(caption).c_str());
}

}  // namespace

int Scaled(int pixels) {
    if (gDpi == 0) {
        HDC screen = GetDC(nullptr);
        gDpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) ReleaseDC(nullptr, screen);
        if (gDpi < 96) gDpi = 96;
    }
    return MulDiv(pixels, gDpi, 96);
}

HWND OpenPanel(int width, int height, int placeTop, const char *heading, PageCommand command) {
    ClosePanel();
    StubBlock *b = gEngine.block;
    if (!RegisterPanelClass()) return nullptr;
    // The background must not paint over its children.
    LONG style = GetWindowLongW(b->hwndMain, GWL_STYLE);
    if (!(style & WS_CLIPCHILDREN)) SetWindowLongW(b->hwndMain, GWL_STYLE, style | WS_CLIPCHILDREN);
    RECT client;
    GetClientRect(b->hwndMain, &client);
    LONG cx = client.right > 0 ? client.right : b->cxScreen > 0 ? b->cxScreen : kFallbackWidth;
    LONG cy = client.bottom > 0 ? client.bottom : b->cyScreen > 0 ? b->cyScreen : kFallbackHeight;
    int w = Scaled(width), h = Scaled(height);
    int left = (int)(cx - w) / 2, top = (int)(cy * placeTop / 100) - h / 2;
    if (top + h > cy) top = (int)cy - h;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    gPanel = Panel();
    gPanel.width = width;
    gPanel.height = height;
    gPanel.command = command;
    strncpy(gPanel.heading, heading, sizeof gPanel.heading - 1);
    gPanel.font = MakeFont(kTextHeight, FW_NORMAL);
    gPanel.headingFont = MakeFont(kHeadingHeight, FW_BOLD);
    gPanel.fill = CreateSolidBrush(kPanelFill);
    gPanel.answer = PAGE_RUNNING;
    // The background's caption names the page, for the taskbar and for
    // whatever looks for the page by its window's name.
    if (heading[0]) SetCaption(heading);
    gPanel.window = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"", WS_CHILD | WS_CLIPCHILDREN, left, top,
                                    w, h, b->hwndMain, nullptr, (HINSTANCE)&__ImageBase, nullptr);
    return gPanel.window;
}

HWND AddControl(const wchar_t *windowClass, const char *text, DWORD style, int id, int x, int y, int width,
                int height) {
    if (!gPanel.window) return nullptr;
    DWORD extended = lstrcmpiW(windowClass, L"Edit") == 0 ? WS_EX_CLIENTEDGE : 0;
    HWND control = CreateWindowExW(extended, windowClass, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                                   Scaled(x), Scaled(y), Scaled(width), Scaled(height), gPanel.window,
                                   (HMENU)(INT_PTR)id, (HINSTANCE)&__ImageBase, nullptr);
    if (control) SendMessageW(control, WM_SETFONT, (WPARAM)gPanel.font, FALSE);
    return control;
}

void AddPageButtons(const char *next, bool withCancel) {
    int y = gPanel.height - kMargin - kButtonHeight;
    int cancelX = gPanel.width - kMargin - kButtonWidth;
    int nextX = withCancel ? cancelX - 10 - kButtonWidth : cancelX;
    AddControl(L"Button", next, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, nextX, y, kButtonWidth, kButtonHeight);
    if (withCancel)
        AddControl(L"Button", PageText(TEXT_CANCEL), WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, cancelX, y, kButtonWidth,
                   kButtonHeight);
}

HWND PanelControl(int id) { return gPanel.window ? GetDlgItem(gPanel.window, id) : nullptr; }

void SetControlText(int id, const char *text, bool warning) {
    if (id > 0 && id < kControlIdLimit) gPanel.warning[id] = warning;
    HWND control = PanelControl(id);
    if (!control) return;
    SetWindowTextW(control, Wide(text).c_str());
    InvalidateRect(control, nullptr, TRUE);
}

void GetControlText(int id, char *out, size_t room) {
    out[0] = '\0';
    HWND control = PanelControl(id);
    if (!control || room == 0) return;
    wchar_t text[MAX_PATH * 2];
    GetWindowTextW(control, text, MAX_PATH * 2);
    std::string utf8 = Utf8Of(text);
    strncpy(out, utf8.c_str(), room - 1);
    out[room - 1] = '\0';
}

PageAnswer RunPage(int focus) {
    StubBlock *b = gEngine.block;
    ShowWindow(gPanel.window, SW_SHOW);
    UpdateWindow(gPanel.window);
    HWND focused = PanelControl(focus);
    SetForegroundWindow(b->hwndMain);
    SetFocus(focused ? focused : gPanel.window);
    gPanel.focus = focused;
    // A folder's box starts selected, to be typed over; the licence does not.
    bool editable = focused && IsEditControl(focused) && !(GetWindowLongW(focused, GWL_STYLE) & ES_READONLY);
    if (editable) SendMessageW(focused, EM_SETSEL, 0, -1);
    MSG msg;
    while (gPanel.answer == PAGE_RUNNING) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) return PAGE_CANCEL;
        // The quit message a destroyed splash posts ends nothing here.
        if (got == 0) continue;
        KeepKeysInPanel(&msg);
        if (!IsDialogMessageW(gPanel.window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // The background closed (its close button, Alt+F4): a Cancel.
        if (b->fCancel && gPanel.answer == PAGE_RUNNING) {
            b->fCancel = 0;
            if (ConfirmCancel()) gPanel.answer = PAGE_CANCEL;
        }
    }
    return gPanel.answer;
}

void EndPage(PageAnswer answer) { gPanel.answer = answer; }

// The background, activated again (after a box, after another program's
// window), takes the keyboard itself, as every plain window does; the
// panel's control that had it gets it back, and a key meant for it goes
// to it.
void KeepKeysInPanel(MSG *msg) {
    if (!gPanel.window) return;
    HWND focus = GetFocus();
    if (focus && IsChild(gPanel.window, focus)) {
        gPanel.focus = focus;
        return;
    }
    if (focus != gEngine.block->hwndMain || !gPanel.focus || !IsWindow(gPanel.focus)) return;
    SetFocus(gPanel.focus);
    bool key = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
    if (key && msg->hwnd == gEngine.block->hwndMain) msg->hwnd = gPanel.focus;
}

bool ConfirmCancel() { return Ask(PageText(TEXT_CANCEL_QUESTION), MB_YESNO | MB_ICONQUESTION) == IDYES; }

void ClosePanel() {
    if (gPanel.window && gPanel.heading[0]) SetCaption("");
    if (gPanel.window) DestroyWindow(gPanel.window);
    if (gPanel.font) DeleteObject(gPanel.font);
    if (gPanel.headingFont) DeleteObject(gPanel.headingFont);
    if (gPanel.fill) DeleteObject(gPanel.fill);
    gPanel.window = nullptr;
    gPanel.font = gPanel.headingFont = nullptr;
    gPanel.fill = nullptr;
    RepaintBackground();
}

HWND OpenPanelWindow() { return gPanel.window; }

}  // namespace reference_engine
