// The reference installation engine: the third item of a package, loaded by
// the stub, which calls VelkMain with the StubBlock.  It reads the script
// (install_script.h), shows the background, lets the splash stand for its
// timer (and for a click or a key when the script says "splash wait"),
// closes it, extracts the package's own items through the stub's
// decoder into the target folder with a progress panel drawn on the
// background, writes an installation log there, and says so in a box.
//
// Command tail (after the stub's own switch): /S and /D=<folder>, read by
// ReadEngineTail (install_script.h).
//
// Results (the stub makes them the exit code):
//   0  installed
//   1  an item failed: damaged data, a failed CRC-32, a file that could not
//      be made or written, a package cut short, a volume missing or of the
//      wrong length
//   2  the user stopped the installation (closed the background window and
//      confirmed)
//   3  the script was refused: malformed, an unsafe file name, items
//      reaching past the end of the package, or no usable target folder
//   4  a folder or file inside the target folder where the package puts a
//      file is a link (a junction, a symbolic link or another reparse
//      point), through which a write could land outside the target
// Whatever the result, a run that did not finish removes the files and
// folders it made and puts back every file it replaced, so nothing
// half-installed is left behind and nothing of the user's is lost.  A file
// that the package replaces is first moved aside, to a new name in its own
// folder, and deleted only once the whole installation has succeeded.
//
// The installation log is composed in memory and written in one piece to a
// file made new, which is deleted again when the write comes up short: it
// is there in full or not at all.  A run that fails or is stopped writes
// its log, with what it had done and what it undid, to FAILED_LOG_NAME in
// the temporary folder instead (the target is as it was before).
#include "engine/engine_api.h"
#include "engine/reference/install_script.h"
#include "engine/stub_block.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#define RESULT_INSTALLED 0
#define RESULT_ITEM_FAILED 1
#define RESULT_CANCELLED 2
#define RESULT_SCRIPT_REFUSED 3
#define RESULT_LINK_IN_TARGET 4

// The log of a run that did not finish, in the temporary folder.
#define FAILED_LOG_NAME "trnx-failed-install.log"
// The prefix of the names under which replaced files are kept aside until
// the installation has succeeded.
#define KEPT_ASIDE_PREFIX "trk"

#define SPLASH_WAIT_LIMIT_MS 10000   // when the splash timer never fires

// Progress panel geometry, in pixels of the background's client area.
#define PANEL_WIDTH 460
#define PANEL_HEIGHT 132
#define BAR_HEIGHT 20

