/*
 * On Windows, rebuilds the arguments as UTF-8 from the wide command line and switches the
 * console's output code page to UTF-8. The old code page is kept in a global and put back at exit,
 * but only when the switch was actually made. Elsewhere both functions pass the arguments through
 * unchanged and do nothing.
 */
#include "tools/trnx/utf8_console.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#endif

namespace trnx {

#ifdef _WIN32

namespace {

// The console's output code page before UseUtf8Console; 0 when untouched.
UINT gOldOutputCodePage = 0;

void RestoreOutputCodePage() {
    if (gOldOutputCodePage != 0) SetConsoleOutputCP(gOldOutputCodePage);
}

bool IsConsole(DWORD which) {
    DWORD mode;
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

std::string Utf8Of(const wchar_t *wide) {
    // Length -1 makes the first call measure the whole string including its terminator; the second
    // call fills it.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out((size_t)bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &out[0], bytes, nullptr, nullptr);
    // Drops the terminator counted in `bytes`.
    out.resize((size_t)bytes - 1);
    return out;
}

}  // namespace

// Should the wide command line not be had, the narrow arguments are
// better than none.
std::vector<std::string> Utf8Arguments(int argc, char **argv) {
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // A different count means the wide split disagrees with argv, so the narrow arguments are
    // used.
    if (wide == nullptr || count != argc) {
        if (wide) LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(Utf8Of(wide[i]));
    LocalFree(wide);
    return out;
}

void UseUtf8Console() {
    // GetConsoleMode fails for files and pipes, so redirected output leaves the code page alone.
    if (!IsConsole(STD_OUTPUT_HANDLE) && !IsConsole(STD_ERROR_HANDLE)) return;
    UINT old = GetConsoleOutputCP();
    // Already UTF-8 or refused: the global stays 0 and no exit handler is registered.
    if (old == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
    gOldOutputCodePage = old;
    std::atexit(RestoreOutputCodePage);
}

#else

std::vector<std::string> Utf8Arguments(int argc, char **argv) { return std::vector<std::string>(argv, argv + argc); }

void UseUtf8Console() {}

#endif

}  // namespace trnx
