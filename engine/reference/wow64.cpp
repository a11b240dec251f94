// WOW64's folders, registry view and file-system redirection (wow64.h).
#include "engine/reference/wow64.h"

#include "engine/reference/wide_text.h"
#include "package/item_names.h"

#include <string.h>

namespace reference_engine {

namespace {

// Routine types for calls found at run time through SystemCall rather than linked, so on a system
// that lacks one the lookup gives null.
typedef BOOL(WINAPI *IsWow64ProcessCall)(HANDLE, PBOOL);
typedef BOOL(WINAPI *DisableRedirectionCall)(PVOID *);
typedef BOOL(WINAPI *RevertRedirectionCall)(PVOID);
typedef LONG(WINAPI *DeleteKeyExCall)(HKEY, LPCWSTR, REGSAM, DWORD);

// GetProcAddress's result in a form that converts to any routine type.
typedef void (*AnyRoutine)(void);

// A function of a system library already loaded in every process
// (kernel32, advapi32), or null.
AnyRoutine SystemCall(const wchar_t *library, const char *name) {
    // GetModuleHandleW loads nothing and takes no reference, so a library the process has not
    // loaded gives null.
    HMODULE module = GetModuleHandleW(library);
    return module ? (AnyRoutine)GetProcAddress(module, name) : nullptr;
}

// The 64-bit view's key of the programs folder, and its value.
const wchar_t *const kCurrentVersionKey = L"Software\\Microsoft\\Windows\\CurrentVersion";

}  // namespace

bool RunsOn64BitWindows() {
    IsWow64ProcessCall isWow64 = (IsWow64ProcessCall)SystemCall(L"kernel32.dll", "IsWow64Process");
    BOOL wow64 = FALSE;
    // True only when IsWow64Process exists, succeeds and reports a 32-bit process under WOW64; a
    // 64-bit process gets false.
    return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
}

REGSAM ProductRegistryView(bool x64) { return x64 ? KEY_WOW64_64KEY : 0; }

std::wstring NativeProgramsFolder() {
    wchar_t folder[MAX_PATH];
    // ProgramW6432 names the native folder even to a 32-bit process; n >= MAX_PATH means the
    // buffer was too small, so the 64-bit registry view is read instead.
    DWORD n = GetEnvironmentVariableW(L"ProgramW6432", folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return folder;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return std::wstring();
    // One unit is held back so that the NUL written below always fits: with MAX_PATH 260, bytes
    // starts at 518 and a full value ends at unit 259.
    DWORD type = 0, bytes = sizeof folder - sizeof(wchar_t);
    LONG got = RegQueryValueExW(key, L"ProgramFilesDir", nullptr, &type, (BYTE *)folder, &bytes);
    RegCloseKey(key);
    if (got != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::wstring();
    folder[bytes / sizeof(wchar_t)] = L'\0';
    return folder;
}

LONG DeleteKeyInView(HKEY root, const wchar_t *path, REGSAM view) {
    // View 0 is the process's own view, deleted the plain way; any other view needs
    // RegDeleteKeyExW.
    if (view == 0) return RegDeleteKeyW(root, path);
    DeleteKeyExCall deleteEx = (DeleteKeyExCall)SystemCall(L"advapi32.dll", "RegDeleteKeyExW");
    return deleteEx ? deleteEx(root, path, view, 0) : ERROR_CALL_NOT_IMPLEMENTED;
}

NativeFileSystem::NativeFileSystem(bool needed) : off_(false), old_(nullptr) {
    if (!needed) return;
    DisableRedirectionCall disable =
        (DisableRedirectionCall)SystemCall(L"kernel32.dll", "Wow64DisableWow64FsRedirection");
    // off_ is true only when redirection was actually turned off, so the destructor reverts only
    // then, with old_.
    off_ = disable && disable(&old_);
}

NativeFileSystem::~NativeFileSystem() {
    if (!off_) return;
    RevertRedirectionCall revert = (RevertRedirectionCall)SystemCall(L"kernel32.dll", "Wow64RevertWow64FsRedirection");
    if (revert) revert(old_);
}

bool IsRedirectedFolder(const char *folder) {
    wchar_t system[MAX_PATH];
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !RunsOn64BitWindows()) return false;
    std::string systemFolder = Utf8Of(system);
    size_t length = systemFolder.size();
    if (strlen(folder) < length) return false;
    // The system folder must end at a separator or at the end, so System32x does not count as
    // System32.
    std::string head(folder, length);
    return CompareNamesAsWindows(head.c_str(), systemFolder.c_str()) == 0 &&
           (folder[length] == '\0' || IsNameSeparator(folder[length]));
}

}  // namespace reference_engine
