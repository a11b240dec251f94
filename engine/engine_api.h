// The contract between the stub and the installation engine library: the
// engine's entry points, as the stub resolves them by name after loading
// the engine; the stub's routines that the engine reaches through the
// StubBlock (engine/stub_block.h) and the stub's exports; the messages, keys
// and timer that the stub's windows accept; and where the engine's own items
// begin in the package (package/format.h).  Every routine takes 32-bit stack
// arguments and removes them itself (stdcall); an engine built by any
// compiler for 32-bit Windows can provide them.  An engine includes this
// header and engine/stub_block.h, nothing else of the stub.
#ifndef TRNX_ENGINE_ENGINE_API_H
#define TRNX_ENGINE_ENGINE_API_H

#include "package/format.h"
#include "platform/win32.h"

struct StubBlock;

// Routines that leave their module under their plain names: an engine's
// entry points, and the stub image's exports.  A module that exports them
// is compiled with TRNX_EXPORTS_BY_NAME (and links with --kill-at); the
// tools and test programs that link the stub's routines get plain C ones.
#if defined(_WIN32) && defined(TRNX_EXPORTS_BY_NAME)
#define TRNX_EXPORT extern "C" __declspec(dllexport)
#else
#define TRNX_EXPORT extern "C"
#endif

// Export names, looked up in this order by the stub.
#define ENGINE_EXPORT_MAIN "VelkMain"
#define ENGINE_EXPORT_UPDATE_SCREEN "UpdateScreen"
#define ENGINE_EXPORT_DISPLAY_GRAPHICS "DisplayGraphics"
#define ENGINE_EXPORT_DISK_PROMPT "DiskPrompt"
#define ENGINE_EXPORT_FILE_WRITE "FileWrite"
#define ENGINE_EXPORT_HANDLE_FTP "HandleFtp"

// The engine's main entry.  `restart` points at an int holding 1: left at 1
// nothing happens, 66 asks for a log-off on Windows NT, anything else for a
// restart.  `followUp` is a 128-byte buffer holding "" that may receive a
// command line to start after the stub's clean-up; `scratch` is a 128-byte
// buffer of undefined contents.  The low 16 bits of the result become the
// process exit code.
typedef int(WINAPI *VelkMainProc)(StubBlock *block, LPSTR commandTail, int *restart,
                                  LPSTR followUp, LPSTR scratch);

// Called with 1 before every DEFLATE block of every extraction, and with 0
// on each background-window timer whose id is not SPLASH_TIMER_ID.
typedef void(WINAPI *UpdateScreenProc)(int reason);

// Called at the end of each background paint, after the gradient.
typedef void(WINAPI *DisplayGraphicsProc)(HWND window, HDC dc);

// Called when an input read returns nothing: 0 asks for a retry from
// hArchive at lArchivePos - lDiskBase, non-zero fails the read.
typedef int(WINAPI *DiskPromptProc)(LONG bytesRemaining, LONG bytesWanted);

// Writes `count` bytes to `file`; success returns `count`.
typedef int(WINAPI *FileWriteProc)(HFILE file, LPCVOID bytes, UINT count);

// Receives WM_ENGINE_FTP_FIRST and WM_ENGINE_FTP_SECOND reaching either
// stub window.
typedef void(WINAPI *HandleFtpProc)(UINT message, WPARAM wParam, LPARAM lParam);

// The stub's own routines, reached by the engine through the StubBlock.
typedef int(WINAPI *ExtractItemProc)(HFILE input, HFILE output, LONG itemSize, DWORD *storedCrc);
typedef DWORD(WINAPI *Crc32UpdateProc)(const BYTE *bytes, DWORD count);

// The stub image's exports: its window procedure and its own file-write
// routine, the one in pfnFileWrite until the engine puts its FileWrite
// there.  ExtractItem and Crc32Update reach the engine through the
// StubBlock only.
#define STUB_EXPORT_WINDOW_PROC "MainWndProc"
#define STUB_EXPORT_FILE_WRITE "StubFileWrite"

// --- The stub's windows ----------------------------------------------------

// Both windows are of this class; any window may send them the messages
// below.
#define STUB_CLASS_NAME "TRNXInstall"

// Forwarded to the engine's HandleFtp from either window; the stub answers 0.
#define WM_ENGINE_FTP_FIRST (WM_USER + 1)
#define WM_ENGINE_FTP_SECOND (WM_USER + 2)

// A close request for the window named by wParam (the splash, as a rule):
// acted on only with lParam CLOSE_REQUEST_KEY, so that a stray message of
// the same number closes nothing.  The window is sent WM_CLOSE, or
// WM_ENGINE_CLOSE while bDisplayFlags has DISPLAY_ENGINE_CLOSE.
#define WM_CLOSE_REQUEST (WM_USER + 200)
#define CLOSE_REQUEST_KEY 525
#define WM_ENGINE_CLOSE 0x806

// The splash window's 3-second timer, whose first tick clears fSplashTimer.
// On the background window a timer of this id, set there by the engine,
// clears fEngineTimer; a timer of any other id calls UpdateScreen(0).
#define SPLASH_TIMER_ID 8297

// Bits of bDisplayFlags, which the engine may change at any time.
#define DISPLAY_NO_GRADIENT 0x03     // either bit: the background paints no bands
#define DISPLAY_HEADER_NO_GRADIENT 0x01 // the stub's start value under HF1_NO_GRADIENT
#define DISPLAY_ENGINE_CLOSE 0x04    // close requests send WM_ENGINE_CLOSE

// --- The engine's items ----------------------------------------------------

// Items FIRST_ENGINE_ITEM and on of the package (package/format.h) are the
// engine's own, extracted with pfnExtractItem from hArchive.  Entries
// SIZE_FIRST_ENGINE_ENTRY to SIZE_LAST_ENGINE_ENTRY of alSizes are the
// engine's to use.

#endif
