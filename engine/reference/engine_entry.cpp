// The reference installation engine's entry points: the third item of a
// package, loaded by the stub, which calls VelkMain with the StubBlock.  It
// reads the script (install_script.h), shows the background, lets the
// splash stand for its timer (and for a click or a key when the script says
// "splash wait"), closes it, extracts the package's own items through the
// stub's decoder into the target folder with a progress panel drawn on the
// background, writes an installation log there, and says so in a box.
// A product (a script with `product`) also gets an uninstaller and a
// registration, and upgrades the version registered before
// (product_install.h); the uninstaller is this engine with an `uninstall`
// script (uninstaller.h).
//
// Command tail (after the stub's own switch): /S, /D=<folder>,
// /ALLOWDOWNGRADE and the uninstaller's /UNINSTALL-COPY=, read by
// ReadEngineTail (install_script.h) from the process's wide command line
// (wide_text.h, EngineCommandTail), so that a folder of any name can be
// given; the tail the stub hands over is in the system's code page.
// Results: engine_results.h; the stub makes them the exit code.
//
// Whatever the result, a run that did not finish removes the files and
// folders it made and puts back every file it replaced (target_files.h),
// and writes its log to the temporary folder (install_log.h).
//
// The parts, one job a file: the record (engine_state.h), the CRC-32
// (item_crc.h), the messages, boxes and splash (user_dialogue.h), the
// progress panel (progress_panel.h), the target folder and its file
// transaction (target_files.h), the logs (install_log.h), volumes
// (volumes.h), the install loop (install_items.h) and the shortcuts
// (shortcuts.h).
#include "engine/engine_api.h"
#include "engine/reference/engine_results.h"
#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/install_items.h"
#include "engine/reference/install_log.h"
#include "engine/reference/install_pages.h"
#include "engine/reference/install_script.h"
#include "engine/reference/item_crc.h"
#include "engine/reference/product_install.h"
#include "engine/reference/progress_panel.h"
#include "engine/reference/registry_values.h"
#include "engine/reference/shortcuts.h"
#include "engine/reference/target_files.h"
#include "engine/reference/uninstaller.h"
#include "engine/reference/user_dialogue.h"
#include "engine/reference/volumes.h"
#include "engine/reference/wide_text.h"
#include "engine/reference/wow64.h"
#include "engine/stub_block.h"
#include "package/header_strings.h"
#include "package/text_encoding.h"

#include <stdio.h>
#include <string.h>

