// The reference engine's state, private to its files: one installation per
// process, so one record, gEngine, that the entry points fill and every
// part of the engine reads.  Each field is written by the part named
// beside it.
#ifndef TRNX_ENGINE_REFERENCE_ENGINE_STATE_H
#define TRNX_ENGINE_REFERENCE_ENGINE_STATE_H

#include "engine/engine_api.h"
#include "engine/reference/install_script.h"
#include "engine/reference/wide_text.h"
#include "engine/stub_block.h"

#include <string>
#include <vector>

namespace reference_engine {

// Where the run stands, for the panel and the message pump: the splash
// stands, the pages before the copy stand (install_pages.h), items are
// being installed, the run ended well, or it failed.
enum Phase { PHASE_SPLASH, PHASE_PAGES, PHASE_INSTALLING, PHASE_DONE, PHASE_FAILED };

struct Engine {
    // The entry point (engine_entry.cpp): the stub's record, whether no
    // window or box may show, where the run stands, the script, and the
    // folder installed into (target_files.cpp, ChooseTarget).
    StubBlock *block;
    bool silent;
    Phase phase;
    InstallScript script;
    char szTarget[kPathRoom];  // UTF-8, as every text of the engine
    // A 64-bit product's target in the system folder, which WOW64
    // redirects for this 32-bit engine: its file calls turn the
    // redirection off (wow64.h, NativeFileSystem; set with the target).
    bool fNativeFileSystem;
    // The panel's second line (progress_panel.cpp, SetStatus).
    char szStatus[kPathRoom + 32];
    // Progress counts compressed bytes: the items' sizes in the package are
    // what the script tells before decoding (install_items.cpp).
    long long lTotalPacked, lDonePacked;
    LONG lItemStart, lItemSize;
    int nShownPercent;
    // What FileWrite saw of the current item: its bytes and their CRC-32;
    // and whether the package ran dry inside an item (DiskPrompt).
    DWORD lItemBytes, lItemCrc;
    bool fItemWriteFailed;
    bool fInputDry;
    // A package in volumes (format.h, EXTRA_VOLUME_SIZE_AT; volumes.cpp):
    // the volume size, the number of volumes after the package file and
    // the length of the last, all known from the script's item sizes; the
    // volume being read (1: the package file) and the archive position
    // where volume 2 begins.  A volume that could not be had, or had the
    // wrong length, ends the run: its number goes here.
    LONG lVolumeSize;
    int nVolumes;
    LONG lLastVolumeSize;
    int nVolume;
    LONG lVolumesStart;
    int nVolumeMissing, nVolumeDamaged;
    char szVolumeStem[MAX_PATH];  // in the system's code page, as the stub gives the package's path
    // A click or a key press (not a system key such as Alt+F4) seen while
    // the splash stands: what a splash that waits for the user waits for
    // (user_dialogue.cpp).
    bool fUserWentOn;
    // The user's stop already confirmed (the progress panel's Cancel), so
    // that the message pump does not ask again (user_dialogue.cpp).
    bool fStopConfirmed;
    // What this run made, to take back when it does not finish, and the
    // files it replaced, each kept aside under a new name until the run
    // has succeeded (target_files.cpp).
    std::vector<std::string> madeFiles, madeFolders;
    struct KeptFile {
        std::string path, aside;
    };
    std::vector<KeptFile> keptAside;
    // What the run did and undid, for the log of a run that did not finish
    // (install_log.cpp, Journal).
    std::string journal;
    // The installation log's length and CRC-32, for the uninstall record
    // (install_log.cpp, WriteLog).
    unsigned long lLogLength, lLogCrc;
    // Comment lines (each ended by CR LF) that the installation log
    // carries after its files: what an upgrade into another folder leaves
    // in the old one (product_install.cpp, PlanOldFolderRemoval).
    std::string logNotes;
    // Where a product's registration goes, "HKLM" or "HKCU", for the log;
    // null without a product (product_install.cpp).
    const char *pszRegistryScope;
};

extern Engine gEngine;

// The caption of every box and of the background window: the script's
// title, else the package's, else "Setup".
const char *Title();

}  // namespace reference_engine

#endif
