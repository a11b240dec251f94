// The stub's two windows, the background and the splash, of one class
// served by MainWndProc.  All of their state is in the global record
// (stub/stub_block.h); the arithmetic is in display/display_math.h.
#ifndef TRNX_DISPLAY_DISPLAY_H
#define TRNX_DISPLAY_DISPLAY_H

#include "platform/win32.h"

#ifdef _WIN32

// Fixed values of the two windows.
#define SPLASH_TIMER_ID 8297         // also the engine's timer on the background
#define SPLASH_TIMER_PERIOD 3000     // ms between splash ticks
#define STUB_ICON_ID 108             // the class icon in the stub's resources
#define BACKGROUND_TITLE " "

// Messages the windows accept from the engine and other windows.
#define WM_ENGINE_FTP_FIRST (WM_USER + 1)
#define WM_ENGINE_FTP_SECOND (WM_USER + 2)
#define WM_CLOSE_REQUEST (WM_USER + 200)
#define CLOSE_REQUEST_KEY 525        // lParam that makes a close request real
#define WM_ENGINE_CLOSE 0x806        // sent instead of WM_CLOSE on request
#define DISPLAY_NO_GRADIENT 0x03     // bDisplayFlags bits: paint no bands
#define DISPLAY_ENGINE_CLOSE 0x04    // bDisplayFlags bit: close with 0x806

// The window procedure leaves the stub image under its plain name.
#if defined(TRNX_STUB_IMAGE)
#define DISPLAY_EXPORT extern "C" __declspec(dllexport)
#else
#define DISPLAY_EXPORT extern "C"
#endif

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
DISPLAY_EXPORT LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif

#endif
