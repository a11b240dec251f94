// The script's shortcuts (shortcut_lines.h), made with the shell's link
// object once the files are in place: in the Start menu's programs folder
// or on the desktop of the installation's scope (the machine's folders,
// shared by every user, or the user's own).  Each .lnk is a file of the
// run's transaction (target_files.h): one already there under its name,
// the user's or an older version's, is kept aside and put back when the
// run does not finish; the folders made for it are taken back too.  A
// product's record remembers what was made, so that an upgrade removes the
// shortcuts the new version no longer has and the uninstaller removes the
// rest, with the folders made for them once empty.  Names in UTF-8, wide
// calls throughout.
#ifndef TRNX_ENGINE_REFERENCE_SHORTCUTS_H
#define TRNX_ENGINE_REFERENCE_SHORTCUTS_H

#include "engine/reference/uninstall_record.h"

#include <string>
#include <vector>

namespace reference_engine {

// Makes the script's shortcuts, in order, each pointing at its installed
// target.  Returns a result of engine_results.h; a failure has already
// ended the run (GiveUp), taking back what was made.
int InstallShortcuts();

// True when this run made `folder` (absolute) for a shortcut: it lies
// outside the target, and the record names it as a shortcut's folder, not
// as one of the installation's.
bool IsShortcutFolderOfRun(const std::string &folder);

// The record's shortcut lines for this run: the shortcuts it made and the
// folders made for them, with the folders of `old` (the version upgraded,
// or null) kept, so that the last version's uninstaller removes them once
// empty.
RecordShortcuts RecordedShortcuts(const RecordShortcuts *old);

// The upgrade's last step: removes each shortcut of `old` that this
// version does not make, while it is as the old version made it, then
// the old version's shortcut folders that are left empty.
void RemoveDroppedShortcuts(const RecordShortcuts &old);

// The uninstaller's step: removes each shortcut of `recorded` that is as
// made; one changed since goes into `kept`, one that cannot be removed
// into `failed` (by their paths).  Then removes the recorded folders,
// deepest first, once empty.
void RemoveRecordedShortcuts(const RecordShortcuts &recorded, std::vector<std::string> *kept,
                             std::vector<std::string> *failed);

}  // namespace reference_engine

#endif
