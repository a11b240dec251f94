// The folder page (install_pages.h, ShowFolderPage): the folder's box,
// Browse, the space needed and free, and the checks made before the
// installation may start.
#include "engine/reference/install_pages.h"

#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/page_panel.h"
#include "engine/reference/page_texts.h"
#include "engine/reference/target_files.h"
#include "engine/reference/wide_text.h"

#include <shlobj.h>
#include <string.h>

namespace reference_engine {

namespace {

enum { ID_INTRO = 10, ID_FOLDER, ID_BROWSE, ID_NEEDED, ID_FREE, ID_REFUSAL };

const int kWidth = 480;
const int kHeight = 280;

// The default folder, for the example in a refusal and the name Browse
// adds to the folder chosen.
char gDefault[kPathRoom];

// The bytes the script's files take once decoded.
unsigned long long NeededBytes() {
    unsigned long long sum = 0;
    for (const ScriptFile &f : gEngine.script.files) sum += (unsigned long long)f.lUnpacked;
    return sum;
}

// The root of `folder` (absolute, '\' separators): "X:\" or
// "\\server\share\", as a wide string.
std::wstring RootOf(const char *folder) {
    std::wstring wide = Widen(folder);
    if (wide.size() >= 2 && wide[1] == L':') return wide.substr(0, 2) + L"\\";
    size_t server = wide.find(L'\\', 2);
    size_t share = server == std::wstring::npos ? server : wide.find(L'\\', server + 1);
    return (share == std::wstring::npos ? wide : wide.substr(0, share)) + L"\\";
}

// The deepest folder of `folder`'s way that exists (at least its root),
// whose drive's free space is what the installation can use.
std::wstring DeepestExisting(const char *folder) {
    std::wstring path = Widen(folder), root = RootOf(folder);
    while (path.size() > root.size()) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
        size_t cut = path.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut < root.size() - 1) break;
        path.resize(cut);
    }
    return root;
}

// The folder of the box in `out`: blanks around it dropped, '/' as '\',
// trailing separators dropped (a root keeps its own).
void BoxFolder(char *out, size_t room) {
    char text[kPathRoom];
    GetControlText(ID_FOLDER, text, sizeof text);
    const char *b = text;
    while (*b == ' ' || *b == '\t') ++b;
    FormatText(out, room, "%s", b);
    size_t n = strlen(out);
    while (n && (out[n - 1] == ' ' || out[n - 1] == '\t')) out[--n] = '\0';
    for (char *c = out; *c; ++c)
        if (*c == '/') *c = '\\';
    while (n > 3 && out[n - 1] == '\\') out[--n] = '\0';
}

// True when the box's folder is a full path of a path's length.
bool IsFullPath(const char *folder) { return folder[0] && Utf16Length(folder) < MAX_PATH && IsAbsoluteFolder(folder); }

// Shows the space free on the box's folder's drive; true with it in
// *free when it is known.
bool ShowFreeSpace(unsigned long long *free) {
    char folder[kPathRoom], size[64], line[128];
    BoxFolder(folder, sizeof folder);
    ULARGE_INTEGER available;
    bool known = IsFullPath(folder) && GetDiskFreeSpaceExW(DeepestExisting(folder).c_str(), &available, nullptr, nullptr);
    if (known) {
        *free = available.QuadPart;
        FormatSize(available.QuadPart, size, sizeof size);
        FormatText(line, sizeof line, PageText(TEXT_SPACE_FREE), size);
    } else {
        FormatText(line, sizeof line, "%s", PageText(TEXT_SPACE_FREE_UNKNOWN));
    }
    SetControlText(ID_FREE, line);
    return known;
}

// Checks the box's folder in the order a person fixes it: its form, its
// drive, the drive's writability, the space.  Says why on the page and
// returns false when it cannot be used; else takes it as the target.
bool AcceptFolder() {
    char folder[kPathRoom], line[kPathRoom + 160], size[64];
    BoxFolder(folder, sizeof folder);
    if (!IsFullPath(folder)) {
        FormatText(line, sizeof line, PageText(TEXT_FOLDER_NOT_FULL_PATH), gDefault);
        SetControlText(ID_REFUSAL, line, true);
        return false;
    }
    std::wstring root = RootOf(folder);
    std::string rootText = Utf8Of(root.c_str());
    UINT type = GetDriveTypeW(root.c_str());
    if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) {
        FormatText(line, sizeof line, PageText(TEXT_FOLDER_NO_DRIVE), rootText.c_str());
        SetControlText(ID_REFUSAL, line, true);
        return false;
    }
    DWORD flags = 0;
    bool readOnly = type == DRIVE_CDROM ||
                    (GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
                     (flags & FILE_READ_ONLY_VOLUME));
    if (readOnly) {
        FormatText(line, sizeof line, PageText(TEXT_FOLDER_READ_ONLY), rootText.c_str());
        SetControlText(ID_REFUSAL, line, true);
        return false;
    }
    unsigned long long free = 0, needed = NeededBytes();
    if (ShowFreeSpace(&free) && free < needed) {
        FormatSize(needed - free, size, sizeof size);
        FormatText(line, sizeof line, PageText(TEXT_FOLDER_NO_SPACE), size);
        SetControlText(ID_REFUSAL, line, true);
        return false;
    }
    if (!TakeTarget(folder)) {
        FormatText(line, sizeof line, PageText(TEXT_FOLDER_NOT_FULL_PATH), gDefault);
        SetControlText(ID_REFUSAL, line, true);
        return false;
    }
    return true;
}

