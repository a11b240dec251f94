// Reads a shell link (.lnk) back through the shell's own object, as the
// system does when the user opens it, and prints what it points at, one
// tab-separated field a line, in UTF-8:
//
//   link_probe LINK        target, arguments, working folder, icon (its
//                          file, a comma and its index) and description;
//                          exit 0, or 1 when the link cannot be read
//   link_probe --exists PATH
//                          "present" and exit 0 when something lies at
//                          PATH, else "absent" and exit 2
//   link_probe --folders   the four folders shortcuts go to: the Start
//                          menu's programs folder and the desktop, the
//                          machine's and the user's
//
// The shortcut tests (shortcuts_under_wine.sh) check the engine's links
// with it, by the shell's reading, not by the file's bytes.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

namespace {

// Room for any field of a link: a path, the arguments or the tooltip.
const int kFieldRoom = 4096;

std::string Utf8(const wchar_t *text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? (size_t)n : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

// Writes the bytes as they are, with LF line ends, so that the shell test
// compares them without a CR.
void Print(const std::string &text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), (DWORD)text.size(), &written, nullptr);
}

void PrintField(const char *name, const wchar_t *value) { Print(std::string(name) + "\t" + Utf8(value) + "\n"); }

int PrintFolders() {
    const struct {
        const char *name;
        int csidl;
    } folders[] = {{"machine start-menu", CSIDL_COMMON_PROGRAMS},
                   {"machine desktop", CSIDL_COMMON_DESKTOPDIRECTORY},
                   {"user start-menu", CSIDL_PROGRAMS},
                   {"user desktop", CSIDL_DESKTOPDIRECTORY}};
    for (const auto &f : folders) {
        wchar_t path[MAX_PATH];
        if (FAILED(SHGetFolderPathW(nullptr, f.csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
            return 1;
        PrintField(f.name, path);
    }
    return 0;
}

int PrintLink(const wchar_t *path) {
    if (FAILED(CoInitialize(nullptr))) return 1;
    IShellLinkW *link = nullptr;
    IPersistFile *file = nullptr;
    int status = 1;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&link)) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file)) && SUCCEEDED(file->Load(path, STGM_READ))) {
        static wchar_t target[kFieldRoom], arguments[kFieldRoom], folder[kFieldRoom], icon[kFieldRoom],
            description[kFieldRoom];
        int index = 0;
        // The path as stored, not resolved against what lies there now.
        if (SUCCEEDED(link->GetPath(target, kFieldRoom, nullptr, SLGP_RAWPATH)) &&
            SUCCEEDED(link->GetArguments(arguments, kFieldRoom)) &&
            SUCCEEDED(link->GetWorkingDirectory(folder, kFieldRoom)) &&
            SUCCEEDED(link->GetIconLocation(icon, kFieldRoom, &index)) &&
            SUCCEEDED(link->GetDescription(description, kFieldRoom))) {
            PrintField("target", target);
            PrintField("arguments", arguments);
            PrintField("working folder", folder);
            Print("icon\t" + Utf8(icon) + "," + std::to_string(index) + "\n");
            PrintField("description", description);
            status = 0;
        }
    }
    if (file) file->Release();
    if (link) link->Release();
    CoUninitialize();
    return status;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr) return 1;
    if (count == 2 && lstrcmpW(args[1], L"--folders") == 0) return PrintFolders();
    if (count == 3 && lstrcmpW(args[1], L"--exists") == 0) {
        bool present = GetFileAttributesW(args[2]) != INVALID_FILE_ATTRIBUTES;
        Print(present ? "present\n" : "absent\n");
        return present ? 0 : 2;
    }
    if (count == 2) return PrintLink(args[1]);
    Print("usage: link_probe LINK | --exists PATH | --folders\n");
    return 1;
}
