// The Win32 surface that the portable code (decoder, package reading, the
// tools) is written against.  On Windows it is the real <windows.h>; on any
// other host the declarations below stand in for the few calls the portable
// code makes, implemented in platform/posix/win32_posix.cpp.
#ifndef TRNX_PLATFORM_WIN32_H
#define TRNX_PLATFORM_WIN32_H

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else

#include <stddef.h>
#include <stdint.h>

// Calling conventions have no meaning on a 64-bit or non-x86 host.
#define WINAPI
#define CALLBACK
#define APIENTRY

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef int BOOL;
typedef char CHAR;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;

// Handles are opaque pointers, as on Windows; file handles of the _lopen
// family are plain ints with -1 for failure.
typedef struct HWND__ *HWND;
typedef struct HINSTANCE__ *HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HPALETTE__ *HPALETTE;
typedef struct HDC__ *HDC;
typedef void *HGLOBAL;
typedef void *HLOCAL;
typedef int HFILE;

#define TRUE 1
#define FALSE 0
#define HFILE_ERROR ((HFILE)-1)

#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040

#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_FILENAME_EXCED_RANGE 206L

HFILE _lopen(LPCSTR path, int mode);
HFILE _lcreat(LPCSTR path, int attributes);
UINT _lread(HFILE file, LPVOID buffer, UINT count);
UINT _lwrite(HFILE file, LPCSTR buffer, UINT count);
LONG _llseek(HFILE file, LONG offset, int origin);
HFILE _lclose(HFILE file);

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);

DWORD GetLastError(void);
void SetLastError(DWORD code);

#endif // _WIN32

#endif // TRNX_PLATFORM_WIN32_H
