// A test engine: a Win32 DLL with the engine entry points, driven by
// commands in the stub's command tail (separated by ';') so that one package
// serves many tests.  It reports what it received and what happened to a
// text file of key=value lines.
//
// Commands:
//   report PATH        write the report
//   extract PATH       extract the next engine item (4, 5, ...) to PATH
//   extract-1 PATH     the same, with input handle -1 (a disk prompt)
//   prompt N           DiskPrompt answers N from now on (default 1: fail)
//   restart N          set the restart request
//   followup CMD       set the follow-up command (the rest of the command;
//                      %ENGINE% stands for the engine's own path)
//   result N           VelkMain's result
//   hookexit NAME      record ExitWindowsEx's flags in the shared memory NAME
//   closesplash        ask the background to close the splash window
//   pump MS            run a message loop for MS milliseconds
//   trywrite           report whether another writer could open this
//                      library's file (enginefile.writable)
//
// Variants, by macro: TEST_ENGINE_MINIMAL exports only VelkMain;
// TEST_ENGINE_NO_MAIN exports only UpdateScreen.
#include "engine/engine_api.h"
#include "engine/stub_block.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_report;
int g_updateScreen1 = 0, g_updateScreen0 = 0, g_diskPrompts = 0, g_fileWrites = 0, g_diskAnswer = 1;
std::string g_promptArgs;
StubBlock *g_block = nullptr;

void Put(const std::string &key, const std::string &value) { g_report += key + "=" + value + "\n"; }
void Put(const std::string &key, unsigned long value) { Put(key, std::to_string(value)); }
std::string Hex(const void *p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08lX", (unsigned long)(uintptr_t)p);
    return buf;
}

bool AllZero(const BYTE *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// ExitWindowsEx stand-in: the flags go to shared memory that the test
// harness reads after the process has ended.  It lives in memory of its
// own, since the stub calls it after this library has been released.
void HookExitWindows(const std::string &name) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str());
    if (!mapping) return;
    DWORD *view = (DWORD *)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 8);
    if (!view) return;
    // mov eax,[esp+4]; mov [view],eax; inc dword [view+4]; mov eax,1; ret 8
    BYTE *code = (BYTE *)VirtualAlloc(nullptr, 64, MEM_COMMIT, PAGE_EXECUTE_READWRITE);
    BYTE *c = code;
    *c++ = 0x8B, *c++ = 0x44, *c++ = 0x24, *c++ = 0x04;
    *c++ = 0xA3, std::memcpy(c, &view, 4), c += 4;
    DWORD *count = view + 1;
    *c++ = 0xFF, *c++ = 0x05, std::memcpy(c, &count, 4), c += 4;
    *c++ = 0xB8, *c++ = 1, *c++ = 0, *c++ = 0, *c++ = 0;
    *c++ = 0xC2, *c++ = 8, *c++ = 0;

    // Point the stub's import of ExitWindowsEx at the stand-in.
    BYTE *base = (BYTE *)GetModuleHandleA(nullptr);
    FARPROC real = GetProcAddress(GetModuleHandleA("user32.dll"), "ExitWindowsEx");
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; ++d) {
        for (IMAGE_THUNK_DATA *t = (IMAGE_THUNK_DATA *)(base + d->FirstThunk); t->u1.Function; ++t) {
            if ((FARPROC)t->u1.Function != real) continue;
            DWORD old;
            VirtualProtect(&t->u1.Function, 4, PAGE_READWRITE, &old);
            t->u1.Function = (DWORD)(uintptr_t)code;
            VirtualProtect(&t->u1.Function, 4, old, &old);
            Put("hookexit", "installed");
        }
    }
}

void PumpMessages(DWORD ms) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    }
}

// This library's own module and its file (the stub's temporary engine file).
HMODULE EngineModule() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)&EngineModule, &self);
    return self;
}
std::string EnginePath() {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(EngineModule(), path, MAX_PATH);
    return path;
}

