// The install loop and the end of an unfinished run (install_items.h).
#include "engine/reference/install_items.h"

#include "engine/reference/engine_results.h"
#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/install_log.h"
#include "engine/reference/item_crc.h"
#include "engine/reference/page_panel.h"
#include "engine/reference/progress_panel.h"
#include "engine/reference/registry_values.h"
#include "engine/reference/target_files.h"
#include "engine/reference/user_dialogue.h"
#include "engine/reference/volumes.h"

#include <string.h>

namespace reference_engine {

// The CRC-32's starting register, inverted again at the end.
static const DWORD kCrcStart = 0xFFFFFFFFu;

// Puts the full path of the script's `name` into `path` (kPathRoom bytes).
// Returns 0 when it fits and no link lies on the way to it inside the
// target; else the run's end (GiveUp) with the reason: a name too long for
// the folder refuses the script, a link refuses the installation.
static int PathInTarget(const char *name, char *path) {
    char text[2 * kPathRoom + 160];
    if (!JoinTarget(name, path)) {
        FormatText(text, sizeof text, "The name %s is too long for the folder %s.", name, gEngine.szTarget);
        return GiveUp(RESULT_SCRIPT_REFUSED, text);
    }
    char link[kPathRoom];
    if (FindLinkInTarget(path, link)) {
        FormatText(text, sizeof text, "%s\nis a link to another place; nothing is installed through it.", link);
        return GiveUp(RESULT_LINK_IN_TARGET, text);
    }
    return 0;
}

// The test's pause after each file (TRNX_TEST_ITEM_PAUSE_MS, in
// milliseconds, at most a minute), so that a test can press the progress
// panel's Cancel while the copy runs; unset, there is none.  Messages are
// pumped meanwhile.
static void PauseForTests() {
    static const DWORD kLongestPauseMs = 60000;
    wchar_t value[16];
    DWORD n = GetEnvironmentVariableW(L"TRNX_TEST_ITEM_PAUSE_MS", value, 16);
    if (n == 0 || n >= 16) return;
    DWORD pause = 0;
    for (const wchar_t *c = value; *c >= L'0' && *c <= L'9' && pause <= kLongestPauseMs; ++c) pause = pause * 10 + (DWORD)(*c - L'0');
    if (pause > kLongestPauseMs) pause = kLongestPauseMs;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < pause && !gEngine.block->fCancel) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        PumpMessages();
    }
}

// For each file: the volume that holds it (the engine's items begin in the
// first volume after the package file), its path and no link on the way,
// its folder and a new file, then the extraction and its checks: a volume
// lost, the user's stop, a failed write, then damage of any kind.
int InstallFiles() {
    StubBlock *b = gEngine.block;
    char path[kPathRoom], text[2 * kPathRoom + 160];
    for (const ScriptFile &item : gEngine.script.files) {
        const char *name = item.szName;
        if (gEngine.lVolumeSize && gEngine.nVolume == 1 && item.lPacked > 0 && !NextVolumeAt(0))
            return VolumeFailure();
        if (int refused = PathInTarget(name, path)) return refused;
        // The file's own folder, when the name has one.
        char folder[kPathRoom];
        strcpy(folder, path);
        char *slash = strrchr(folder, '\\');
        if (slash) *slash = '\0';
        SetStatus("Copying %s", name);
        HFILE file = slash && MakeFolders(folder) ? CreateNewFile(path) : HFILE_ERROR;
        if (file == HFILE_ERROR) {
            FormatText(text, sizeof text, "Could not create the file\n%s", path);
            return GiveUp(RESULT_ITEM_FAILED, text);
        }

        gEngine.lItemStart = b->lArchivePos;
        gEngine.lItemSize = item.lPacked;
        gEngine.lItemBytes = 0;
        gEngine.lItemCrc = kCrcStart;
        gEngine.fItemWriteFailed = false;
        DWORD stored = 0;
        b->pfnExtractItem(b->hArchive, file, gEngine.lItemSize, &stored);
        _lclose(file);
        DWORD crc = ~gEngine.lItemCrc;

        if (gEngine.nVolumeMissing || gEngine.nVolumeDamaged) return VolumeFailure();
        if (b->fCancel && b->bError == 0 && !gEngine.fItemWriteFailed) return GiveUp(RESULT_CANCELLED, nullptr);
        if (b->bError == 1 || gEngine.fItemWriteFailed) {
            FormatText(text, sizeof text, "Could not write the file\n%s\nThe disk may be full.", path);
            return GiveUp(RESULT_ITEM_FAILED, text);
        }
        if (b->bError != 0 || b->fCancel || gEngine.fInputDry || crc != stored || crc != item.lCrc ||
            (long)gEngine.lItemBytes != item.lUnpacked) {
            FormatText(text, sizeof text,
                     "The package is damaged: %s did not pass its check.\nNo files were installed.", name);
            return GiveUp(RESULT_ITEM_FAILED, text);
        }
        gEngine.lDonePacked += gEngine.lItemSize;
        Journal("installed", name);
        InvalidatePanel();
        PumpMessages();
        PauseForTests();
        if (b->fCancel && b->bError == 0) return GiveUp(RESULT_CANCELLED, nullptr);
    }
    return RESULT_INSTALLED;
}

// A folder needs no item; its checks are those of a file's path: the
// name fits, and no link lies on its way.
int InstallFolders() {
    char path[kPathRoom], text[2 * kPathRoom + 160];
    for (const ScriptFolder &folder : gEngine.script.folders) {
        const char *name = folder.szName;
        if (int refused = PathInTarget(name, path)) return refused;
        SetStatus("Making %s", name);
        const size_t madeBefore = gEngine.madeFolders.size();
        if (!MakeFolders(path)) {
            FormatText(text, sizeof text, "Could not create the folder\n%s", path);
            return GiveUp(RESULT_ITEM_FAILED, text);
        }
        for (size_t i = madeBefore; i < gEngine.madeFolders.size(); ++i)
            Journal("made folder", gEngine.madeFolders[i].c_str());
        PumpMessages();
    }
    return RESULT_INSTALLED;
}

// A short write is not retried: the item is failed and the run ends once
// the decoder returns.
int WriteItemBytes(HFILE file, LPCVOID bytes, UINT count) {
    UINT written = _lwrite(file, (LPCSTR)bytes, count);
    if (written != count) {
        gEngine.fItemWriteFailed = true;
        return 0;
    }
    gEngine.lItemCrc = CrcFold(gEngine.lItemCrc, (const BYTE *)bytes, count);
    gEngine.lItemBytes += count;
    return (int)count;
}

// The panel keeps the splash's phase when the run ends before the
// background showed, so nothing is drawn on it.
int GiveUp(int result, const char *text) {
    CloseSplash();
    if (OpenPanelWindow()) ClosePanel();
    TakeBackRegistryValues();
    TakeBack();
    WriteFailedLog(result, text);
    // Nothing was drawn of the progress panel before the copy began.
    if (gEngine.phase != PHASE_SPLASH && gEngine.phase != PHASE_PAGES) gEngine.phase = PHASE_FAILED;
    FormatText(gEngine.szStatus, sizeof gEngine.szStatus, "%s",
             result == RESULT_CANCELLED ? "Installation stopped." : "Installation failed.");
    InvalidatePanel();
    PumpMessages();
    if (text) Say(text, MB_ICONERROR);
    return result;
}

}  // namespace reference_engine