namespace reference_engine {

// The header string that names the package (after the font's face name).
static const int kTitleString = 1;

// Makes the run's record new for `block`: nothing made, nothing counted,
// no target, no title yet, the splash standing.
static void ResetRun(StubBlock *block) {
    gEngine.madeFiles.clear();
    gEngine.madeFolders.clear();
    gEngine.keptAside.clear();
    gEngine.journal.clear();
    gEngine.logNotes.clear();
    gEngine.lTotalPacked = gEngine.lDonePacked = 0;
    gEngine.lItemStart = gEngine.lItemSize = 0;
    gEngine.lItemBytes = 0;
    gEngine.fItemWriteFailed = gEngine.fInputDry = gEngine.fUserWentOn = false;
    gEngine.fStopConfirmed = false;
    gEngine.szTarget[0] = gEngine.szStatus[0] = '\0';
    gEngine.fNativeFileSystem = false;
    gEngine.lLogLength = gEngine.lLogCrc = 0;
    gEngine.pszRegistryScope = nullptr;
    gEngine.script.szTitle[0] = '\0';
    gEngine.block = block;
    gEngine.phase = PHASE_SPLASH;
    gEngine.silent = block->fSilent != 0;
    gEngine.nShownPercent = -1;
}

// Copies the package's own title, the second string of the header's
// strings block (code page 1252, as trnx build writes the header), into
// the script's title in UTF-8, cut to fit it; empty when the block has
// none.  It stands until the script names one.
static void CopyPackageTitle(const StubBlock *block) {
    char *title = gEngine.script.szTitle;
    title[0] = '\0';
    if (block->pszStrings == nullptr || block->cbStrings == 0) return;
    HeaderString strings[3];
    SplitHeaderStrings(block->pszStrings, block->cbStrings, strings);
    const char *begin = block->pszStrings + strings[kTitleString].offset;
    // Each byte is at most three in UTF-8: a third of the room always fits.
    size_t n = strings[kTitleString].length;
    if (n > (sizeof gEngine.script.szTitle - 1) / 3) n = (sizeof gEngine.script.szTitle - 1) / 3;
    CodePage1252ToUtf8Text(begin, begin + n, title, sizeof gEngine.script.szTitle);
}

// Reads the script into gEngine.script and checks it against the package:
// the items lie back to back from where the stub's own three left the
// archive, so a script whose items reach past the archive's end does not
// belong to this package (in a package of volumes they lie in the volumes,
// whose lengths are checked as each is opened).  Plans the volumes and
// sums lTotalPacked.  0 when the script can be used; else the line at
// fault, or -1 for a fault of the whole, with the reason in `why`
// (SCRIPT_WHY_ROOM bytes).
static int ReadScript(StubBlock *block, char *why) {
    char packageTitle[SCRIPT_TITLE_ROOM];
    strcpy(packageTitle, gEngine.script.szTitle);
    LONG scriptLength = block->pScript ? block->alSizes[SIZE_SCRIPT_DECODED] : 0;
    int fault = ParseInstallScript((const char *)block->pScript, scriptLength, &gEngine.script, why);
    if (!gEngine.script.szTitle[0]) strcpy(gEngine.script.szTitle, packageTitle);
    if (fault != 0) return fault;
    for (const ScriptFile &item : gEngine.script.files) gEngine.lTotalPacked += item.lPacked;
    LONG here = _llseek(block->hArchive, 0, FILE_CURRENT);
    LONG end = _llseek(block->hArchive, 0, FILE_END);
    _llseek(block->hArchive, here, FILE_BEGIN);
    PlanVolumes();
    gEngine.lVolumesStart = block->lArchivePos;
    if (gEngine.lVolumeSize == 0 && (here < 0 || end < here || gEngine.lTotalPacked > (long long)(end - here))) {
        FormatText(why, SCRIPT_WHY_ROOM, "its %u files need %lld bytes, the package holds %ld more",
                 (unsigned)gEngine.script.files.size(), gEngine.lTotalPacked,
                 here < 0 || end < here ? 0L : (long)(end - here));
        return -1;
    }
    return 0;
}

// Shows the background maximised, captioned "<title> Setup", with the
// splash kept in front of it.
static void ShowBackground(StubBlock *block) {
    char caption[SCRIPT_TITLE_ROOM + 16];
    FormatText(caption, sizeof caption, "%s Setup", Title());
    SetWindowTextW(block->hwndMain, Wide(caption).c_str());
    ShowWindow(block->hwndMain, SW_SHOWMAXIMIZED);
    // Showing the background raises it; the splash belongs in front.
    if (block->hwndSplash && IsWindow(block->hwndSplash))
        SetWindowPos(block->hwndSplash, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    UpdateWindow(block->hwndMain);
}

// The final box's text into `out` (`room` bytes): the script's message
// with %TARGET% replaced by the target folder, cut to fit.
static void FinalMessage(char *out, size_t room) {
    static const char kTargetVariable[] = "%TARGET%";
    const size_t variableLength = sizeof kTargetVariable - 1;
    size_t used = 0;
    for (const char *p = gEngine.script.szMessage; *p && used + 1 < room;) {
        if (strncmp(p, kTargetVariable, variableLength) == 0) {
            for (const char *t = gEngine.szTarget; *t && used + 1 < room;) out[used++] = *t++;
            p += variableLength;
        } else {
            out[used++] = *p++;
        }
    }
    out[used] = '\0';
}

}  // namespace reference_engine

using namespace reference_engine;

// The installation.  `block` is the stub's StubBlock; `tail`, the command
// tail in the system's code page, is read again from the wide command line
// (see the top of this file).  `restart` and `followUp` are left as
// they come: no restart, no follow-up command.  Returns a result of
// engine_results.h.
TRNX_EXPORT int WINAPI VelkMain(StubBlock *block, LPSTR tail, int *restart, LPSTR followUp, LPSTR scratch) {
    (void)tail, (void)restart, (void)followUp, (void)scratch;
    ResetRun(block);
    BuildCrcTable();
    CopyPackageTitle(block);

    EngineTail fromTail;
    ReadEngineTail(EngineCommandTail().c_str(), &fromTail);
    if (fromTail.silent) gEngine.silent = true;

    char why[SCRIPT_WHY_ROOM], text[SCRIPT_WHY_ROOM + kPathRoom + 160];
    int fault = ReadScript(block, why);
    if (fault != 0) {
        if (fault > 0)
            FormatText(text, sizeof text, "This package's installation script cannot be used.\nLine %d: %s.", fault, why);
        else
            FormatText(text, sizeof text, "This package's installation script cannot be used: %s.", why);
        return GiveUp(RESULT_SCRIPT_REFUSED, text);
    }
    // A 64-bit product's programs cannot run on 32-bit Windows; checked
    // before anything is written (the uninstaller too: it cannot reach the
    // 64-bit view there).
    if (gEngine.script.fX64 && !RunsOn64BitWindows()) {
        FormatText(text, sizeof text, "%s is a 64-bit program and needs a 64-bit version of Windows.", Title());
        return GiveUp(RESULT_NEEDS_64BIT_WINDOWS, text);
    }
    // The uninstaller's package is the same engine with another script.
    if (gEngine.script.fUninstall) return RunUninstaller(fromTail);
    int registered = CheckRegisteredProduct(&fromTail);
    if (registered != RESULT_INSTALLED) return registered;
    if (!ChooseTarget(fromTail)) {
        FormatText(text, sizeof text, "The installation folder must be a full path such as C:\\Programs\\%s.",
                 Title());
        return GiveUp(RESULT_SCRIPT_REFUSED, text);
    }

    if (!gEngine.silent) ShowBackground(block);
    if (!WaitForSplash()) return GiveUp(RESULT_CANCELLED, nullptr);
    // The pages before the copy; /S shows none.
    const ScriptPages &pages = gEngine.script.pages;
    if (!gEngine.silent) {
        gEngine.phase = PHASE_PAGES;
        if (pages.fLicence && !ShowLicencePage(pages.fFolder)) return GiveUp(RESULT_DECLINED, nullptr);
        if (pages.fFolder && !ShowFolderPage()) return GiveUp(RESULT_DECLINED, nullptr);
    }
    gEngine.phase = PHASE_INSTALLING;
    InvalidatePanel();
    ShowProgressCancel();
    SetStatus("Preparing %s", gEngine.szTarget);

    if (!MakeFolders(gEngine.szTarget)) {
        FormatText(text, sizeof text, "Could not create the folder\n%s", gEngine.szTarget);
        return GiveUp(RESULT_ITEM_FAILED, text);
    }
    int result = InstallFolders();
    if (result == RESULT_INSTALLED) result = InstallFiles();
    HideProgressCancel();
    if (result == RESULT_INSTALLED) result = InstallShortcuts();
    if (result != RESULT_INSTALLED) return result;
    PlanOldFolderRemoval();
    if (!WriteLog()) {
        FormatText(text, sizeof text, "Could not write the installation log in\n%s", gEngine.szTarget);
        return GiveUp(RESULT_ITEM_FAILED, text);
    }
    result = WriteRegistryValues();
    if (result == RESULT_INSTALLED) result = FinishProductInstall();
    if (result != RESULT_INSTALLED) return result;
    ForgetKeptAside();

    gEngine.phase = PHASE_DONE;
    FormatText(gEngine.szStatus, sizeof gEngine.szStatus, "Installation complete.");
    InvalidatePanel();
    PumpMessages();
    text[0] = '\0';
    if (gEngine.script.szMessage[0]) FinalMessage(text, sizeof text);
    if (pages.fFinish && !gEngine.silent) {
        // The final page stands alone: the progress panel goes.
        gEngine.phase = PHASE_PAGES;
        RepaintBackground();
        ShowFinishPage(text);
    } else if (text[0]) {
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
    if (gEngine.block == nullptr) return;
    int percent = ProgressPercent();
    if (percent != gEngine.nShownPercent) InvalidatePanel();
    PumpMessages();
}

// Draws the progress panel over the background's gradient, once the splash
// is gone (progress_panel.h).  `dc` is the stub's paint context, valid only
// during this call; other windows and silent runs are left alone.
TRNX_EXPORT void WINAPI DisplayGraphics(HWND window, HDC dc) {
    if (gEngine.block == nullptr || gEngine.silent || gEngine.phase == PHASE_SPLASH || gEngine.phase == PHASE_PAGES ||
        window != gEngine.block->hwndMain)
        return;
    DrawProgressPanel(dc);
}

// Called when a read of the current item comes back empty or short: goes
// on in the next volume, or fails the read (volumes.h, AnswerDiskPrompt).
TRNX_EXPORT int WINAPI DiskPrompt(LONG bytesRemaining, LONG bytesWanted) {
    return AnswerDiskPrompt(bytesRemaining, bytesWanted);
}

// Writes a window's worth of an item and folds it into the engine's own
// CRC-32 of the item (install_items.h, WriteItemBytes).  Returns `count` on
// success, 0 when the write failed.
TRNX_EXPORT int WINAPI FileWrite(HFILE file, LPCVOID bytes, UINT count) {
    return WriteItemBytes(file, bytes, count);
}

// The stub forwards WM_ENGINE_FTP_FIRST and WM_ENGINE_FTP_SECOND here; this
// engine has no use for them.
TRNX_EXPORT void WINAPI HandleFtp(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)message, (void)wParam, (void)lParam;
}
