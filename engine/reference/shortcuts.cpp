// The shortcuts (shortcuts.h).
#include "engine/reference/shortcuts.h"

#include "engine/reference/engine_results.h"
#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/install_items.h"
#include "engine/reference/install_log.h"
#include "engine/reference/item_crc.h"
#include "engine/reference/progress_panel.h"
#include "engine/reference/stable_sort.h"
#include "engine/reference/target_files.h"
#include "engine/reference/user_dialogue.h"
#include "engine/reference/wide_text.h"
#include "package/item_names.h"
#include "package/text_encoding.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string.h>


namespace reference_engine {

namespace {

// The shell's link object.  Its class id is written out here and the
// interfaces' ids come from their declarations (__uuidof), so that the
// engine does not link the system's whole table of ids (libuuid), which
// would add some 40 KB to every package.
const CLSID kShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// What this run made: its shortcuts with their .lnk's length and CRC-32,
// the folders it made for them (relative to their place), and the same
// folders as absolute paths.
std::vector<RecordShortcut> gMade;
std::vector<ShortcutSpot> gMadeFolders;
std::vector<std::string> gMadeFolderPaths;

// The place's folder for the scope into `out` (kPathRoom bytes), made if
// the system has not made it yet.  False when the system names none.
bool PlaceFolder(bool perUser, ShortcutPlace place, char *out) {
    int csidl = place == SHORTCUT_DESKTOP ? (perUser ? CSIDL_DESKTOPDIRECTORY : CSIDL_COMMON_DESKTOPDIRECTORY)
                                          : (perUser ? CSIDL_PROGRAMS : CSIDL_COMMON_PROGRAMS);
    wchar_t folder[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return false;
    std::string utf8 = Utf8Of(folder);
    if (utf8.empty() || utf8.size() >= kPathRoom) return false;
    strcpy(out, utf8.c_str());
    return true;
}

// The full path of the spot's folder (`extension` "") or .lnk into `out`
// (kPathRoom bytes).  False when it would not fit MAX_PATH.
bool SpotPath(const ShortcutSpot &spot, const char *extension, char *out) {
    char folder[kPathRoom];
    if (!PlaceFolder(spot.perUser, spot.place, folder)) return false;
    int n = FormatText(out, kPathRoom, "%s\\%s%s", folder, spot.name.c_str(), extension);
    return n > 0 && (size_t)n < kPathRoom && Utf16Length(out) < MAX_PATH;
}

// The length and CRC-32 of the file at `path`; false when it cannot be
// read whole.
bool MeasureFile(const char *path, unsigned long *length, unsigned long *crc) {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BYTE buffer[4096];
    DWORD got = 0, sum = 0xFFFFFFFFu, total = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) {
        sum = CrcFold(sum, buffer, got);
        total += got;
    }
    CloseHandle(file);
    *length = total;
    *crc = ~sum;
    return ok;
}

// Writes the link at `lnk` (a file this run has just made empty) with the
// shortcut's fields, its paths in the target folder.  False when a path
// does not fit or the shell's object refuses.
bool SaveLink(const ScriptShortcut &s, const char *lnk) {
    char target[kPathRoom], folder[kPathRoom], icon[kPathRoom];
    if (!JoinTarget(s.target.c_str(), target)) return false;
    if (s.workingFolder.empty()) {
        strcpy(folder, target);
        *strrchr(folder, '\\') = '\0';
    } else if (!JoinTarget(s.workingFolder.c_str(), folder)) {
        return false;
    }
    if (!s.icon.empty() && !JoinTarget(s.icon.c_str(), icon)) return false;
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW), (void **)&link)))
        return false;
    bool ok = SUCCEEDED(link->SetPath(Wide(target).c_str())) &&
              SUCCEEDED(link->SetArguments(Wide(s.arguments.c_str()).c_str())) &&
              SUCCEEDED(link->SetWorkingDirectory(Wide(folder).c_str())) &&
              SUCCEEDED(link->SetDescription(Wide(s.description.c_str()).c_str())) &&
              (s.icon.empty() || SUCCEEDED(link->SetIconLocation(Wide(icon).c_str(), (int)s.iconIndex)));
    IPersistFile *file = nullptr;
    ok = ok && SUCCEEDED(link->QueryInterface(__uuidof(IPersistFile), (void **)&file));
    if (file) {
        ok = ok && SUCCEEDED(file->Save(Wide(lnk).c_str(), TRUE));
        file->Release();
    }
    link->Release();
    return ok;
}