namespace {

enum Phase { PHASE_SPLASH, PHASE_INSTALLING, PHASE_DONE, PHASE_FAILED };

// All of the engine's state; one installation per process.
struct Engine {
    StubBlock *block;
    bool silent;
    Phase phase;
    InstallScript script;
    char szTarget[MAX_PATH];
    char szStatus[MAX_PATH + 32];
    // Progress counts compressed bytes: the items' sizes in the package are
    // what the script tells before decoding.
    long long lTotalPacked, lDonePacked;
    LONG lItemStart, lItemSize;
    int nShownPercent;
    // What FileWrite saw of the current item: its bytes and their CRC-32.
    DWORD lItemBytes, lItemCrc;
    bool fItemWriteFailed;
    bool fInputDry;
    // A package in volumes (format.h, EXTRA_VOLUME_SIZE_AT): the volume
    // size, the number of volumes after the package file and the length
    // of the last, all known from the script's item sizes; the volume
    // being read (1: the package file) and the archive position where
    // volume 2 begins.  A volume that could not be had, or had the wrong
    // length, ends the run: its number goes here.
    LONG lVolumeSize;
    int nVolumes;
    LONG lLastVolumeSize;
    int nVolume;
    LONG lVolumesStart;
    int nVolumeMissing, nVolumeDamaged;
    char szVolumeStem[MAX_PATH];
    // A click or a key press (not a system key such as Alt+F4) seen while
    // the splash stands: what a splash that waits for the user waits for.
    bool fUserWentOn;
    // What this run made, to take back when it does not finish, and the
    // files it replaced, each kept aside under a new name until the run
    // has succeeded.
    std::vector<std::string> madeFiles, madeFolders;
    struct KeptFile {
        std::string path, aside;
    };
    std::vector<KeptFile> keptAside;
    // What the run did and undid, for the log of a run that did not finish.
    std::string journal;
    DWORD aCrcTable[256];
};

Engine g;

// Fills the CRC-32 table (reflected polynomial 0xEDB88320).  The engine
// keeps its own: the stub's routine shares one register with the decoder
// and must not run while an item is being extracted.
void BuildCrcTable() {
    for (DWORD n = 0; n < 256; ++n) {
        DWORD c = n;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        g.aCrcTable[n] = c;
    }
}

// Folds `count` bytes into the running CRC `crc` (pre- and post-inverted by
// the caller: start at 0xFFFFFFFF, finish with ~).
DWORD CrcFold(DWORD crc, const BYTE *bytes, UINT count) {
    for (UINT i = 0; i < count; ++i) crc = g.aCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// The caption of every box and of the background window.
const char *Title() { return g.script.szTitle[0] ? g.script.szTitle : "Setup"; }

// The panel's rectangle on the background's client area (cxScreen by
// cyScreen, kept up to date by the stub at each background paint): centred
// across, in the lower third, so that a box in the middle leaves it seen.
RECT PanelRect() {
    LONG cx = g.block->cxScreen > 0 ? g.block->cxScreen : 640;
    LONG cy = g.block->cyScreen > 0 ? g.block->cyScreen : 480;
    RECT r;
    r.left = (cx - PANEL_WIDTH) / 2;
    r.top = cy * 2 / 3 - PANEL_HEIGHT / 2;
    if (r.top + PANEL_HEIGHT > cy) r.top = cy - PANEL_HEIGHT;
    if (r.top < 0) r.top = 0;
    r.right = r.left + PANEL_WIDTH;
    r.bottom = r.top + PANEL_HEIGHT;
    return r;
}

int ProgressPercent() {
    if (g.phase == PHASE_DONE) return 100;
    if (g.lTotalPacked <= 0) return 0;
    LONG inItem = g.block->lArchivePos - g.lItemStart;
    if (inItem < 0) inItem = 0;
    if (inItem > g.lItemSize) inItem = g.lItemSize;
    long long done = g.lDonePacked + inItem;
    return (int)((double)done * 100.0 / (double)g.lTotalPacked);
}

// Asks for the panel to be drawn again; no effect while silent or before
// the background is shown.
void InvalidatePanel() {
    if (g.silent || g.phase == PHASE_SPLASH || g.block == nullptr) return;
    RECT r = PanelRect();
    InvalidateRect(g.block->hwndMain, &r, FALSE);
}

// Asks whether the user really wants to stop; true to stop.
bool ConfirmStop() {
    char text[256];
    snprintf(text, sizeof text, "Do you want to stop the installation of %s?", Title());
    return MessageBoxA(g.block->hwndMain, text, Title(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Dispatches every pending message of the thread, so that the windows
// paint and the system close command reaches the stub's window procedure.
// A close that arrives here (fCancel going from 0 to 1) is confirmed with
// the user, and taken back when the user goes on.  Safe inside an
// extraction callback: it starts no extraction and no CRC of the stub's.
// The quit message that a destroyed splash posts is consumed, so that it
// cannot end a later message box at once.
void PumpMessages() {
    BOOL before = g.block->fCancel;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        if (g.phase == PHASE_SPLASH && (msg.message == WM_KEYDOWN || msg.message == WM_LBUTTONDOWN))
            g.fUserWentOn = true;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (!before && g.block->fCancel && g.block->bError == 0 && !g.silent) {
        if (!ConfirmStop()) g.block->fCancel = 0;
        PumpMessages();
    }
}

// Shows a box unless silent; the background is its owner.
void Say(const char *text, UINT icon) {
    if (g.silent) return;
    PumpMessages();
    MessageBoxA(g.block->hwndMain, text, Title(), MB_OK | icon);
}

void SetStatus(const char *format, const char *name) {
    snprintf(g.szStatus, sizeof g.szStatus, format, name);
    g.nShownPercent = -1;
    InvalidatePanel();
    PumpMessages();
}

// Asks the background to close the splash, when there is one still.
void CloseSplash() {
    StubBlock *b = g.block;
    if (b->hwndSplash == nullptr || !IsWindow(b->hwndSplash)) return;
    SendMessageA(b->hwndMain, WM_CLOSE_REQUEST, (WPARAM)b->hwndSplash, CLOSE_REQUEST_KEY);
    PumpMessages();
}

// Lets the splash stand until its timer has fired (fSplashTimer goes to 0)
// and, for a script's "splash wait", until the user has clicked or pressed
// a key, pumping messages meanwhile, then closes it.  The user's wait has
// no limit: that splash asks for an answer, as a box would.  Returns false
// when the user stopped the installation during the wait.
bool WaitForSplash() {
    StubBlock *b = g.block;
    if (b->hwndSplash == nullptr || !IsWindow(b->hwndSplash)) return !b->fCancel;
    DWORD start = GetTickCount();
    for (;;) {
        bool timerDue = b->fSplashTimer && GetTickCount() - start < SPLASH_WAIT_LIMIT_MS;
        bool userDue = g.script.fSplashWaits && !g.fUserWentOn;
        if (b->fCancel || (!timerDue && !userDue)) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        PumpMessages();
    }
    CloseSplash();
    return !b->fCancel;
}

// The folder to install into, in g.szTarget: /D= first, then the script's
// target with its variables expanded, else the programs folder and the
// title.  Trailing separators are dropped (a drive's root keeps its own).
// False when the folder is not absolute, or /D= gave one too long.
bool ChooseTarget(const EngineTail &tail) {
    char raw[MAX_PATH * 2];
    if (tail.folderGiven) {
        if (tail.folderTooLong) return false;
        snprintf(raw, sizeof raw, "%s", tail.folder);
    } else if (g.script.szTarget[0]) {
        DWORD n = ExpandEnvironmentStringsA(g.script.szTarget, raw, sizeof raw);
        if (n == 0 || n > sizeof raw) return false;
    } else {
        char programs[MAX_PATH];
        DWORD n = GetEnvironmentVariableA("ProgramFiles", programs, sizeof programs);
        if (n == 0 || n >= sizeof programs) strcpy(programs, "C:\\Program Files");
        // The title becomes a folder name: characters a name cannot hold
        // become '_', and trailing dots and blanks go.
        char name[SCRIPT_TITLE_ROOM];
        snprintf(name, sizeof name, "%s", Title());
        for (char *c = name; *c; ++c)
            if ((unsigned char)*c < 0x20 || strchr("<>:\"|?*\\/", *c)) *c = '_';
        size_t len = strlen(name);
        while (len && (name[len - 1] == '.' || name[len - 1] == ' ')) name[--len] = '\0';
        if (!IsSafeRelativeName(name)) strcpy(name, "Application");
        snprintf(raw, sizeof raw, "%s\\%s", programs, name);
    }
    for (char *c = raw; *c; ++c)
        if (*c == '/') *c = '\\';
    size_t len = strlen(raw);
    while (len > 3 && raw[len - 1] == '\\') raw[--len] = '\0';
    if (len >= MAX_PATH || !IsAbsoluteFolder(raw)) return false;
    strcpy(g.szTarget, raw);
    return true;
}

// Makes `folder` and every missing folder above it, remembering those it
// made.  True when the folder exists afterwards.
bool MakeFolders(const char *folder) {
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s", folder);
    size_t len = strlen(path);
    // Walk the separators after the root ("X:\" or "\\server\share\").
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
        DWORD attributes = GetFileAttributesA(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!CreateDirectoryA(path, nullptr)) return false;
            g.madeFolders.push_back(path);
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
bool IsReparsePoint(const char *path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Finds the first component of `path` below the target folder (the
// folders on the way and the file itself) that exists as a reparse point;
// copies it into `link` (MAX_PATH bytes) and returns true when there is
// one.  The target folder itself is the user's choice and may be one.
bool FindLinkInTarget(const char *path, char *link) {
    size_t from = strlen(g.szTarget);
    char probe[MAX_PATH];
    snprintf(probe, sizeof probe, "%s", path);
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

void Journal(const char *what, const char *path) {
    g.journal += what;
    g.journal += '\t';
    g.journal += path;
    g.journal += "\r\n";
}

// Moves a file that already lies at `path` aside, under a new name in its
// own folder (the same volume, so the move is a rename), to be put back if
// the run does not finish.  True when nothing lies there or it was moved;
// false when it could not be moved, or a folder lies there.
bool KeepAside(const char *path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND ||
                                                      GetLastError() == ERROR_PATH_NOT_FOUND;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    char folder[MAX_PATH], aside[MAX_PATH];
    strcpy(folder, path);
    char *slash = strrchr(folder, '\\');
    if (slash == nullptr) return false;
    *slash = '\0';
    // Makes the new name as an empty file, so no other run can take it.
    if (GetTempFileNameA(folder, KEPT_ASIDE_PREFIX, 0, aside) == 0) return false;
    if (!MoveFileExA(path, aside, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(aside);
        return false;
    }
    g.keptAside.push_back({path, aside});
    Journal("kept aside", path);
    return true;
}

// Makes `path` as a new file for writing: a file that lies there is kept
// aside first, and the file is created only if none lies there then, so
// the run never writes into a file it did not make.
HFILE CreateNewFile(const char *path) {
    if (!KeepAside(path)) return HFILE_ERROR;
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return HFILE_ERROR;
    g.madeFiles.push_back(path);
    Journal("made", path);
    return (HFILE)(INT_PTR)h;
}

// Takes back what this run made: its files, newest first; then puts back
// the files it replaced; then removes its folders, newest first (a folder
// that still holds something else stays).  Each step goes into the
// journal.
void TakeBack() {
    for (size_t i = g.madeFiles.size(); i-- > 0;)
        Journal(DeleteFileA(g.madeFiles[i].c_str()) ? "removed" : "could not remove", g.madeFiles[i].c_str());
    for (size_t i = g.keptAside.size(); i-- > 0;) {
        const Engine::KeptFile &k = g.keptAside[i];
        bool back = MoveFileExA(k.aside.c_str(), k.path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        Journal(back ? "put back" : "could not put back (it is kept as the next name)", k.path.c_str());
        if (!back) Journal("kept as", k.aside.c_str());
    }
    for (size_t i = g.madeFolders.size(); i-- > 0;)
        Journal(RemoveDirectoryA(g.madeFolders[i].c_str()) ? "removed folder" : "left folder",
                g.madeFolders[i].c_str());
    g.madeFiles.clear();
    g.keptAside.clear();
    g.madeFolders.clear();
}

// The installation has succeeded: the replaced files kept aside go.
void ForgetKeptAside() {
    for (const Engine::KeptFile &k : g.keptAside) DeleteFileA(k.aside.c_str());
    g.keptAside.clear();
}

// Writes `text` as the whole of a new file at `path`: made new (a file
// already there is kept aside first), written in one call, and deleted
// again when that write comes up short, so the file is there in full or
// not at all.
bool WriteWholeFile(const char *path, const std::string &text) {
    HFILE file = CreateNewFile(path);
    if (file == HFILE_ERROR) return false;
    UINT written = _lwrite(file, text.data(), (UINT)text.size());
    bool ok = written == (UINT)text.size();
    if (_lclose(file) == HFILE_ERROR) ok = false;
    if (!ok) {
        DeleteFileA(path);
        g.madeFiles.pop_back();
    }
    return ok;
}

// The log's first lines: whose installation, into which folder.
std::string LogHead() {
    return std::string("# Installation log of ") + Title() + "\r\n# folder\t" + g.szTarget + "\r\n";
}

// The log of a run that did not finish, to FAILED_LOG_NAME in the
// temporary folder: the result, why, and the journal of what was done and
// undone.  Written to a new temporary file and then renamed over an older
// log, so it too is there in full or not at all.  Nothing when the
// temporary folder cannot be used.
void WriteFailedLog(int result, const char *why) {
    char folder[MAX_PATH], part[MAX_PATH], path[MAX_PATH];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) return;
    if (snprintf(path, sizeof path, "%s%s", folder, FAILED_LOG_NAME) >= (int)sizeof path) return;
    if (GetTempFileNameA(folder, "trl", 0, part) == 0) return;
    std::string text = LogHead();
    text += result == RESULT_CANCELLED ? "# result\tstopped by the user\r\n" : "# result\tfailed\r\n";
    if (why) {
        // The reason on one line.
        std::string reason = why;
        for (char &c : reason)
            if (c == '\r' || c == '\n') c = ' ';
        text += "# why\t" + reason + "\r\n";
    }
    text += "# what was done and undone, in order\r\n";
    text += g.journal;
    HFILE file = _lcreat(part, 0);
    bool ok = file != HFILE_ERROR && _lwrite(file, text.data(), (UINT)text.size()) == (UINT)text.size();
    if (file != HFILE_ERROR && _lclose(file) == HFILE_ERROR) ok = false;
    if (!ok || !MoveFileExA(part, path, MOVEFILE_REPLACE_EXISTING)) DeleteFileA(part);
}

// Ends an unfinished run: closes the splash if it still stands, takes back
// the run's files, marks the panel failed and tells the user `text` (when
// not null).  Returns `result`.
int GiveUp(int result, const char *text) {
    CloseSplash();
    TakeBack();
    WriteFailedLog(result, text);
    g.phase = g.phase == PHASE_SPLASH ? PHASE_SPLASH : PHASE_FAILED;
    snprintf(g.szStatus, sizeof g.szStatus, "%s", result == RESULT_CANCELLED ? "Installation stopped." : "Installation failed.");
    InvalidatePanel();
    PumpMessages();
    if (text) Say(text, MB_ICONERROR);
    return result;
}

// Joins the target folder and a relative name into `out` (MAX_PATH
// bytes).  False when the result would not fit.
bool JoinTarget(const char *name, char *out) {
    const char *sep = g.szTarget[strlen(g.szTarget) - 1] == '\\' ? "" : "\\";
    int n = snprintf(out, MAX_PATH, "%s%s%s", g.szTarget, sep, name);
    return n > 0 && n < MAX_PATH;
}

// --- Volumes ---------------------------------------------------------------

// The name of volume `number` (2 and on) into `out` (MAX_PATH bytes).
bool VolumeName(int number, char *out) {
    int n = snprintf(out, MAX_PATH, "%s.%0*d", g.szVolumeStem, VOLUME_NUMBER_DIGITS, number);
    return n > 0 && n < MAX_PATH;
}

// The part of a path after its last separator.
const char *BaseName(const char *path) {
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    return base;
}

// What the package says about its volumes, once the script is read: the
// items after the stub's own three fill volumes 2 and on.
void PlanVolumes() {
    StubBlock *b = g.block;
    const BYTE *extra = b->abHeaderExtra + EXTRA_VOLUME_SIZE_AT;
    g.lVolumeSize = (LONG)((DWORD)extra[0] | (DWORD)extra[1] << 8 | (DWORD)extra[2] << 16 | (DWORD)extra[3] << 24);
    g.nVolume = 1;
    g.nVolumes = 0;
    g.nVolumeMissing = g.nVolumeDamaged = 0;
    if (g.lVolumeSize <= 0 || b->pszArchivePath == nullptr) {
        g.lVolumeSize = 0;
        return;
    }
    g.nVolumes = (int)((g.lTotalPacked + g.lVolumeSize - 1) / g.lVolumeSize);
    g.lLastVolumeSize = (LONG)(g.lTotalPacked - (long long)(g.nVolumes - 1) * g.lVolumeSize);
    snprintf(g.szVolumeStem, sizeof g.szVolumeStem, "%s", b->pszArchivePath);
    char *dot = strrchr(g.szVolumeStem, '.');
    if (dot && dot > BaseName(g.szVolumeStem)) *dot = '\0';
}

LONG ExpectedVolumeLength(int number) {
    return number - VOLUME_FIRST_NUMBER + 1 == g.nVolumes ? g.lLastVolumeSize : g.lVolumeSize;
}

// Opens volume `number` (the next one), asking the user to insert it while
// it is missing (Retry and Cancel; silently it is not asked for).  It must
// have its full length.  On success it becomes hArchive, the previous
// volume's handle is closed (not the stub's own file), and lDiskBase is
// where it begins in the archive.  False, with nVolumeMissing or
// nVolumeDamaged set and fCancel raised, when it cannot be had.
bool OpenVolume(int number) {
    StubBlock *b = g.block;
    char name[MAX_PATH], text[MAX_PATH * 2 + 160];
    if (number - VOLUME_FIRST_NUMBER >= g.nVolumes || !VolumeName(number, name)) {
        g.nVolumeMissing = number;
        b->fCancel = 1;
        return false;
    }
    for (;;) {
        HFILE file = _lopen(name, OF_READ | OF_SHARE_DENY_WRITE);
        if (file != HFILE_ERROR) {
            LONG length = _llseek(file, 0, FILE_END);
            _llseek(file, 0, FILE_BEGIN);
            if (length != ExpectedVolumeLength(number)) {
                _lclose(file);
                g.nVolumeDamaged = number;
                b->fCancel = 1;
                return false;
            }
            if (g.nVolume >= VOLUME_FIRST_NUMBER) _lclose(b->hArchive);
            b->hArchive = file;
            b->lDiskBase = g.lVolumesStart + (LONG)(number - VOLUME_FIRST_NUMBER) * g.lVolumeSize;
            g.nVolume = number;
            return true;
        }
        if (g.silent) break;
        snprintf(text, sizeof text,
                 "Insert the volume holding %s, or put that file beside %s in\n%.*s\n\n"
                 "Retry reads it; Cancel stops the installation.",
                 BaseName(name), BaseName(b->pszArchivePath), (int)(BaseName(name) - name), name);
        PumpMessages();
        if (MessageBoxA(b->hwndMain, text, Title(), MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY) break;
    }
    g.nVolumeMissing = number;
    b->fCancel = 1;
    return false;
}

// Moves to the volume that holds the byte `overshoot` bytes past the end of
// the current one (0: its first byte), with lArchivePos set so that
// lArchivePos - lDiskBase is that byte's place in hArchive.
bool NextVolumeAt(LONG overshoot) {
    StubBlock *b = g.block;
    int number = g.nVolume < VOLUME_FIRST_NUMBER ? VOLUME_FIRST_NUMBER : g.nVolume + 1;
    if (!OpenVolume(number)) return false;
    // Framing skipped by a seek can reach past a small volume altogether.
    while (overshoot >= ExpectedVolumeLength(g.nVolume) && g.nVolume - VOLUME_FIRST_NUMBER + 1 < g.nVolumes) {
        overshoot -= ExpectedVolumeLength(g.nVolume);
        if (!OpenVolume(g.nVolume + 1)) return false;
    }
    b->lArchivePos = b->lDiskBase + overshoot;
    _llseek(b->hArchive, overshoot, FILE_BEGIN);
    return true;
}

// Ends a run whose next volume could not be had: missing (not inserted,
// or the user cancelled the request) or of the wrong length.  Result 1.
int VolumeFailure() {
    char name[MAX_PATH] = "", text[MAX_PATH + 160];
    VolumeName(g.nVolumeMissing ? g.nVolumeMissing : g.nVolumeDamaged, name);
    if (g.nVolumeMissing)
        snprintf(text, sizeof text, "The volume %s is missing.\nNo files were installed.", BaseName(name));
    else
        snprintf(text, sizeof text, "The volume %s is damaged: it does not have its full length.\nNo files were installed.",
                 BaseName(name));
    return GiveUp(RESULT_ITEM_FAILED, text);
}

// Extracts the script's files, one engine item each, in item order, and
// checks each against its script line (length and CRC-32) as well as its
// stored CRC.  Returns a result code; the installation log is written by
// the caller.
int InstallFiles() {
    StubBlock *b = g.block;
    char path[MAX_PATH], text[MAX_PATH + 160];
    for (const ScriptFile &item : g.script.files) {
        const char *name = item.szName;
        // The stub's own items end the package file; the engine's begin
        // in the first volume after it.
        if (g.lVolumeSize && g.nVolume == 1 && item.lPacked > 0 && !NextVolumeAt(0)) return VolumeFailure();
        if (!JoinTarget(name, path)) {
            snprintf(text, sizeof text, "The name %s is too long for the folder %s.", name, g.szTarget);
            return GiveUp(RESULT_SCRIPT_REFUSED, text);
        }
        char link[MAX_PATH];
        if (FindLinkInTarget(path, link)) {
            snprintf(text, sizeof text, "%s\nis a link to another place; nothing is installed through it.", link);
            return GiveUp(RESULT_LINK_IN_TARGET, text);
        }
        // The file's own folder, when the name has one.
        char folder[MAX_PATH];
        strcpy(folder, path);
        char *slash = strrchr(folder, '\\');
        if (slash) *slash = '\0';
        SetStatus("Copying %s", name);
        HFILE file = slash && MakeFolders(folder) ? CreateNewFile(path) : HFILE_ERROR;
        if (file == HFILE_ERROR) {
            snprintf(text, sizeof text, "Could not create the file\n%s", path);
            return GiveUp(RESULT_ITEM_FAILED, text);
        }

        g.lItemStart = b->lArchivePos;
        g.lItemSize = item.lPacked;
        g.lItemBytes = 0;
        g.lItemCrc = 0xFFFFFFFFu;
        g.fItemWriteFailed = false;
        DWORD stored = 0;
        b->pfnExtractItem(b->hArchive, file, g.lItemSize, &stored);
        _lclose(file);
        DWORD crc = ~g.lItemCrc;

        if (g.nVolumeMissing || g.nVolumeDamaged) return VolumeFailure();
        if (b->fCancel && b->bError == 0 && !g.fItemWriteFailed) return GiveUp(RESULT_CANCELLED, nullptr);
        if (b->bError == 1 || g.fItemWriteFailed) {
            snprintf(text, sizeof text, "Could not write the file\n%s\nThe disk may be full.", path);
            return GiveUp(RESULT_ITEM_FAILED, text);
        }
        if (b->bError != 0 || b->fCancel || g.fInputDry || crc != stored || crc != item.lCrc ||
            (long)g.lItemBytes != item.lUnpacked) {
            snprintf(text, sizeof text,
                     "The package is damaged: %s did not pass its check.\nNo files were installed.", name);
            return GiveUp(RESULT_ITEM_FAILED, text);
        }
        g.lDonePacked += g.lItemSize;
        Journal("installed", name);
        InvalidatePanel();
        PumpMessages();
    }
    return RESULT_INSTALLED;
}

// Writes the installation log: the folder, then one line per file with
// its name, length and CRC-32 (each checked at extraction), tab-separated;
// whole or not at all (WriteWholeFile).  False when it could not be
// written, or a link lies on its way.
bool WriteLog() {
    char path[MAX_PATH], link[MAX_PATH];
    if (!JoinTarget(g.script.szLog, path) || FindLinkInTarget(path, link)) return false;
    char folder[MAX_PATH];
    strcpy(folder, path);
    char *slash = strrchr(folder, '\\');
    if (slash) *slash = '\0';
    if (!slash || !MakeFolders(folder)) return false;
    std::string text = LogHead() + "# name\tbytes\tcrc-32\r\n";
    char numbers[32];
    for (const ScriptFile &item : g.script.files) {
        snprintf(numbers, sizeof numbers, "\t%lu\t%08lX\r\n", (unsigned long)item.lUnpacked, item.lCrc);
        text += item.szName;
        text += numbers;
    }
    return WriteWholeFile(path, text);
}

// The final box's text: the script's message with %TARGET% replaced.
void FinalMessage(char *out, size_t room) {
    size_t used = 0;
    for (const char *p = g.script.szMessage; *p && used + 1 < room;) {
        if (strncmp(p, "%TARGET%", 8) == 0) {
            for (const char *t = g.szTarget; *t && used + 1 < room;) out[used++] = *t++;
            p += 8;
        } else {
            out[used++] = *p++;
        }
    }
    out[used] = '\0';
}

// Draws one line of text in `font` and `colour` from (x, y), cut to end
// before `right` with an ellipsis (in the middle of a path when
// `isPath`).
void DrawLine(HDC dc, HFONT font, COLORREF colour, int x, int y, int right, const char *text, bool isPath) {
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    RECT r = {x, y, right, y + 40};
    char copy[MAX_PATH + 64];
    snprintf(copy, sizeof copy, "%s", text);  // the ellipsis flags may rewrite it
    DrawTextA(dc, copy, -1, &r,
              DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP | (isPath ? DT_PATH_ELLIPSIS : DT_END_ELLIPSIS));
    SelectObject(dc, old);
}

HFONT MakeFont(int height, int weight) {
    return CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma");
}

}  // namespace

// The installation.  `block` is the stub's StubBlock; `tail` the command
// tail (see the top of this file).  `restart` and `followUp` are left as
// they come: no restart, no follow-up command.  Returns a result code of
// the table at the top of this file.
TRNX_EXPORT int WINAPI VelkMain(StubBlock *block, LPSTR tail, int *restart, LPSTR followUp, LPSTR scratch) {
    (void)restart, (void)followUp, (void)scratch;
    g.madeFiles.clear();
    g.madeFolders.clear();
    g.keptAside.clear();
    g.journal.clear();
    g.lTotalPacked = g.lDonePacked = 0;
    g.lItemStart = g.lItemSize = 0;
    g.lItemBytes = 0;
    g.fItemWriteFailed = g.fInputDry = g.fUserWentOn = false;
    g.szTarget[0] = g.szStatus[0] = '\0';
    g.script.szTitle[0] = '\0';
    g.block = block;
    g.phase = PHASE_SPLASH;
    g.silent = block->fSilent != 0;
    g.nShownPercent = -1;
    BuildCrcTable();

    // The package's own title (the second header string, within the
    // strings block) until the script names one.
    if (block->pszStrings && block->cbStrings) {
        const char *s = block->pszStrings, *end = s + block->cbStrings;
        int index = 0;
        const char *start = s;
        for (; s < end; ++s) {
            if (*s != '\0') continue;
            if (index == 1) {
                size_t n = (size_t)(s - start);
                if (n >= sizeof g.script.szTitle) n = sizeof g.script.szTitle - 1;
                memcpy(g.script.szTitle, start, n);
                g.script.szTitle[n] = '\0';
                break;
            }
            ++index;
            start = s + 1;
        }
    }
    char packageTitle[SCRIPT_TITLE_ROOM];
    strcpy(packageTitle, g.script.szTitle);

    EngineTail fromTail;
    ReadEngineTail(tail, &fromTail);
    if (fromTail.silent) g.silent = true;

    char why[SCRIPT_WHY_ROOM], text[SCRIPT_WHY_ROOM + MAX_PATH + 160];
    LONG scriptLength = block->pScript ? block->alSizes[SIZE_SCRIPT_DECODED] : 0;
    int fault = ParseInstallScript((const char *)block->pScript, scriptLength, &g.script, why);
    if (!g.script.szTitle[0]) strcpy(g.script.szTitle, packageTitle);
    // The items lie back to back from where the stub's own three left the
    // archive; a script whose items reach past the archive's end does not
    // belong to this package.
    // In a package of volumes they lie in the volumes, whose lengths are
    // checked as each is opened.
    if (fault == 0) {
        for (const ScriptFile &item : g.script.files) g.lTotalPacked += item.lPacked;
        LONG here = _llseek(block->hArchive, 0, FILE_CURRENT);
        LONG end = _llseek(block->hArchive, 0, FILE_END);
        _llseek(block->hArchive, here, FILE_BEGIN);
        PlanVolumes();
        g.lVolumesStart = block->lArchivePos;
        if (g.lVolumeSize == 0 && (here < 0 || end < here || g.lTotalPacked > (long long)(end - here))) {
            snprintf(why, sizeof why, "its %u files need %lld bytes, the package holds %ld more",
                     (unsigned)g.script.files.size(), g.lTotalPacked, here < 0 || end < here ? 0L : (long)(end - here));
            fault = -1;
        }
    }
    if (fault != 0) {
        if (fault > 0)
            snprintf(text, sizeof text, "This package's installation script cannot be used.\nLine %d: %s.", fault, why);
        else
            snprintf(text, sizeof text, "This package's installation script cannot be used: %s.", why);
        return GiveUp(RESULT_SCRIPT_REFUSED, text);
    }
    if (!ChooseTarget(fromTail)) {
        snprintf(text, sizeof text, "The installation folder must be a full path such as C:\\Programs\\%s.",
                 Title());
        return GiveUp(RESULT_SCRIPT_REFUSED, text);
    }

    if (!g.silent) {
        char caption[SCRIPT_TITLE_ROOM + 16];
        snprintf(caption, sizeof caption, "%s Setup", Title());
        SetWindowTextA(block->hwndMain, caption);
        ShowWindow(block->hwndMain, SW_SHOWMAXIMIZED);
        // Showing the background raises it; the splash belongs in front.
        if (block->hwndSplash && IsWindow(block->hwndSplash))
            SetWindowPos(block->hwndSplash, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        UpdateWindow(block->hwndMain);
    }
    if (!WaitForSplash()) return GiveUp(RESULT_CANCELLED, nullptr);
    g.phase = PHASE_INSTALLING;
    SetStatus("Preparing %s", g.szTarget);

    if (!MakeFolders(g.szTarget)) {
        snprintf(text, sizeof text, "Could not create the folder\n%s", g.szTarget);
        return GiveUp(RESULT_ITEM_FAILED, text);
    }
    int result = InstallFiles();
    if (result != RESULT_INSTALLED) return result;
    if (!WriteLog()) {
        snprintf(text, sizeof text, "Could not write the installation log in\n%s", g.szTarget);
        return GiveUp(RESULT_ITEM_FAILED, text);
    }
    ForgetKeptAside();

    g.phase = PHASE_DONE;
    snprintf(g.szStatus, sizeof g.szStatus, "Installation complete.");
    InvalidatePanel();
    PumpMessages();
    if (g.script.szMessage[0]) {
        FinalMessage(text, sizeof text);
        Say(text, MB_ICONINFORMATION);
    }
    return RESULT_INSTALLED;
}

// Called with 1 before every DEFLATE block, and with 0 on a background
// timer: keeps the windows alive during an extraction and moves the
// progress bar when its percentage changes.  Starts no extraction and no
// CRC of the stub's.
TRNX_EXPORT void WINAPI UpdateScreen(int reason) {
    (void)reason;
    if (g.block == nullptr) return;
    int percent = ProgressPercent();
    if (percent != g.nShownPercent) InvalidatePanel();
    PumpMessages();
}

// Draws the progress panel over the background's gradient, once the splash
// is gone: the title, the current step, a bar and its percentage.  `dc` is
// the stub's paint context, valid only during this call.
TRNX_EXPORT void WINAPI DisplayGraphics(HWND window, HDC dc) {
    if (g.block == nullptr || g.silent || g.phase == PHASE_SPLASH || window != g.block->hwndMain) return;
    RECT panel = PanelRect();
    int percent = ProgressPercent();
    g.nShownPercent = percent;

    HBRUSH fill = CreateSolidBrush(RGB(12, 18, 54));
    FillRect(dc, &panel, fill);
    DeleteObject(fill);
    HBRUSH white = (HBRUSH)GetStockObject(WHITE_BRUSH);
    FrameRect(dc, &panel, white);

    SetBkMode(dc, TRANSPARENT);
    HFONT big = MakeFont(20, FW_BOLD), small = MakeFont(14, FW_NORMAL);
    char line[SCRIPT_TITLE_ROOM + 32];
    snprintf(line, sizeof line, "%s", Title());
    DrawLine(dc, big, RGB(255, 255, 255), panel.left + 20, panel.top + 16, panel.right - 20, line, false);
    DrawLine(dc, small, RGB(220, 226, 255), panel.left + 20, panel.top + 52, panel.right - 20, g.szStatus, true);

    RECT bar = {panel.left + 20, panel.top + 80, panel.right - 70, panel.top + 80 + BAR_HEIGHT};
    FrameRect(dc, &bar, white);
    RECT inner = {bar.left + 2, bar.top + 2, bar.right - 2, bar.bottom - 2};
    HBRUSH empty = CreateSolidBrush(RGB(30, 36, 80));
    FillRect(dc, &inner, empty);
    DeleteObject(empty);
    RECT done = inner;
    done.right = inner.left + (LONG)((inner.right - inner.left) * (percent < 0 ? 0 : percent > 100 ? 100 : percent) / 100);
    COLORREF doneColour = g.phase == PHASE_FAILED ? RGB(220, 60, 40) : RGB(255, 204, 0);
    HBRUSH filled = CreateSolidBrush(doneColour);
    if (done.right > done.left) FillRect(dc, &done, filled);
    DeleteObject(filled);
    snprintf(line, sizeof line, "%d%%", percent);
    DrawLine(dc, small, RGB(255, 255, 255), bar.right + 12, bar.top + 1, panel.right - 4, line, false);
    DeleteObject(big);
    DeleteObject(small);
}

// Called when a read of the current item comes back empty or short.
// (0, 0) is the decoder looking past an item's last compressed byte, which
// is no fault.  In a package of volumes a read at (or past) the end of a
// volume goes on in the next one: it is opened, or asked for, and 0 is
// answered with lArchivePos - lDiskBase at the next byte.  Anywhere else
// the package was cut short: the read fails and the item is reported as
// damaged.
TRNX_EXPORT int WINAPI DiskPrompt(LONG bytesRemaining, LONG bytesWanted) {
    StubBlock *b = g.block;
    bool endOfItem = bytesRemaining == 0 && bytesWanted == 0;
    if (b != nullptr && g.lVolumeSize != 0 && g.nVolume >= VOLUME_FIRST_NUMBER) {
        LONG here = _llseek(b->hInput, 0, FILE_CURRENT);
        LONG length = ExpectedVolumeLength(g.nVolume);
        bool last = g.nVolume - VOLUME_FIRST_NUMBER + 1 >= g.nVolumes;
        if (here >= length && !(endOfItem && last)) {
            if (NextVolumeAt(here - length)) return 0;
            return 1;
        }
    }
    if (!endOfItem) g.fInputDry = true;
    return 1;
}

// Writes a window's worth of an item and folds it into the engine's own
// CRC-32 of the item.  Returns `count` on success, 0 when the write failed.
TRNX_EXPORT int WINAPI FileWrite(HFILE file, LPCVOID bytes, UINT count) {
    UINT written = _lwrite(file, (LPCSTR)bytes, count);
    if (written != count) {
        g.fItemWriteFailed = true;
        return 0;
    }
    g.lItemCrc = CrcFold(g.lItemCrc, (const BYTE *)bytes, count);
    g.lItemBytes += count;
    return (int)count;
}

// The stub forwards WM_ENGINE_FTP_FIRST and WM_ENGINE_FTP_SECOND here; this engine has no use
// for them.
TRNX_EXPORT void WINAPI HandleFtp(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)message, (void)wParam, (void)lParam;
}
