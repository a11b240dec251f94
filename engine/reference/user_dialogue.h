// The engine's dialogue with the user through the stub's windows: the
// messages it pumps while it works (which carry the user's close request),
// its boxes, and the splash it lets stand and then closes.
#ifndef TRNX_ENGINE_REFERENCE_USER_DIALOGUE_H
#define TRNX_ENGINE_REFERENCE_USER_DIALOGUE_H

#include "platform/win32.h"

namespace reference_engine {

// Dispatches every pending message of the thread, so that the windows
// paint and the system close command reaches the stub's window procedure.
// A close that arrives here (fCancel going from 0 to 1) is confirmed with
// the user, and taken back when the user goes on.  Safe inside an
// extraction callback: it starts no extraction and no CRC of the stub's.
// The quit message that a destroyed splash posts is consumed, so that it
// cannot end a later message box at once.
void PumpMessages();

// Invalidates the whole background and paints it at once, so that no part
// uncovered by a window that has just gone stays unpainted; nothing when
// silent.
void RepaintBackground();

// Shows `text` in a box with `flags` (buttons and icon), owned by the
// background and captioned with the title, repaints the background once
// it has closed, and returns the button chosen.
int Ask(const char *text, UINT flags);

// Shows `text` in a box with `icon` and an OK button, owned by the
// background and captioned with the title; nothing when silent.
void Say(const char *text, UINT icon);

// Asks the background to close the splash, when there is one still.
void CloseSplash();

// Lets the splash stand until its timer has fired (fSplashTimer goes to 0)
// and, for a script's "splash wait", until the user has clicked or pressed
// a key, pumping messages meanwhile, then closes it.  The user's wait has
// no limit: that splash asks for an answer, as a box would.  Returns false
// when the user stopped the installation during the wait.
bool WaitForSplash();

}  // namespace reference_engine

#endif
