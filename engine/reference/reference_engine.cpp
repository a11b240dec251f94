// The reference installation engine: the third item of a package, loaded by
// the stub, which calls VelkMain with the StubBlock.  It reads the script
// (install_script.h), shows the background, lets the splash stand for its
// timer, closes it, extracts the package's own items through the stub's
// decoder into the target folder with a progress panel drawn on the
// background, writes an installation log there, and says so in a box.
//
// Command tail (after the stub's own switch):
//   /S             silent: no window shown, no box (the stub also reads it
//                  as its first two characters and sets fSilent)
//   /D=<folder>    the installation folder; runs to the end of the tail, or
//                  to its closing quote when it begins with one
//
// Results (the stub makes them the exit code):
//   0  installed
//   1  an item failed: damaged data, a failed CRC-32, a file that could not
//      be made or written, a package cut short
//   2  the user stopped the installation (closed the background window and
//      confirmed)
//   3  the script was refused: malformed, an unsafe file name, items
//      reaching past the end of the package, or no usable target folder
// Whatever the result, a run that did not finish removes the files and
// folders it made, so nothing half-installed is left behind.
#include "engine/engine_api.h"
#include "engine/reference/install_script.h"
#include "stub/stub_block.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#define RESULT_INSTALLED 0
#define RESULT_ITEM_FAILED 1
#define RESULT_CANCELLED 2
#define RESULT_SCRIPT_REFUSED 3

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
    // What this run made, to take back when it does not finish.
    std::vector<std::string> madeFiles, madeFolders;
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

// Lets the splash stand until its timer has fired (fSplashTimer goes to 0),
// pumping messages meanwhile, then closes it.  Returns false when the user
// stopped the installation during the wait.
bool WaitForSplash() {
    StubBlock *b = g.block;
    if (b->hwndSplash == nullptr || !IsWindow(b->hwndSplash)) return !b->fCancel;
    DWORD start = GetTickCount();
    while (b->fSplashTimer && !b->fCancel && GetTickCount() - start < SPLASH_WAIT_LIMIT_MS) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        PumpMessages();
    }
    CloseSplash();
    return !b->fCancel;
}

// Reads /S and /D=<folder> from the command tail into g.silent and
// `folder` (MAX_PATH bytes; left alone when there is no /D=).
void ReadCommandTail(const char *tail, char *folder) {
    if (tail == nullptr) return;
    const char *p = tail;
    while (*p) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') break;
        if ((p[0] == '/' || p[0] == '-') && (p[1] == 'D' || p[1] == 'd') && p[2] == '=') {
            const char *v = p + 3, *e;
            if (*v == '"') {
                ++v;
                e = strchr(v, '"');
                if (e == nullptr) e = v + strlen(v);
                p = *e ? e + 1 : e;
            } else {
                e = v + strlen(v);
                while (e > v && (e[-1] == ' ' || e[-1] == '\t')) --e;
                p = v + strlen(v);
            }
            size_t n = (size_t)(e - v);
            if (n < MAX_PATH) {
                memcpy(folder, v, n);
                folder[n] = '\0';
            } else {
                folder[0] = '\1';  // too long: no folder at all will do
                folder[1] = '\0';
            }
            continue;
        }
        const char *e = p;
        while (*e && *e != ' ' && *e != '\t') ++e;
        if (e - p == 2 && p[0] == '/' && (p[1] == 'S' || p[1] == 's')) g.silent = true;
        p = e;
    }
}

