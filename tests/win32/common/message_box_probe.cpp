/*
 * Runs a program and reads each dialog it opens. RunAndAnswerBoxes starts the process and polls
 * for a visible top-level window of the dialog class that the process owns. It records the
 * window's caption, message text and owner, then collects visible buttons and whether an icon is
 * set through a child-enumeration callback. It answers the box with OK and waits for it to close.
 * The process is terminated if the time runs out.
 */
#include "tests/win32/common/message_box_probe.h"

namespace {

// Passed to EnumWindows through its lParam; found stays null unless a window matches.
struct Search {
    DWORD processId;
    const char *className;
    HWND found;
};

BOOL CALLBACK FindVisibleWindow(HWND hwnd, LPARAM lParam) {
    Search *s = (Search *)lParam;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[64] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    if (pid == s->processId && lstrcmpA(cls, s->className) == 0 && IsWindowVisible(hwnd)) {
        s->found = hwnd;
        // Returning FALSE stops the enumeration, so found holds the first visible match in the
        // system's enumeration order.
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK ReadChild(HWND child, LPARAM lParam) {
    ObservedBox *box = (ObservedBox *)lParam;
    char cls[64] = "", text[1024] = "";
    GetClassNameA(child, cls, sizeof cls);
    GetWindowTextA(child, text, sizeof text);
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if (lstrcmpiA(cls, "Button") == 0 && IsWindowVisible(child)) box->buttons.push_back(text);
    if (lstrcmpiA(cls, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child)) {
        // An icon static without an icon set is the placeholder of a
        // box that shows none.
        if (SendMessageA(child, STM_GETICON, 0, 0)) box->hasIcon = true;
    }
    return TRUE;
}

}  // namespace

HWND FindProcessWindow(DWORD processId, const char *className) {
    Search s = {processId, className, nullptr};
    EnumWindows(FindVisibleWindow, (LPARAM)&s);
    return s.found;
}

ProbeResult RunAndAnswerBoxes(const std::string &commandLine, int maxBoxes, DWORD timeoutMs,
                              const char *currentDirectory) {
    ProbeResult result;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string line = commandLine;
    // CreateProcessA may write into its command-line buffer, hence the mutable copy; on failure
    // the result has started false and no boxes.
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, currentDirectory, &si, &pi))
        return result;
    result.started = true;
    DWORD start = GetTickCount();
    // The unsigned subtraction keeps the elapsed time right even when the tick count wraps.
    while (GetTickCount() - start < timeoutMs) {
        if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
        // Message boxes are dialogs of the system's dialog class.
        HWND found = FindProcessWindow(pi.dwProcessId, "#32770");
        // Skipping back re-checks the deadline; the 50 ms wait above paces the polling.
        if (!found) continue;
        Sleep(100);  // let the box finish laying itself out
        ObservedBox box;
        char text[1024] = "";
        GetWindowTextA(found, text, sizeof text);
        box.caption = text;
        // The text of a message box is its static control 0xFFFF.
        GetDlgItemTextA(found, 0xFFFF, text, sizeof text);
        box.text = text;
        box.owner = GetWindow(found, GW_OWNER);
        EnumChildWindows(found, ReadChild, (LPARAM)&box);
        result.boxes.push_back(box);
        PostMessageA(found, WM_COMMAND, IDOK, 0);
        // Wait for this box to go before looking for the next one.
        for (int i = 0; i < 100 && IsWindow(found) && IsWindowVisible(found); ++i) Sleep(20);
        // The check is "greater than", so with maxBoxes 2 up to three boxes are recorded and
        // answered before the loop stops.
        if ((int)result.boxes.size() > maxBoxes) break;
    }
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
        result.exited = true;
        GetExitCodeProcess(pi.hProcess, &result.exitCode);
    } else {
        // A process still running is killed with code 99, while exited stays false and exitCode
        // stays 0.
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return result;
}

std::string SystemText(DWORD code) {
    char *text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0x400, (LPSTR)&text, 0, nullptr);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text, freed with LocalFree; an
    // unknown code leaves it null and gives an empty string.
    std::string s = text ? text : "";
    if (text) LocalFree(text);
    return s;
}

std::string ProgramDirectory() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    // If no separator is found, npos + 1 is 0 and the result is empty.
    return s.substr(0, s.find_last_of("\\/") + 1);
}
