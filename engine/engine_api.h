// The installation engine library's entry points, as the stub resolves them
// by name after loading the engine.  Every routine takes 32-bit stack
// arguments and removes them itself (stdcall); an engine built by any
// compiler for 32-bit Windows can provide them.
#ifndef TRNX_ENGINE_ENGINE_API_H
#define TRNX_ENGINE_ENGINE_API_H

#include "platform/win32.h"

struct StubBlock;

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
// on each background-window timer whose id is not 8297.
typedef void(WINAPI *UpdateScreenProc)(int reason);

// Called at the end of each background paint, after the gradient.
typedef void(WINAPI *DisplayGraphicsProc)(HWND window, HDC dc);

// Called when an input read returns nothing: 0 asks for a retry from
// hArchive at lArchivePos - lDiskBase, non-zero fails the read.
typedef int(WINAPI *DiskPromptProc)(LONG bytesRemaining, LONG bytesWanted);

// Writes `count` bytes to `file`; success returns `count`.
typedef int(WINAPI *FileWriteProc)(HFILE file, LPCVOID bytes, UINT count);

// Receives WM_USER+1 and WM_USER+2 reaching either stub window.
typedef void(WINAPI *HandleFtpProc)(UINT message, WPARAM wParam, LPARAM lParam);

// The stub's own routines, reached by the engine through the StubBlock.
typedef int(WINAPI *ExtractItemProc)(HFILE input, HFILE output, LONG itemSize, DWORD *storedCrc);
typedef DWORD(WINAPI *Crc32UpdateProc)(const BYTE *bytes, DWORD count);

#endif