void Snapshot(StubBlock *b, LPSTR tail) {
    HMODULE stub = GetModuleHandleA(nullptr);
    Put("entry.hwndMain", Hex(b->hwndMain));
    Put("entry.hwndSplash", Hex(b->hwndSplash));
    Put("entry.hInstanceIsStub", b->hInstance == stub);
    Put("entry.lWrittenBytes", (unsigned long)b->lWrittenBytes);
    Put("entry.lCountedBytes", (unsigned long)b->lCountedBytes);
    Put("entry.pMemOut", Hex(b->pMemOut));
    Put("entry.fileWriteIsStub", (FARPROC)b->pfnFileWrite == GetProcAddress(stub, STUB_EXPORT_FILE_WRITE));
    Put("entry.fileWriteIsEngine", (FARPROC)b->pfnFileWrite == GetProcAddress(EngineModule(), "FileWrite"));
    Put("entry.extractItemSet", b->pfnExtractItem != nullptr);
    Put("entry.crc32Set", b->pfnCrc32 != nullptr);
    Put("entry.updateScreenSet", b->pfnUpdateScreen != nullptr);
    Put("entry.hpalEngine", Hex(b->hpalEngine));
    Put("entry.fEngineTimer", (unsigned long)b->fEngineTimer);
    Put("entry.lDiskBase", (unsigned long)b->lDiskBase);
    Put("entry.bError", b->bError);
    Put("entry.fCancel", (unsigned long)b->fCancel);
    Put("entry.fSilent", (unsigned long)b->fSilent);
    const BYTE *raw = (const BYTE *)b;
    bool reserved = AllZero(raw + 41, 3) && AllZero(raw + 69, 3) && AllZero(raw + 80, 4) &&
                    AllZero(raw + 192, 4) && AllZero(raw + 219, 1);
    Put("entry.reservedZero", reserved);
    char cls[64] = "";
    GetClassNameA(b->hwndMain, cls, sizeof cls);
    Put("entry.mainClass", cls);
    Put("entry.mainVisible", IsWindowVisible(b->hwndMain) ? 1 : 0);
    Put("entry.splashVisible", b->hwndSplash && IsWindowVisible(b->hwndSplash) ? 1 : 0);
    Put("entry.tail", tail);
    Put("entry.enginePath", EnginePath());
    Put("entry.archivePath", b->pszArchivePath ? b->pszArchivePath : "");
    // The decoded script and splash, as the engine sees them.
    Put("entry.scriptLength", (unsigned long)b->alSizes[SIZE_SCRIPT_DECODED]);
    b->pfnCrc32(nullptr, 0);
    Put("entry.scriptCrc", b->pfnCrc32(b->pScript, (DWORD)b->alSizes[SIZE_SCRIPT_DECODED]));
    b->pfnCrc32(nullptr, 0);
    Put("entry.splashCrc", b->pfnCrc32(b->pSplashDib, (DWORD)b->alSizes[SIZE_SPLASH_DECODED]));
}

}  // namespace

