// StubMain: the whole life of the stub as one plain sequence of stages.
// Each failure is reported where it is found, once, and ends the process.
// It runs once and reaches the record more than any other file, so it
// reaches it through a base register (stub_record.h): less code to relocate.
#define STUB_RECORD_THROUGH_BASE
#include "decoder/decoder.h"
#include "display/display.h"
#include "stub/package_header.h"
#include "stub/command_line.h"
#include "engine/exit_status.h"
#include "stub/stub.h"
#include "record/stub_record.h"

// The ExitWindowsEx request for the engine's restart value: 66 asks for a
// log-off on Windows NT, every other value (but 1, which asks for nothing)
// for a restart.
static void RequestRestart(int restart) {
    OSVERSIONINFOA version;
    version.dwOSVersionInfoSize = sizeof version;  // 148 bytes
    version.dwPlatformId = 0;
    GetVersionExA(&version);

    HANDLE token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES privileges;
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        // The token stays open: the process ends in a moment.
    }
    UINT flags = (version.dwPlatformId == VER_PLATFORM_WIN32_NT && restart == 66) ? EWX_LOGOFF : EWX_REBOOT;
    ExitWindowsEx(flags, 0);
}

// The name used when the temporary folder takes no new file.
#define ENGINE_FALLBACK_NAME "C:\\~KWZ1034.TMP"

