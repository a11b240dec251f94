// The program a package's final page starts, in the pages' test: it writes
// started.txt beside itself, holding the folder it was started in, so that
// the test sees that it ran, and where.  A window-less GUI program: nothing
// shows.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    wchar_t *slash = path + n;
    while (slash > path && *slash != L'\\') --slash;
    lstrcpyW(slash + 1, L"started.txt");
    wchar_t folder[MAX_PATH];
    DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    char text[MAX_PATH * 3];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, folder, (int)length, text, sizeof text, nullptr, nullptr);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written;
    WriteFile(file, text, (DWORD)bytes, &written, nullptr);
    CloseHandle(file);
    return 0;
}