// The folder to install into, in g.szTarget: /D= first, then the script's
// target with its variables expanded, else the programs folder and the
// title.  Trailing separators are dropped (a drive's root keeps its own).
// False when the folder is not absolute.
bool ChooseTarget(const char *fromTail) {
    char raw[MAX_PATH * 2];
    if (fromTail[0]) {
        snprintf(raw, sizeof raw, "%s", fromTail);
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

// Takes back what this run made: its files, then its folders, newest first
// (a folder that still holds something else stays).
void TakeBack() {
    for (size_t i = g.madeFiles.size(); i-- > 0;) DeleteFileA(g.madeFiles[i].c_str());
    for (size_t i = g.madeFolders.size(); i-- > 0;) RemoveDirectoryA(g.madeFolders[i].c_str());
    g.madeFiles.clear();
    g.madeFolders.clear();
}

// Ends an unfinished run: closes the splash if it still stands, takes back
// the run's files, marks the panel failed and tells the user `text` (when
// not null).  Returns `result`.
int GiveUp(int result, const char *text) {
    CloseSplash();
    TakeBack();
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

// Extracts the script's files, one engine item each, in item order, and
// checks each against its script line (length and CRC-32) as well as its
// stored CRC.  Returns a result code; the installation log is written by
// the caller.
int InstallFiles() {
    StubBlock *b = g.block;
    char path[MAX_PATH], text[MAX_PATH + 160];
    for (const ScriptFile &item : g.script.files) {
        const char *name = item.szName;
        if (!JoinTarget(name, path)) {
            snprintf(text, sizeof text, "The name %s is too long for the folder %s.", name, g.szTarget);
            return GiveUp(RESULT_SCRIPT_REFUSED, text);
        }
        // The file's own folder, when the name has one.
        char folder[MAX_PATH];
        strcpy(folder, path);
        char *slash = strrchr(folder, '\\');
        if (slash) *slash = '\0';
        SetStatus("Copying %s", name);
        HFILE file = slash && MakeFolders(folder) ? _lcreat(path, 0) : HFILE_ERROR;
        if (file == HFILE_ERROR) {
            snprintf(text, sizeof text, "Could not create the file\n%s", path);
            return GiveUp(RESULT_ITEM_FAILED, text);
        }
        g.madeFiles.push_back(path);

        g.lItemStart = b->lArchivePos;
        g.lItemSize = item.lPacked;
        g.lItemBytes = 0;
        g.lItemCrc = 0xFFFFFFFFu;
        g.fItemWriteFailed = false;
        DWORD stored = 0;
        b->pfnExtractItem(b->hArchive, file, g.lItemSize, &stored);
        _lclose(file);
        DWORD crc = ~g.lItemCrc;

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
        InvalidatePanel();
        PumpMessages();
    }
    return RESULT_INSTALLED;
}

// Writes the installation log: the folder, then one line per file with
// its name, length and CRC-32 (each checked at extraction), tab-separated.
// False when it could not be written.
bool WriteLog() {
    char path[MAX_PATH];
    if (!JoinTarget(g.script.szLog, path)) return false;
    char folder[MAX_PATH];
    strcpy(folder, path);
    char *slash = strrchr(folder, '\\');
    if (slash) *slash = '\0';
    if (!slash || !MakeFolders(folder)) return false;
    HFILE file = _lcreat(path, 0);
    if (file == HFILE_ERROR) return false;
    g.madeFiles.push_back(path);
    char line[MAX_PATH + 64];
    bool ok = true;
    int n = snprintf(line, sizeof line, "# Installation log of %s\r\n# folder\t%s\r\n# name\tbytes\tcrc-32\r\n",
                     Title(), g.szTarget);
    ok = ok && _lwrite(file, line, (UINT)n) == (UINT)n;
    for (const ScriptFile &item : g.script.files) {
        n = snprintf(line, sizeof line, "%s\t%lu\t%08lX\r\n", item.szName, (unsigned long)item.lUnpacked,
                     item.lCrc);
        ok = ok && _lwrite(file, line, (UINT)n) == (UINT)n;
    }
    _lclose(file);
    return ok;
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
    g.lTotalPacked = g.lDonePacked = 0;
    g.lItemStart = g.lItemSize = 0;
    g.lItemBytes = 0;
    g.fItemWriteFailed = g.fInputDry = false;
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

    char fromTail[MAX_PATH] = "";
    ReadCommandTail(tail, fromTail);

    char why[SCRIPT_WHY_ROOM], text[SCRIPT_WHY_ROOM + MAX_PATH + 160];
    LONG scriptLength = block->pScript ? block->alSizes[SIZE_SCRIPT_DECODED] : 0;
    int fault = ParseInstallScript((const char *)block->pScript, scriptLength, &g.script, why);
    if (!g.script.szTitle[0]) strcpy(g.script.szTitle, packageTitle);
    // The items lie back to back from where the stub's own three left the
    // archive; a script whose items reach past the archive's end does not
    // belong to this package.
    if (fault == 0) {
        for (const ScriptFile &item : g.script.files) g.lTotalPacked += item.lPacked;
        LONG here = _llseek(block->hArchive, 0, FILE_CURRENT);
        LONG end = _llseek(block->hArchive, 0, FILE_END);
        _llseek(block->hArchive, here, FILE_BEGIN);
        if (here < 0 || end < here || g.lTotalPacked > (long long)(end - here)) {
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

// The package is one file: when its input runs dry it was cut short, so
// the read fails and the item is reported as damaged.
TRNX_EXPORT int WINAPI DiskPrompt(LONG bytesRemaining, LONG bytesWanted) {
    (void)bytesRemaining, (void)bytesWanted;
    g.fInputDry = true;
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