// Opens `path` as a new file for writing that others may only read; fails
// when anything already exists under that name.
static HANDLE CreateNewEngineFile(LPCSTR path) {
    return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE CreateEngineFile(LPSTR path, BOOL *tooLong) {
    char directory[STUB_PATH_SIZE];
    *tooLong = FALSE;
    DWORD length = GetTempPathA(STUB_PATH_SIZE, directory);
    if (length == 0) length = GetWindowsDirectoryA(directory, STUB_PATH_SIZE);
    // A result as long as the buffer or longer is the length the folder
    // needs: the buffer was not filled, and a cut folder could be another.
    if (length >= STUB_PATH_SIZE) {
        *tooLong = TRUE;
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    if (length != 0) {
        // The system only formats the name for a non-zero number; the file
        // is made here, exclusively, so that no file that exists already
        // (one planted under a name that is easy to guess) is ever used.
        // The numbers start from the clock and go round all 65535 of them.
        UINT first = (GetTickCount() & 0xFFFF) | 1;
        for (UINT n = 0; n < 0xFFFF; ++n) {
            UINT unique = (first + n) & 0xFFFF;
            if (unique == 0) continue;
            if (GetTempFileNameA(directory, "KWZ", unique, path) == 0) break;
            HANDLE file = CreateNewEngineFile(path);
            if (file != INVALID_HANDLE_VALUE) return file;
            DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
        }
    }
    lstrcpyA(path, ENGINE_FALLBACK_NAME);
    return CreateNewEngineFile(path);
}

// GetProcAddress's result in a form that converts to any routine type.
typedef void (*AnyRoutine)(void);
static AnyRoutine EngineExport(HMODULE engine, LPCSTR name) { return (AnyRoutine)GetProcAddress(engine, name); }

// Allocates and locks a movable block of `bytes` bytes; its handle goes to
// *handle.  Null when the system has no memory for it.
static BYTE *AllocLocked(DWORD bytes, HGLOBAL *handle) {
    // Zeroed: an item that decodes to fewer bytes than its declared length
    // leaves zeros behind it, never what the memory held before.
    *handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    return *handle ? (BYTE *)GlobalLock(*handle) : nullptr;
}

// Decodes the next item of the archive into `buffer`, which holds `decoded`
// bytes and one more.  The private bound keeps an item that decodes to
// more than its declared length inside the buffer (it then ends as bad
// data); the extra byte is never written.
static void ExtractToMemory(BYTE *buffer, LONG decoded, LONG itemSize) {
    gStub.pMemOut = buffer;
    gPriv.pMemEnd = buffer + decoded;
    ExtractItem(gStub.hArchive, 0, itemSize, nullptr);
    gStub.pMemOut = nullptr;
    gPriv.pMemEnd = nullptr;
}

// Preparation, the engine hand-off and clean-up.  Returns the exit status:
// the engine's 16-bit result, or the stub's own status for the step that
// failed (exit_status.h), after the restart request and the follow-up
// command have been acted on.
static UINT PrepareAndRunEngine(HINSTANCE module, LPSTR tail) {
    char tempPath[STUB_PATH_SIZE];
    // "Could not extract Velk0132.dll to '%s', ..." with a 255-character
    // path is the longest message formatted here.
    char message[STUB_PATH_SIZE + sizeof(STUB_TEXT_EXTRACT_FORMAT)];
    char followUp[128];
    char scratch[128];
    int restart;
    UINT exitCode = STUB_EXIT_EXTRACT_FAILED;

    gStub.pfnExtractItem = ExtractItem;
    gStub.pfnCrc32 = Crc32Update;
    gStub.pfnFileWrite = StubFileWrite;

    // Negative sizes from a damaged header are treated as empty items.
    LONG splashSize = gStub.alSizes[SIZE_SPLASH_DECODED] > 0 ? gStub.alSizes[SIZE_SPLASH_DECODED] : 0;
    LONG scriptSize = gStub.alSizes[SIZE_SCRIPT_DECODED] > 0 ? gStub.alSizes[SIZE_SCRIPT_DECODED] : 0;

    gStub.pSplashDib = AllocLocked((DWORD)splashSize + 1, &gStub.hSplashDib);
    if (!gStub.pSplashDib) {
        ReportInitError(STUB_TEXT_NO_MEMORY);
        return STUB_EXIT_NO_MEMORY;
    }
    ExtractToMemory(gStub.pSplashDib, splashSize, gStub.alSizes[SIZE_SPLASH_ITEM]);

    if (gStub.abHeaderFlags[1] & HF1_NO_GRADIENT) gStub.bDisplayFlags = DISPLAY_HEADER_NO_GRADIENT;

    if (!RegisterStubClass(module) || !CreateStubWindows(module)) return STUB_EXIT_NO_WINDOWS;

    gStub.hwndMain = gPriv.hwndBackground;
    gStub.hInstance = module;
    gStub.pColors = gStub.aColors;

    if (gStub.alSizes[SIZE_ARCHIVE_EXPECTED] != 0) {
        LONG here = _llseek(gStub.hArchive, 0, FILE_CURRENT);
        LONG length = _llseek(gStub.hArchive, 0, FILE_END);
        _llseek(gStub.hArchive, here, FILE_BEGIN);
        if (length != gStub.alSizes[SIZE_ARCHIVE_EXPECTED]) {
            wsprintfA(message, gPriv.szSizeFormat, gStub.alSizes[SIZE_ARCHIVE_EXPECTED], length);
            ReportInitError(message);
            return STUB_EXIT_SIZE_MISMATCH;
        }
    }

    gStub.pScript = AllocLocked((DWORD)scriptSize + 1, &gStub.hScript);
    if (!gStub.pScript) {
        ReportInitError(STUB_TEXT_NO_MEMORY);
        return STUB_EXIT_NO_MEMORY;
    }
    ExtractToMemory(gStub.pScript, scriptSize, gStub.alSizes[SIZE_SCRIPT_ITEM]);

    BOOL tempTooLong;
    HANDLE engineHandle = CreateEngineFile(tempPath, &tempTooLong);
    if (engineHandle == INVALID_HANDLE_VALUE) {
        ReportInitError(tempTooLong ? STUB_TEXT_TEMP_TOO_LONG : tempPath);
        return STUB_EXIT_NO_ENGINE_FILE;
    }
    ExtractItem(gStub.hArchive, (HFILE)(INT_PTR)engineHandle, gStub.alSizes[SIZE_ENGINE_ITEM], nullptr);
    // Read-only from here until it is deleted: no other process may change
    // the library between this close and its load (once loaded, the system
    // itself refuses writes to it).
    SetFileAttributesA(tempPath, FILE_ATTRIBUTE_READONLY);
    CloseHandle(engineHandle);

    restart = 1;
    followUp[0] = '\0';
    HMODULE engine = nullptr;

    if (gStub.bError != 0) {
        // One test covers all three items: bError is never cleared between
        // them, and the message names the engine whichever item failed.
        wsprintfA(message, gPriv.szExtractFormat, tempPath);
        ReportInitError(message);
    } else {
        engine = LoadLibraryA(tempPath);
        if (engine) {
            gStub.pfnMain = (VelkMainProc)EngineExport(engine, ENGINE_EXPORT_MAIN);
            gStub.pfnUpdateScreen = (UpdateScreenProc)EngineExport(engine, ENGINE_EXPORT_UPDATE_SCREEN);
            gStub.pfnDisplayGraphics =
                (DisplayGraphicsProc)EngineExport(engine, ENGINE_EXPORT_DISPLAY_GRAPHICS);
            gPriv.pfnDiskPrompt = (DiskPromptProc)EngineExport(engine, ENGINE_EXPORT_DISK_PROMPT);
            // An engine without its own file-write routine keeps the stub's.
            FileWriteProc fileWrite = (FileWriteProc)EngineExport(engine, ENGINE_EXPORT_FILE_WRITE);
            if (fileWrite) gStub.pfnFileWrite = fileWrite;
            gStub.pfnHandleFtp = (HandleFtpProc)EngineExport(engine, ENGINE_EXPORT_HANDLE_FTP);
        }
        if (gStub.pfnMain) {
            int result = gStub.pfnMain(&gStub, tail, &restart, followUp, scratch);
            exitCode = (UINT)result & 0xFFFF;
        } else {
            ReportInitError(gPriv.szDllsMissing);
            exitCode = STUB_EXIT_ENGINE_UNUSABLE;
        }
        // Released whether or not it had a main entry: a loaded library
        // keeps its file from being deleted.
        if (engine) FreeLibrary(engine);
    }

    FreeBuffers();
    SetFileAttributesA(tempPath, FILE_ATTRIBUTE_NORMAL);
    OFSTRUCT deletion;
    OpenFile(tempPath, &deletion, OF_DELETE);
    if (gStub.hpalSplash) DeleteObject(gStub.hpalSplash);

    if (restart != 1) RequestRestart(restart);
    if (followUp[0] != '\0') WinExec(followUp, SW_SHOW);
    return exitCode;
}

// The stages run in order; a stage that fails has already reported, and
// the value it returns is the process exit status.
static UINT RunStub(void) {
    char archivePath[STUB_PATH_SIZE];
    char strings[256];

    // Misaligned accesses are fixed up by the system; no other error-mode
    // flag is kept (no critical-error boxes are suppressed).
    SetErrorMode(SEM_NOALIGNMENTFAULTEXCEPT);

    LPSTR tail = FindCommandTail(GetCommandLineA());
    HINSTANCE module = GetModuleHandleA(nullptr);
    ReadSwitches(tail);
    // A result that fills the buffer may be cut: the stub would open
    // another file than its own.
    DWORD ownLength = GetModuleFileNameA(module, archivePath, STUB_PATH_SIZE);
    if (ownLength == 0 || ownLength >= STUB_PATH_SIZE) {
        archivePath[STUB_PATH_SIZE - 1] = '\0';
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        ReportInitError(archivePath);
        return STUB_EXIT_OWN_PATH_TOO_LONG;
    }

    LPCSTR longPath = nullptr;
    if (ApplyRedirect(tail, archivePath, &longPath) == REDIRECT_PATH_TOO_LONG) {
        // Refused rather than cut: a shortened path could name another file.
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        ReportInitError(longPath);
        return STUB_EXIT_REDIRECT_TOO_LONG;
    }

    gStub.hArchive = _lopen(archivePath, OF_READ);
    if (gStub.hArchive == HFILE_ERROR) {
        ReportInitError(archivePath);
        return STUB_EXIT_NO_ARCHIVE;
    }

    if (!InitBuffers()) {
        ReportInitError(STUB_TEXT_NO_MEMORY);
        return STUB_EXIT_NO_MEMORY;
    }

    gStub.hwndSplash = nullptr;
    gStub.lPayloadStart = gPriv.lPayloadOffset;
    gStub.lArchivePos = gPriv.lPayloadOffset;
    gStub.pszArchivePath = archivePath;
    _llseek(gStub.hArchive, gPriv.lPayloadOffset, FILE_BEGIN);
    ReadPackageHeader(gStub.hArchive, strings);

    // The archive is now positioned at the first item.
    return PrepareAndRunEngine(module, tail);
}

extern "C" void WINAPI StubMain(void) {
    // Ending the process explicitly, rather than returning from the entry,
    // makes the exit status independent of any thread the system started.
    ExitProcess(RunStub());
}
