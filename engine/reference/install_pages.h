// The installer's pages (page_lines.h says which a script shows): the
// licence before anything is written, the folder, and the final page once
// the installation has succeeded.  Each stands on the pages' panel
// (page_panel.h); none shows in a silent run.
#ifndef TRNX_ENGINE_REFERENCE_INSTALL_PAGES_H
#define TRNX_ENGINE_REFERENCE_INSTALL_PAGES_H

namespace reference_engine {

// The licence in a scrolling read-only box, "I accept" and "I do not
// accept"; the button that goes on (Next when `folderFollows`, else
// Install) is enabled only once the licence is accepted.  True when the
// user accepted and went on; false for Cancel, Esc or the background
// closed, each confirmed.
bool ShowLicencePage(bool folderFollows);

// The target folder (gEngine.szTarget, as ChooseTarget found it: /D=, the
// registered version's folder on an upgrade, or the default) in a box the
// user may change or fill with Browse (the shell's folder picker), with
// the space the files need and the space free on the folder's drive.
// Install checks the folder before anything is written and, when it cannot
// be used (not a full path, no such drive, a drive that cannot be written,
// too little space), says why on the page and stays.  True with the folder
// taken as the target (TakeTarget); false for a confirmed Cancel.
bool ShowFolderPage();

// What was installed (the number of files, their size) and where, the
// script's closing `message` lines when it has them, and the offers of the
// script's finish-run and finish-readme files as checkboxes, checked.
// Finish (or Esc, which starts nothing) closes the page and the
// background; only then is the program started and the readme shown
// (program_start.h).
void ShowFinishPage(const char *message);

}  // namespace reference_engine

#endif
