// Starting a program as the user (program_start.h).
#include "engine/reference/program_start.h"

#include "engine/reference/wide_text.h"
#include "platform/win32.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shellapi.h>

// The shell's header makes ShellExecute a macro of the A or W call; here it
// is IShellDispatch2's method of that name.
#undef ShellExecute

namespace reference_engine {

namespace {

// The shell windows' class and the top-level browser's service, written
// out here as the shortcuts' link class is: the interfaces' ids come from
// their declarations (__uuidof), so the engine links no id library, whose
// objects bring tens of kilobytes of ids it does not use.
const CLSID kShellWindowsClass = {0x9BA05972, 0xF6A8, 0x11CF, {0xA4, 0x42, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x39}};
const GUID kTopLevelBrowserService = {0x4C96BE40, 0x915C, 0x11CF, {0x99, 0xD3, 0x00, 0xAA, 0x00, 0x4A, 0xE8, 0x37}};

// True when this process's token is elevated.
bool RunsElevated() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation = {};
    DWORD length = 0;
    bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &length) &&
                    elevation.TokenIsElevated;
    CloseHandle(token);
    return elevated;
}

// Releases a COM interface pointer, if any, and empties it.
template <class T> void Release(T *&p) {
    if (p) p->Release();
    p = nullptr;
}

// The two BSTR calls of oleaut32, loaded only on this route.
typedef BSTR(WINAPI *SysAllocStringCall)(const OLECHAR *);
typedef void(WINAPI *SysFreeStringCall)(BSTR);

// The desktop's shell view's IShellDispatch2, reached as every shell
// window is: the shell windows' desktop, its top-level browser, its active
// view's background object, that object's application.  Then its
// ShellExecute with `file` in `folder`.  True when the desktop took it.
bool OpenThroughDesktop(const std::wstring &file, const std::wstring &folder) {
    HMODULE oleaut = LoadLibraryW(L"oleaut32.dll");
    if (!oleaut) return false;
    auto allocate = (SysAllocStringCall)(void *)GetProcAddress(oleaut, "SysAllocString");
    auto release = (SysFreeStringCall)(void *)GetProcAddress(oleaut, "SysFreeString");
    bool done = false;
    IShellWindows *windows = nullptr;
    IDispatch *desktop = nullptr, *background = nullptr, *application = nullptr;
    IServiceProvider *services = nullptr;
    IShellBrowser *browser = nullptr;
    IShellView *view = nullptr;
    IShellFolderViewDual *folderView = nullptr;
    IShellDispatch2 *shell = nullptr;
    VARIANT location, root;
    ZeroMemory(&location, sizeof location);
    ZeroMemory(&root, sizeof root);
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    long hwnd = 0;
    if (allocate && release &&
        SUCCEEDED(CoCreateInstance(kShellWindowsClass, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IShellWindows),
                                   (void **)&windows)) &&
        windows->FindWindowSW(&location, &root, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, &desktop) == S_OK &&
        desktop && SUCCEEDED(desktop->QueryInterface(__uuidof(IServiceProvider), (void **)&services)) &&
        SUCCEEDED(services->QueryService(kTopLevelBrowserService, __uuidof(IShellBrowser), (void **)&browser)) &&
        SUCCEEDED(browser->QueryActiveShellView(&view)) &&
        SUCCEEDED(view->GetItemObject(SVGIO_BACKGROUND, __uuidof(IDispatch), (void **)&background)) &&
        SUCCEEDED(background->QueryInterface(__uuidof(IShellFolderViewDual), (void **)&folderView)) &&
        SUCCEEDED(folderView->get_Application(&application)) &&
        SUCCEEDED(application->QueryInterface(__uuidof(IShellDispatch2), (void **)&shell))) {
        BSTR fileText = allocate(file.c_str());
        VARIANT arguments, directory, operation, show;
        ZeroMemory(&arguments, sizeof arguments);
        ZeroMemory(&operation, sizeof operation);
        ZeroMemory(&directory, sizeof directory);
        ZeroMemory(&show, sizeof show);
        directory.vt = VT_BSTR;
        directory.bstrVal = allocate(folder.c_str());
        show.vt = VT_I4;
        show.lVal = SW_SHOWNORMAL;
        done = fileText && directory.bstrVal &&
               SUCCEEDED(shell->ShellExecute(fileText, arguments, directory, operation, show));
        if (fileText) release(fileText);
        if (directory.bstrVal) release(directory.bstrVal);
    }
    Release(shell);
    Release(application);
    Release(folderView);
    Release(background);
    Release(view);
    Release(browser);
    Release(services);
    Release(desktop);
    Release(windows);
    FreeLibrary(oleaut);
    return done;
}

}  // namespace

bool OpenAsUser(const char *path) {
    std::wstring file = Widen(path);
    std::wstring folder = file.substr(0, file.find_last_of(L'\\'));
    if (RunsElevated()) {
        HRESULT com = CoInitialize(nullptr);
        bool done = OpenThroughDesktop(file, folder);
        if (SUCCEEDED(com)) CoUninitialize();
        if (done) return true;
    }
    return (INT_PTR)ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL) > 32;
}

}  // namespace reference_engine