// The picker opens at the deepest existing folder of the box's.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// The shell's folder picker; the folder chosen, with the default
// folder's last name added (a product goes into a folder of its own),
// goes into the box.
void Browse() {
    char folder[kPathRoom];
    BoxFolder(folder, sizeof folder);
    std::wstring start = IsFullPath(folder) ? DeepestExisting(folder) : std::wstring();
    HRESULT com = CoInitialize(nullptr);
    std::wstring prompt = Widen(PageText(TEXT_FOLDER_BROWSE_PROMPT));
    BROWSEINFOW info = {};
    info.hwndOwner = gEngine.block->hwndMain;
    info.lpszTitle = prompt.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseCallback;
    info.lParam = (LPARAM)start.c_str();
    LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
    wchar_t path[MAX_PATH];
    if (chosen && SHGetPathFromIDListW(chosen, path)) {
        std::string picked = Utf8Of(path);
        const char *leaf = strrchr(gDefault, '\\');
        leaf = leaf ? leaf + 1 : "";
        size_t n = picked.size(), leafLength = strlen(leaf);
        bool endsInLeaf = leafLength && n >= leafLength + 1 && picked[n - leafLength - 1] == '\\' &&
                          CompareNamesAsWindows(picked.c_str() + n - leafLength, leaf) == 0;
        if (leafLength && !endsInLeaf) picked += (n && picked[n - 1] == '\\' ? "" : "\\") + std::string(leaf);
        SetControlText(ID_FOLDER, picked.c_str());
    }
    if (chosen) CoTaskMemFree(chosen);
    if (SUCCEEDED(com)) CoUninitialize();
    SetFocus(PanelControl(ID_FOLDER));
    SendMessageW(PanelControl(ID_FOLDER), EM_SETSEL, 0, -1);
}

void FolderCommand(int id, int notification) {
    unsigned long long free;
    if (id == ID_FOLDER && notification == EN_CHANGE) {
        SetControlText(ID_REFUSAL, "");
        ShowFreeSpace(&free);
    } else if (id == ID_BROWSE) {
        Browse();
    } else if (id == IDOK) {
        if (AcceptFolder()) {
            EndPage(PAGE_NEXT);
        } else {
            // The folder is typed again: the whole text is selected.
            SetFocus(PanelControl(ID_FOLDER));
            SendMessageW(PanelControl(ID_FOLDER), EM_SETSEL, 0, -1);
        }
    } else if (id == IDCANCEL) {
        if (ConfirmCancel()) EndPage(PAGE_CANCEL);
    }
}

}  // namespace

bool ShowFolderPage() {
    FormatText(gDefault, sizeof gDefault, "%s", gEngine.szTarget);
    if (!OpenPanel(kWidth, kHeight, 50, PageText(TEXT_FOLDER_HEADING), FolderCommand)) return true;
    char line[SCRIPT_TITLE_ROOM + 200], size[64];
    FormatText(line, sizeof line, PageText(TEXT_FOLDER_INTRO), Title());
    AddControl(L"Static", line, SS_LEFT | SS_NOPREFIX, ID_INTRO, 20, 50, 440, 32);
    AddControl(L"Edit", gEngine.szTarget, WS_TABSTOP | ES_AUTOHSCROLL, ID_FOLDER, 20, 92, 340, 24);
    AddControl(L"Button", PageText(TEXT_FOLDER_BROWSE), WS_TABSTOP | BS_PUSHBUTTON, ID_BROWSE, 370, 91, 90, 26);
    FormatSize(NeededBytes(), size, sizeof size);
    FormatText(line, sizeof line, PageText(TEXT_SPACE_NEEDED), size);
    AddControl(L"Static", line, SS_LEFT | SS_NOPREFIX, ID_NEEDED, 20, 130, 440, 18);
    AddControl(L"Static", "", SS_LEFT | SS_NOPREFIX, ID_FREE, 20, 150, 440, 18);
    AddControl(L"Static", "", SS_LEFT | SS_NOPREFIX, ID_REFUSAL, 20, 178, 440, 34);
    unsigned long long free;
    ShowFreeSpace(&free);
    AddPageButtons(PageText(TEXT_INSTALL), true);
    PageAnswer answer = RunPage(ID_FOLDER);
    ClosePanel();
    return answer == PAGE_NEXT;
}

}  // namespace reference_engine
