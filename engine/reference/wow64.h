// A 32-bit engine that installs a 64-bit product (`architecture x64`) on
// 64-bit Windows, where it runs under WOW64: the native programs folder
// (a 32-bit process's %ProgramFiles% is "Program Files (x86)"), the
// registry's 64-bit view, and the file system without the redirection of
// the system folder.  The wow64 calls are looked up by GetProcAddress, so
// that the engine still loads on a 32-bit system that lacks them.
#ifndef TRNX_ENGINE_REFERENCE_WOW64_H
#define TRNX_ENGINE_REFERENCE_WOW64_H

#include "platform/win32.h"

#include <string>

namespace reference_engine {

// True when this process runs under WOW64, on 64-bit Windows.  False on
// 32-bit Windows, with or without IsWow64Process.
bool RunsOn64BitWindows();

// The registry view of a product's keys and values: KEY_WOW64_64KEY for
// a 64-bit product (`x64`), else the default view (0), which for this
// 32-bit engine is the 32-bit one.
REGSAM ProductRegistryView(bool x64);

// The native programs folder ("C:\Program Files" on 64-bit Windows, in
// UTF-16): ProgramW6432 of the environment, else ProgramFilesDir of the
// registry's 64-bit view.  Empty when neither names one.
std::wstring NativeProgramsFolder();

// Deletes the key `path` below `root` in `view` when it has no subkey
// (RegDeleteKeyExW, looked up, for a view other than the default;
// RegDeleteKeyW otherwise).  ERROR_SUCCESS or the registry's error.
LONG DeleteKeyInView(HKEY root, const wchar_t *path, REGSAM view);

// Turns off the file system's redirection of the system folder for its
// lifetime, on this thread, when `needed`; puts it back when it ends.
// The turned-off window is kept to the calls that reach a 64-bit
// product's files in the system folder: no library may be loaded inside
// it (it would be the 64-bit one).
class NativeFileSystem {
public:
    explicit NativeFileSystem(bool needed);
    ~NativeFileSystem();
    NativeFileSystem(const NativeFileSystem &) = delete;
    NativeFileSystem &operator=(const NativeFileSystem &) = delete;

private:
    bool off_;
    void *old_;
};

// True when the files under `folder` (UTF-8) are redirected for this
// 32-bit process: the folder is the system folder or inside it, on 64-bit
// Windows.  A 64-bit product installed there needs NativeFileSystem.
bool IsRedirectedFolder(const char *folder);

}  // namespace reference_engine

#endif
