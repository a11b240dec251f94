// The target folder and the file transaction (target_files.h).
#include "engine/reference/target_files.h"

#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/install_log.h"
#include "engine/reference/wide_text.h"
#include "engine/reference/wow64.h"
#include "package/text_encoding.h"

#include <string.h>

namespace reference_engine {

namespace {

// The prefix of the names under which replaced files are kept aside until
// the installation has succeeded (GetTempFileNameW takes three letters).
const wchar_t *const kKeptAsidePrefix = L"trk";

// The root of the programs folder when the environment does not name it.
const wchar_t *const kFallbackProgramsFolder = L"C:\\Program Files";

// The folder name used when the title makes no safe one.
const char *const kFallbackFolderName = "Application";

// The attributes of the UTF-8 `path`.
DWORD AttributesOf(const char *path) { return GetFileAttributesW(Wide(path).c_str()); }

typedef HRESULT(WINAPI *FolderPathCall)(HWND, int, HANDLE, DWORD, LPWSTR);

// The user's local application data folder, as SHGetFolderPathW numbers it
// (CSIDL_LOCAL_APPDATA, which the lean Windows headers leave out).
const int kLocalAppDataFolder = 0x001c;

// The folder that holds the programs of the installation's scope, in
// `folder`: a per-user one's is the user's own, Programs in the local
// application data folder (the system's folder call, from shell32, looked
// up so that the engine imports no more than it did); a machine-wide
// one's the programs folder, the native one for a 64-bit product.  False
// when the system names none.
bool DefaultProgramsFolder(std::wstring *folder) {
    if (gEngine.script.fPerUser) {
        wchar_t local[MAX_PATH];
        HMODULE shell = LoadLibraryW(L"shell32.dll");
        // Through a routine type that converts to any other.
        typedef void (*AnyRoutine)(void);
        FolderPathCall folderPath =
            shell ? (FolderPathCall)(AnyRoutine)GetProcAddress(shell, "SHGetFolderPathW") : nullptr;
        bool found = folderPath && folderPath(nullptr, kLocalAppDataFolder, nullptr, 0, local) == S_OK;
        if (!found) return false;
        *folder = std::wstring(local) + L"\\Programs";
        return true;
    }
    if (gEngine.script.fX64) {
        *folder = NativeProgramsFolder();
        return !folder->empty();
    }
    wchar_t programs[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"ProgramFiles", programs, MAX_PATH);
    *folder = n == 0 || n >= MAX_PATH ? kFallbackProgramsFolder : programs;
    return true;
}

}  // namespace

// The title becomes a folder name under the programs folder: characters a
// name cannot hold become '_', trailing dots and blanks go.
bool ChooseTarget(const EngineTail &tail) {
    char raw[kPathRoom * 2];
    if (tail.folderGiven) {
        if (tail.folderTooLong) return false;
        FormatText(raw, sizeof raw, "%s", tail.folder);
    } else if (gEngine.script.szTarget[0]) {
        // A 64-bit product's %ProgramFiles% is the native programs folder,
        // not this 32-bit process's "Program Files (x86)".
        std::wstring native = gEngine.script.fX64 ? NativeProgramsFolder() : std::wstring();
        wchar_t saved[MAX_PATH];
        DWORD had = native.empty() ? 0 : GetEnvironmentVariableW(L"ProgramFiles", saved, MAX_PATH);
        if (!native.empty()) SetEnvironmentVariableW(L"ProgramFiles", native.c_str());
        wchar_t expanded[MAX_PATH * 2];
        DWORD n = ExpandEnvironmentStringsW(Wide(gEngine.script.szTarget).c_str(), expanded, MAX_PATH * 2);
        if (!native.empty()) SetEnvironmentVariableW(L"ProgramFiles", had > 0 && had < MAX_PATH ? saved : nullptr);
        if (n == 0 || n > MAX_PATH * 2) return false;
        if (FormatText(raw, sizeof raw, "%s", Utf8Of(expanded).c_str()) >= (int)sizeof raw) return false;
    } else {
        std::wstring programsWide;
        if (!DefaultProgramsFolder(&programsWide)) return false;
        std::string programs = Utf8Of(programsWide.c_str());
        char name[SCRIPT_TITLE_ROOM];
        FormatText(name, sizeof name, "%s", Title());
        for (char *c = name; *c; ++c)
            if ((unsigned char)*c < 0x20 || strchr("<>:\"|?*\\/", *c)) *c = '_';
        size_t len = strlen(name);
        while (len && (name[len - 1] == '.' || name[len - 1] == ' ')) name[--len] = '\0';
        if (!IsSafeRelativeName(name)) strcpy(name, kFallbackFolderName);
        FormatText(raw, sizeof raw, "%s\\%s", programs.c_str(), name);
    }
    return TakeTarget(raw);
}

bool TakeTarget(const char *folder) {
    char raw[kPathRoom];
    if (FormatText(raw, sizeof raw, "%s", folder) >= (int)sizeof raw) return false;
    for (char *c = raw; *c; ++c)
        if (*c == '/') *c = '\\';
    size_t len = strlen(raw);
    while (len > 3 && raw[len - 1] == '\\') raw[--len] = '\0';
    if (Utf16Length(raw) >= MAX_PATH || !IsAbsoluteFolder(raw)) return false;
    strcpy(gEngine.szTarget, raw);
    gEngine.fNativeFileSystem = gEngine.script.fX64 && IsRedirectedFolder(raw);
    return true;
}

// Puts a separator between the two unless the folder ends in one (a
// drive's root).  Windows' limit counts UTF-16 units.
bool JoinTarget(const char *name, char *out) {
    const char *sep = gEngine.szTarget[strlen(gEngine.szTarget) - 1] == '\\' ? "" : "\\";
    int n = FormatText(out, kPathRoom, "%s%s%s", gEngine.szTarget, sep, name);
    return n > 0 && (size_t)n < kPathRoom && Utf16Length(out) < MAX_PATH;
}

// Walks the separators after the root ("X:\" or "\\server\share\"),
// making each missing folder on the way; a file where a folder belongs
// fails it.
bool MakeFolders(const char *folder) {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    char path[kPathRoom];
    FormatText(path, sizeof path, "%s", folder);
    size_t len = strlen(path);
    size_t start = 3;
    if (path[0] == '\\' && path[1] == '\\') {
        int seen = 0;
        for (start = 2; start < len && seen < 2; ++start)
            if (path[start] == '\\') ++seen;
    }
    for (size_t i = start; i <= len; ++i) {
        if (path[i] != '\\' && path[i] != '\0') continue;
        char saved = path[i];
        path[i] = '\0';
        DWORD attributes = AttributesOf(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) return false;
            gEngine.madeFolders.push_back(path);
        } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return false;
        }
        path[i] = saved;
    }
    return true;
}

