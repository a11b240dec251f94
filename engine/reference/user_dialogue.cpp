// The engine's messages, boxes and splash (user_dialogue.h).
#include "engine/reference/user_dialogue.h"

#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/page_panel.h"
#include "engine/reference/wide_text.h"


namespace reference_engine {

namespace {

// How long the splash may stand when its timer never fires (the stub
// clears fSplashTimer when it does, three seconds after the start): long
// enough for any timer, short enough that a lost one does not stall the
// run.
const DWORD kSplashWaitLimitMs = 10000;

// How long one wait for a message lasts while the splash stands, so that
// the timer's clearing of fSplashTimer is seen soon after it happens.
const DWORD kSplashPollMs = 50;

}  // namespace

// The whole background is invalidated and painted at once: a window that
// stood over it (the splash, a box) has gone, and the area it uncovered must
// not wait for the system's exposure alone.  Under emulated displays that
// exposure can miss rows next to the window's edge, which then stay black
// (the background answers the erase itself and paints only on WM_PAINT)
// for the rest of the run; a repaint of the whole client area covers them.
void RepaintBackground() {
    StubBlock *b = gEngine.block;
    if (gEngine.silent || b == nullptr || b->hwndMain == nullptr) return;
    RedrawWindow(b->hwndMain, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Shows a box owned by the background, captioned with the title, and
// repaints the background once it has closed.
int Ask(const char *text, UINT flags) {
    int answer = MessageBoxW(gEngine.block->hwndMain, Wide(text).c_str(), Wide(Title()).c_str(), flags);
    RepaintBackground();
    return answer;
}

// Asks whether the user really wants to stop; true to stop.
static bool ConfirmStop() {
    char text[SCRIPT_TITLE_ROOM + 64];
    FormatText(text, sizeof text, "Do you want to stop the installation of %s?", Title());
    return Ask(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Notes a click or a key press while the splash stands: what a splash that
// waits for the user waits for.
void PumpMessages() {
    BOOL before = gEngine.block->fCancel;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        // The progress panel's Cancel takes Esc, Enter and Tab.
        HWND panel = OpenPanelWindow();
        KeepKeysInPanel(&msg);
        if (panel && IsDialogMessageW(panel, &msg)) continue;
        if (gEngine.phase == PHASE_SPLASH && (msg.message == WM_KEYDOWN || msg.message == WM_LBUTTONDOWN))
            gEngine.fUserWentOn = true;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (!before && gEngine.block->fCancel && gEngine.block->bError == 0 && !gEngine.silent &&
        !gEngine.fStopConfirmed) {
        if (!ConfirmStop()) gEngine.block->fCancel = 0;
        PumpMessages();
    }
}

// Pumps first, so the background is painted behind the box.
void Say(const char *text, UINT icon) {
    if (gEngine.silent) return;
    PumpMessages();
    Ask(text, MB_OK | icon);
}

// The background closes the splash on the engine's request (the keyed
// close request of engine_api.h) and is repainted whole where it stood,
// then the resulting messages are pumped.
void CloseSplash() {
    StubBlock *b = gEngine.block;
    if (b->hwndSplash == nullptr || !IsWindow(b->hwndSplash)) return;
    SendMessageA(b->hwndMain, WM_CLOSE_REQUEST, (WPARAM)b->hwndSplash, CLOSE_REQUEST_KEY);
    RepaintBackground();
    PumpMessages();
}

// Waits in steps of kSplashPollMs for the timer (at most
// kSplashWaitLimitMs) and the user, whichever the script asks for.
bool WaitForSplash() {
    StubBlock *b = gEngine.block;
    if (b->hwndSplash == nullptr || !IsWindow(b->hwndSplash)) return !b->fCancel;
    DWORD start = GetTickCount();
    for (;;) {
        bool timerDue = b->fSplashTimer && GetTickCount() - start < kSplashWaitLimitMs;
        bool userDue = gEngine.script.fSplashWaits && !gEngine.fUserWentOn;
        if (b->fCancel || (!timerDue && !userDue)) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kSplashPollMs, QS_ALLINPUT);
        PumpMessages();
    }
    CloseSplash();
    return !b->fCancel;
}

}  // namespace reference_engine
