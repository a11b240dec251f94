// The steps an installation of a product (a script with `product`) adds to
// any installation: before anything is written, the registered product of
// the same id decides the folder and refuses an older version; once the
// files and the log are in place, the uninstaller, its record and the
// registration follow, and last the files that the old version had and
// this one has not are removed.  Everything but the registration is a
// file of the run's transaction (target_files.h): a run that fails
// takes it back, and the old version stays as it was.
#ifndef TRNX_ENGINE_REFERENCE_PRODUCT_INSTALL_H
#define TRNX_ENGINE_REFERENCE_PRODUCT_INSTALL_H

#include "engine/reference/install_script.h"

namespace reference_engine {

// Looks for the product among the registered ones.  Registered, its
// InstallLocation becomes the folder unless /D= chose one (`tail` is
// changed so); an older package is refused unless /ALLOWDOWNGRADE.  Also
// chooses where the registration will go (gEngine.pszRegistryScope).
// Returns RESULT_INSTALLED to go on, else the run has ended (GiveUp) with
// the result returned.  Nothing for a script without a product.
int CheckRegisteredProduct(EngineTail *tail);

// When the registered version lies in another folder than this run's
// target (/D= chose another), reads its record there and notes in the
// installation log (gEngine.logNotes) the old folder and each of its files
// that will stay: changed since installed, or reached through a link.
// Called once the files are in place, before the log is written.  Nothing
// otherwise.
void PlanOldFolderRemoval();

// Writes the uninstaller and its record into the target folder, registers
// the product, and removes the old version's files that this one no
// longer has (unless changed since installed); an upgrade into another
// folder then empties the old one of what the old version made and left
// as it was (PlanOldFolderRemoval), its uninstaller and record included,
// and removes its folders once empty.  Returns RESULT_INSTALLED,
// else the run has ended (GiveUp) with the result returned.  Nothing for a
// script without a product.
int FinishProductInstall();

}  // namespace reference_engine

#endif