// Makes one shortcut: its folders, then the .lnk, made new as every file
// of the run, then written by the shell's object.
int MakeShortcut(const ScriptShortcut &s) {
    char text[kPathRoom + 160], lnk[kPathRoom];
    ShortcutSpot spot = {gEngine.script.fPerUser, s.place, s.name};
    char place[kPathRoom];
    if (!PlaceFolder(spot.perUser, spot.place, place) || !SpotPath(spot, SHORTCUT_EXTENSION, lnk)) {
        FormatText(text, sizeof text, "Could not find the %s folder for the shortcut\n%s",
                 s.place == SHORTCUT_DESKTOP ? "desktop" : "Start menu", s.name.c_str());
        return GiveUp(RESULT_ITEM_FAILED, text);
    }
    SetStatus("Making the shortcut %s", s.name.c_str());
    char folder[kPathRoom];
    strcpy(folder, lnk);
    *strrchr(folder, '\\') = '\0';
    const size_t madeBefore = gEngine.madeFolders.size();
    if (!MakeFolders(folder)) {
        FormatText(text, sizeof text, "Could not create the folder\n%s", folder);
        return GiveUp(RESULT_ITEM_FAILED, text);
    }
    const size_t placeLength = strlen(place);
    for (size_t i = madeBefore; i < gEngine.madeFolders.size(); ++i) {
        const std::string &made = gEngine.madeFolders[i];
        Journal("made folder", made.c_str());
        gMadeFolderPaths.push_back(std::string(made));  // a new string, as every list takes them
        if (made.size() > placeLength + 1 && made[placeLength] == '\\')
            gMadeFolders.push_back({spot.perUser, spot.place, made.substr(placeLength + 1)});
    }
    HFILE made = CreateNewFile(lnk);
    if (made == HFILE_ERROR) {
        FormatText(text, sizeof text, "Could not make the shortcut\n%s", lnk);
        return GiveUp(RESULT_ITEM_FAILED, text);
    }
    _lclose(made);
    RecordShortcut recorded = {spot, 0, 0};
    if (!SaveLink(s, lnk) || !MeasureFile(lnk, &recorded.length, &recorded.crc)) {
        FormatText(text, sizeof text, "Could not write the shortcut\n%s", lnk);
        return GiveUp(RESULT_ITEM_FAILED, text);
    }
    gMade.push_back(recorded);
    gEngine.logNotes += std::string("# shortcut\t") + lnk + "\r\n";
    PumpMessages();
    return RESULT_INSTALLED;
}

// The deepest first: a folder's name is longer than its parent's.
void RemoveFoldersOfSpots(const std::vector<ShortcutSpot> &folders) {
    std::vector<const void *> order(folders.size());
    for (size_t i = 0; i < folders.size(); ++i) order[i] = &folders[i];
    StableSort(order.data(), order.size(), sizeof order[0], [](const void *a, const void *b) {
        return (*(const ShortcutSpot *const *)a)->name.size() > (*(const ShortcutSpot *const *)b)->name.size();
    });
    char path[kPathRoom];
    for (const void *f : order)
        if (SpotPath(*(const ShortcutSpot *)f, "", path)) RemoveDirectoryW(Wide(path).c_str());
}

}  // namespace

int InstallShortcuts() {
    gMade.clear();
    gMadeFolders.clear();
    gMadeFolderPaths.clear();
    if (gEngine.script.shortcuts.empty()) return RESULT_INSTALLED;
    // The link object is the shell's, in this thread's apartment.
    HRESULT com = CoInitialize(nullptr);
    int result = RESULT_INSTALLED;
    for (const ScriptShortcut &s : gEngine.script.shortcuts) {
        result = MakeShortcut(s);
        if (result != RESULT_INSTALLED) break;
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return result;
}

bool IsShortcutFolderOfRun(const std::string &folder) {
    for (const std::string &made : gMadeFolderPaths)
        if (CompareNamesAsWindows(made.c_str(), folder.c_str()) == 0) return true;
    return false;
}

RecordShortcuts RecordedShortcuts(const RecordShortcuts *old) {
    RecordShortcuts r;
    if (old) r.folders = old->folders;
    for (const ShortcutSpot &f : gMadeFolders) {
        bool known = false;
        for (const ShortcutSpot &k : r.folders) known = known || SameShortcutSpot(k, f);
        if (!known) r.folders.push_back(f);
    }
    r.shortcuts = gMade;
    return r;
}

void RemoveDroppedShortcuts(const RecordShortcuts &old) {
    char path[kPathRoom];
    for (const RecordShortcut &s : old.shortcuts) {
        bool kept = false;
        for (const RecordShortcut &made : gMade) kept = kept || SameShortcutSpot(made.spot, s.spot);
        if (kept || !SpotPath(s.spot, SHORTCUT_EXTENSION, path) ||
            GetFileAttributesW(Wide(path).c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        if (!FileIsAsInstalled(path, s.length, s.crc)) {
            Journal("kept (changed since made)", path);
            continue;
        }
        Journal(DeleteFileW(Wide(path).c_str()) ? "removed (no longer installed)" : "could not remove", path);
    }
    RemoveFoldersOfSpots(old.folders);
}

void RemoveRecordedShortcuts(const RecordShortcuts &recorded, std::vector<std::string> *kept,
                             std::vector<std::string> *failed) {
    char path[kPathRoom];
    for (const RecordShortcut &s : recorded.shortcuts) {
        if (!SpotPath(s.spot, SHORTCUT_EXTENSION, path)) {
            failed->push_back(s.spot.name + SHORTCUT_EXTENSION);
            continue;
        }
        std::wstring wide = Widen(path);
        DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;  // gone already
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            !FileIsAsInstalled(path, s.length, s.crc)) {
            kept->push_back(path);
            continue;
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(wide.c_str())) failed->push_back(path);
    }
    RemoveFoldersOfSpots(recorded.folders);
}

}  // namespace reference_engine