// True when `path` exists and is a reparse point: a junction, a symbolic
// link or a mount point, which would send what is written through it
// elsewhere.
static bool IsReparsePoint(const char *path) {
    DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Probes each prefix of `path` that ends at a separator (or at its end),
// starting below the target folder.
bool FindLinkInTarget(const char *path, char *link) {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    size_t from = strlen(gEngine.szTarget);
    char probe[kPathRoom];
    FormatText(probe, sizeof probe, "%s", path);
    size_t len = strlen(probe);
    for (size_t i = from + 1; i <= len; ++i) {
        if (probe[i] != '\\' && probe[i] != '\0') continue;
        char saved = probe[i];
        probe[i] = '\0';
        bool found = IsReparsePoint(probe);
        if (found) strcpy(link, probe);
        probe[i] = saved;
        if (found) return true;
    }
    return false;
}

// Moves a file that already lies at `path` aside, under a new name in its
// own folder (the same volume, so the move is a rename), to be put back if
// the run does not finish.  True when nothing lies there or it was moved;
// false when it could not be moved, or a folder lies there.
static bool KeepAside(const char *path) {
    DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND ||
                                                      GetLastError() == ERROR_PATH_NOT_FOUND;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    char folder[kPathRoom];
    wchar_t aside[MAX_PATH];
    strcpy(folder, path);
    char *slash = strrchr(folder, '\\');
    if (slash == nullptr) return false;
    *slash = '\0';
    // Makes the new name as an empty file, so no other run can take it.
    if (GetTempFileNameW(Wide(folder).c_str(), kKeptAsidePrefix, 0, aside) == 0) return false;
    if (!MoveFileExW(Wide(path).c_str(), aside, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(aside);
        return false;
    }
    gEngine.keptAside.push_back({path, Utf8Of(aside)});
    Journal("kept aside", path);
    return true;
}

// CREATE_NEW fails when anything lies at `path` after the move aside, so
// a file that appears meanwhile is not written into either.
HFILE CreateNewFile(const char *path) {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    if (!KeepAside(path)) return HFILE_ERROR;
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return HFILE_ERROR;
    gEngine.madeFiles.push_back(path);
    Journal("made", path);
    return (HFILE)(INT_PTR)h;
}

// A short write, or a failed close, deletes the file and forgets it.
bool WriteWholeFile(const char *path, const std::string &text) {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    HFILE file = CreateNewFile(path);
    if (file == HFILE_ERROR) return false;
    UINT written = _lwrite(file, text.data(), (UINT)text.size());
    bool ok = written == (UINT)text.size();
    if (_lclose(file) == HFILE_ERROR) ok = false;
    if (!ok) {
        DeleteFileW(Wide(path).c_str());
        gEngine.madeFiles.pop_back();
    }
    return ok;
}

// A replaced file that cannot be put back stays under its new name, which
// the journal gives.
void TakeBack() {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    for (size_t i = gEngine.madeFiles.size(); i-- > 0;)
        Journal(DeleteFileW(Wide(gEngine.madeFiles[i].c_str()).c_str()) ? "removed" : "could not remove",
                gEngine.madeFiles[i].c_str());
    for (size_t i = gEngine.keptAside.size(); i-- > 0;) {
        const Engine::KeptFile &k = gEngine.keptAside[i];
        bool back =
            MoveFileExW(Wide(k.aside.c_str()).c_str(), Wide(k.path.c_str()).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        Journal(back ? "put back" : "could not put back (it is kept as the next name)", k.path.c_str());
        if (!back) Journal("kept as", k.aside.c_str());
    }
    for (size_t i = gEngine.madeFolders.size(); i-- > 0;)
        Journal(RemoveDirectoryW(Wide(gEngine.madeFolders[i].c_str()).c_str()) ? "removed folder" : "left folder",
                gEngine.madeFolders[i].c_str());
    gEngine.madeFiles.clear();
    gEngine.keptAside.clear();
    gEngine.madeFolders.clear();
}

// Deletes each copy kept aside; one that cannot be deleted stays where it
// is, under its new name.
void ForgetKeptAside() {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    for (const Engine::KeptFile &k : gEngine.keptAside) DeleteFileW(Wide(k.aside.c_str()).c_str());
    gEngine.keptAside.clear();
}

}  // namespace reference_engine