#if !defined(TEST_ENGINE_NO_MAIN)
TRNX_EXPORT int WINAPI VelkMain(StubBlock *b, LPSTR tail, int *restart, LPSTR followUp, LPSTR scratch) {
    (void)scratch;
    g_block = b;
    Snapshot(b, tail);
    int result = 0, extractions = 0, nextItem = SIZE_FIRST_ENGINE_ENTRY;
    std::string commands = tail;
    size_t pos = 0;
    while (pos <= commands.size()) {
        size_t end = commands.find(';', pos);
        if (end == std::string::npos) end = commands.size();
        std::string cmd = commands.substr(pos, end - pos);
        pos = end + 1;
        while (!cmd.empty() && cmd.front() == ' ') cmd.erase(0, 1);
        std::string word = cmd.substr(0, cmd.find(' '));
        std::string arg = cmd.size() > word.size() ? cmd.substr(word.size() + 1) : "";
        if (word == "report") {
            Put("end.lWrittenBytes", (unsigned long)b->lWrittenBytes);
            Put("end.lCountedBytes", (unsigned long)b->lCountedBytes);
            Put("end.fCancel", (unsigned long)b->fCancel);
            Put("end.updateScreen0", g_updateScreen0);
            FILE *f = std::fopen(arg.c_str(), "wb");
            if (f) {
                std::fputs(g_report.c_str(), f);
                std::fclose(f);
            }
        } else if (word == "extract" || word == "extract-1") {
            std::string k = "extract" + std::to_string(++extractions);
            HFILE out = _lcreat(arg.c_str(), 0);
            int before1 = g_updateScreen1, beforePrompts = g_diskPrompts, beforeWrites = g_fileWrites;
            LONG written = b->lWrittenBytes;
            DWORD stored = 0xDEADBEEF;
            HFILE in = word == "extract" ? b->hArchive : (HFILE)-1;
            int r = b->pfnExtractItem(in, out, b->alSizes[nextItem++], &stored);
            _lclose(out);
            Put(k + ".result", (unsigned long)r);
            Put(k + ".bError", b->bError);
            Put(k + ".fCancel", (unsigned long)b->fCancel);
            Put(k + ".storedCrcMatches", stored == b->lCrc);
            Put(k + ".updateScreen1", g_updateScreen1 - before1);
            Put(k + ".diskPrompts", g_diskPrompts - beforePrompts);
            Put(k + ".promptArgs", g_promptArgs);
            Put(k + ".fileWrites", g_fileWrites - beforeWrites);
            Put(k + ".written", (unsigned long)(b->lWrittenBytes - written));
            g_promptArgs.clear();
        } else if (word == "prompt") {
            g_diskAnswer = std::atoi(arg.c_str());
        } else if (word == "restart") {
            *restart = std::atoi(arg.c_str());
        } else if (word == "followup") {
            // %ENGINE% stands for this library's temporary path.
            size_t at = arg.find("%ENGINE%");
            if (at != std::string::npos) arg.replace(at, 8, EnginePath());
            lstrcpynA(followUp, arg.c_str(), 128);
        } else if (word == "result") {
            result = (int)std::strtoul(arg.c_str(), nullptr, 10);
        } else if (word == "hookexit") {
            HookExitWindows(arg);
        } else if (word == "closesplash") {
            SendMessageA(b->hwndMain, WM_CLOSE_REQUEST, (WPARAM)b->hwndSplash, CLOSE_REQUEST_KEY);
            Put("closesplash.splashAlive", IsWindow(b->hwndSplash) ? 1 : 0);
        } else if (word == "trywrite") {
            HANDLE h = CreateFileA(EnginePath().c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            Put("enginefile.writable", h != INVALID_HANDLE_VALUE ? 1 : 0);
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        } else if (word == "pump") {
            PumpMessages((DWORD)std::atoi(arg.c_str()));
        }
    }
    return result;
}
#endif

#if !defined(TEST_ENGINE_MINIMAL)
TRNX_EXPORT void WINAPI UpdateScreen(int reason) { (reason ? g_updateScreen1 : g_updateScreen0)++; }
#endif

#if !defined(TEST_ENGINE_MINIMAL) && !defined(TEST_ENGINE_NO_MAIN)
TRNX_EXPORT void WINAPI DisplayGraphics(HWND, HDC) {}

// A one-disk engine: "the next disk" is the archive itself, at the place
// its own file position says.  The stub counts only compressed bytes in
// lArchivePos, so the engine brings it back in line before a retry.
TRNX_EXPORT int WINAPI DiskPrompt(LONG remaining, LONG wanted) {
    ++g_diskPrompts;
    g_promptArgs += std::to_string(remaining) + "/" + std::to_string(wanted) + " ";
    if (g_diskAnswer == 0 && g_block) {
        g_block->lDiskBase = 0;
        g_block->lArchivePos = _llseek(g_block->hArchive, 0, FILE_CURRENT);
    }
    return g_diskAnswer;
}

TRNX_EXPORT int WINAPI FileWrite(HFILE file, LPCVOID bytes, UINT count) {
    ++g_fileWrites;
    return (int)_lwrite(file, (LPCSTR)bytes, count);
}

TRNX_EXPORT void WINAPI HandleFtp(UINT, WPARAM, LPARAM) {}
#endif
