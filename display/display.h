// The stub's two windows, the background and the splash, of one class
// served by MainWndProc.  All of their state is in the global record
// (record/stub_record.h); the arithmetic is in display/display_math.h.
#ifndef TRNX_DISPLAY_DISPLAY_H
#define TRNX_DISPLAY_DISPLAY_H

#include "engine/engine_api.h"
#include "platform/win32.h"

#ifdef _WIN32

// Fixed values of the two windows; the messages, keys and timer id that
// they accept are the engine contract's (engine/engine_api.h).
#define SPLASH_TIMER_PERIOD 3000     // ms between splash ticks
#define STUB_ICON_ID 108             // the class icon in the stub's resources
#define BACKGROUND_TITLE " "

// Registers the "TRNXInstall" class (named by gPriv.pszClassName) with
// MainWndProc, the stub's icon 108, the arrow cursor and a white brush.
// Returns the class atom, or 0 on failure.
DWORD RegisterStubClass(HINSTANCE instance);

// Creates the background window, places it by the header's placement mode,
// fSilent and fShowBackground, and unless silent or shown at once makes the
// splash window, centred on the background's client area, with its palette
// and its timer.  1 on success, 0 when the background cannot be made.
int CreateStubWindows(HINSTANCE instance);

// cxScreen, cyScreen := the client width and height of hwndBackground.
void ReadClientSize(void);

// Builds hpalSplash from the colour table of `dib`, a splash bitmap of
// alSizes[SIZE_SPLASH_DECODED] bytes; leaves it alone for a bitmap above 8 bits per pixel.
void CreateSplashPalette(const BYTE *dib);

// The window procedure of both windows; exported by name from the stub.
TRNX_EXPORT LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif

#endif
