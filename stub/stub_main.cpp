// StubMain: the whole life of the stub as one plain sequence of stages.
// Each failure is reported where it is found, once, and ends the process.
#include "decoder/decoder.h"
#include "display/display.h"
#include "package/package_header.h"
#include "stub/command_line.h"
#include "stub/stub.h"
#include "stub/stub_block.h"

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

void MakeTempEngineName(LPSTR path) {
    char directory[STUB_PATH_SIZE];
    if (GetTempPathA(STUB_PATH_SIZE, directory) == 0) GetWindowsDirectoryA(directory, STUB_PATH_SIZE);
    if (GetTempFileNameA(directory, "KWZ", 0, path) == 0) lstrcpyA(path, "C:\\~KWZ1034.TMP");
}

// GetProcAddress's result in a form that converts to any routine type.
typedef void (*AnyRoutine)(void);
static AnyRoutine EngineExport(HMODULE engine, LPCSTR name) { return (AnyRoutine)GetProcAddress(engine, name); }

// Allocates and locks a movable block of `bytes` bytes; its handle goes to
// *handle.  Null when the system has no memory for it.
static BYTE *AllocLocked(DWORD bytes, HGLOBAL *handle) {
    *handle = GlobalAlloc(GMEM_MOVEABLE, bytes);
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
// 0 on the early failures, else 1 or the engine's 16-bit result, after the
// restart request and the follow-up command have been acted on.
static UINT PrepareAndRunEngine(HINSTANCE module, LPSTR tail) {
    char tempPath[STUB_PATH_SIZE];
    // "Could not extract Velk0132.dll to '%s', ..." with a 255-character
    // path is the longest message formatted here.
    char message[STUB_PATH_SIZE + sizeof(STUB_TEXT_EXTRACT_FORMAT)];
    char followUp[128];
    char scratch[128];
    int restart;
    UINT exitCode = 1;

    gStub.pfnExtractItem = ExtractItem;
    gStub.pfnCrc32 = Crc32Update;
    gStub.pfnFileWrite = StubFileWrite;

    // Negative sizes from a damaged header are treated as empty items.
    LONG splashSize = gStub.alSizes[SIZE_SPLASH_DECODED] > 0 ? gStub.alSizes[SIZE_SPLASH_DECODED] : 0;
    LONG scriptSize = gStub.alSizes[SIZE_SCRIPT_DECODED] > 0 ? gStub.alSizes[SIZE_SCRIPT_DECODED] : 0;

    gStub.pSplashDib = AllocLocked((DWORD)splashSize + 1, &gStub.hSplashDib);
    if (!gStub.pSplashDib) {
        ReportInitError(STUB_TEXT_NO_MEMORY);
        return 0;
    }
    ExtractToMemory(gStub.pSplashDib, splashSize, gStub.alSizes[SIZE_SPLASH_ITEM]);

    if (gStub.abHeaderFlags[1] & HF1_NO_GRADIENT) gStub.bDisplayFlags = 1;

    if (!RegisterStubClass(module) || !CreateStubWindows(module)) return 0;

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
            return 0;
        }
    }

    gStub.pScript = AllocLocked((DWORD)scriptSize + 1, &gStub.hScript);
    if (!gStub.pScript) {
        ReportInitError(STUB_TEXT_NO_MEMORY);
        return 0;
    }
    ExtractToMemory(gStub.pScript, scriptSize, gStub.alSizes[SIZE_SCRIPT_ITEM]);

    MakeTempEngineName(tempPath);
    _lclose(_lcreat(tempPath, 0));
    HFILE engineFile = _lopen(tempPath, OF_READWRITE);
    if (engineFile == HFILE_ERROR) {
        ReportInitError(tempPath);
        return 0;
    }
    ExtractItem(gStub.hArchive, engineFile, gStub.alSizes[SIZE_ENGINE_ITEM], nullptr);
    _lclose(engineFile);

    restart = 1;
    followUp[0] = '\0';

    if (gStub.bError != 0) {
        // One test covers all three items: bError is never cleared between
        // them, and the message names the engine whichever item failed.
        wsprintfA(message, gPriv.szExtractFormat, tempPath);
        ReportInitError(message);
    } else {
        HMODULE engine = LoadLibraryA(tempPath);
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
            FreeLibrary(engine);
        } else {
            ReportInitError(gPriv.szDllsMissing);
        }
    }

    FreeBuffers();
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
    GetModuleFileNameA(module, archivePath, STUB_PATH_SIZE);

    LPCSTR longPath = nullptr;
    if (ApplyRedirect(tail, archivePath, &longPath) == REDIRECT_PATH_TOO_LONG) {
        // Refused rather than cut: a shortened path could name another file.
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        ReportInitError(longPath);
        return 0;
    }

    gStub.hArchive = _lopen(archivePath, OF_READ);
    if (gStub.hArchive == HFILE_ERROR) {
        ReportInitError(archivePath);
        return 0;
    }

    if (!InitBuffers()) {
        ReportInitError(STUB_TEXT_NO_MEMORY);
        return 0;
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
