// The product's steps of an installation (product_install.h).
#include "engine/reference/product_install.h"

#include "engine/reference/engine_results.h"
#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/install_items.h"
#include "engine/reference/install_log.h"
#include "engine/reference/item_crc.h"
#include "engine/reference/registration.h"
#include "engine/reference/registry_values.h"
#include "engine/reference/shortcuts.h"
#include "engine/reference/stable_sort.h"
#include "engine/reference/target_files.h"
#include "engine/reference/uninstall_record.h"
#include "engine/reference/uninstaller_image.h"
#include "engine/reference/wide_text.h"
#include "engine/reference/wow64.h"

#include <string.h>

#include <string>

namespace reference_engine {

namespace {

// Where this run registers: the hive of the script's scope, in the view
// of its architecture.
RegistryScope gScope = SCOPE_NONE;
REGSAM gView = 0;

// The folder of the registered version, "" when none is registered.
std::string gRegisteredLocation;

// The registered version's record, read from its own folder when that is
// not this run's target (an upgrade into another folder); gOldFolderRead
// says whether there is one.
UninstallRecord gOldFolderRecord;
bool gOldFolderRead = false;

// EstimatedSize counts whole KiB, rounded up.
const unsigned long long kKiB = 1024;

// Reads the record of the version installed in the target, when there is
// one of this product; false otherwise (none, damaged, another product's).
bool ReadOldRecord(UninstallRecord *record) {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    char path[kPathRoom];
    if (!JoinTarget(UNINSTALL_RECORD_NAME, path)) return false;
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0, size = GetFileSize(file, &high), got = 0;
    std::string text;
    bool ok = high == 0 && size <= (DWORD)UNINSTALL_RECORD_LIMIT;
    if (ok) {
        text.resize(size);
        ok = size == 0 || (ReadFile(file, &text[0], size, &got, nullptr) && got == size);
    }
    CloseHandle(file);
    char why[SCRIPT_WHY_ROOM];
    return ok && ParseUninstallRecord(text.data(), (long)text.size(), record, why) == 0 &&
           record->productId == gEngine.script.szProductId;
}

// Case-insensitive, as the file system compares names (UTF-8, by
// Windows' upper-case table).
bool SameName(const std::string &a, const char *b) { return CompareNamesAsWindows(a.c_str(), b) == 0; }

// True when the new version installs a file of this name, or logs to it.
bool StillInstalled(const std::string &name) {
    for (const ScriptFile &f : gEngine.script.files)
        if (SameName(name, f.szName)) return true;
    return SameName(name, gEngine.script.szLog);
}

// Removes the old version's files that this one does not install, each
// only while it is as the old version installed it; the journal names
// each.
void RemoveDroppedFiles(const UninstallRecord &old) {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    char path[kPathRoom], link[kPathRoom];
    for (const RecordFile &f : old.files) {
        if (StillInstalled(f.name) || !JoinTarget(f.name.c_str(), path) || FindLinkInTarget(path, link)) continue;
        if (!FileIsAsInstalled(path, f.length, f.crc)) {
            Journal("kept (changed since installed)", path);
            continue;
        }
        Journal(DeleteFileW(Widen(path).c_str()) ? "removed (no longer installed)" : "could not remove", path);
    }
}

// Makes another folder the target for the steps in the old folder, so that
// JoinTarget and FindLinkInTarget keep their checks there; the run's own
// target comes back when the scope ends.
class OldFolderAsTarget {
public:
    explicit OldFolderAsTarget(const std::string &folder) {
        strcpy(saved_, gEngine.szTarget);
        FormatText(gEngine.szTarget, sizeof gEngine.szTarget, "%s", folder.c_str());
    }
    ~OldFolderAsTarget() { strcpy(gEngine.szTarget, saved_); }
    OldFolderAsTarget(const OldFolderAsTarget &) = delete;
    OldFolderAsTarget &operator=(const OldFolderAsTarget &) = delete;

private:
    char saved_[kPathRoom];
};

// True when this run made the file at `path` (the old folder may lie
// inside the new one, and a name there be one of the new version's).
bool MadeByThisRun(const char *path) {
    for (const std::string &made : gEngine.madeFiles)
        if (SameName(made, path)) return true;
    return false;
}

// The old version's file at `path` (inside the old folder) is left: it is
// the new version's, reached through a link, or changed since installed.
bool StaysInOldFolder(const char *path, const RecordFile &f) {
    char link[kPathRoom];
    return MadeByThisRun(path) || FindLinkInTarget(path, link) || !FileIsAsInstalled(path, f.length, f.crc);
}

// Empties the old folder of an upgrade into another folder: the old
// version's files still as installed, its uninstaller and record, then its
// folders, deepest first, once empty (RemoveDirectoryW removes nothing
// else).  A folder of the new target, or one inside or above it, stays.
void RemoveOldFolder() {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    if (!gOldFolderRead || gRegisteredLocation.size() >= kPathRoom) return;
    std::string newTarget = gEngine.szTarget;
    OldFolderAsTarget inOldFolder(gRegisteredLocation);
    char path[kPathRoom], link[kPathRoom];
    for (const RecordFile &f : gOldFolderRecord.files) {
        if (!JoinTarget(f.name.c_str(), path) || GetFileAttributesW(Widen(path).c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        if (StaysInOldFolder(path, f)) {
            Journal("kept in the old folder", path);
            continue;
        }
        Journal(DeleteFileW(Widen(path).c_str()) ? "removed from the old folder" : "could not remove", path);
    }
    for (const char *name : {UNINSTALLER_NAME, UNINSTALL_RECORD_NAME})
        if (JoinTarget(name, path) && !MadeByThisRun(path) && !FindLinkInTarget(path, link))
            DeleteFileW(Widen(path).c_str());
    // A folder's path is longer than its parent's: the longest go first.
    const std::vector<std::string> &folders = gOldFolderRecord.folders;
    std::vector<const void *> order(folders.size());
    for (size_t i = 0; i < folders.size(); ++i) order[i] = &folders[i];
    StableSort(order.data(), order.size(), sizeof order[0], LongerStringFirst);
    for (const void *entry : order) {
        const std::string &folder = *(const std::string *)entry;
        if (!IsFolderOfTarget(folder, newTarget)) RemoveDirectoryW(Widen(folder.c_str()).c_str());
    }
}

// The shortcuts of the version upgraded: its record's in the target, else
// its record's in its own folder (an upgrade into another folder); null
// when there is no version before.
const RecordShortcuts *OldShortcuts(bool upgrade, const UninstallRecord &old) {
    return upgrade ? &old.shortcuts : gOldFolderRead ? &gOldFolderRecord.shortcuts : nullptr;
}

}  // namespace

void PlanOldFolderRemoval() {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    gOldFolderRead = false;
    gOldFolderRecord = UninstallRecord();
    if (!gEngine.script.szProductId[0] || gRegisteredLocation.empty() ||
        gRegisteredLocation.size() >= kPathRoom || IsSameFolder(gRegisteredLocation, gEngine.szTarget))
        return;
    OldFolderAsTarget inOldFolder(gRegisteredLocation);
    if (!ReadOldRecord(&gOldFolderRecord)) return;
    gOldFolderRead = true;
    gEngine.logNotes += "# old folder\t" + gRegisteredLocation + "\r\n";
    char path[kPathRoom];
    for (const RecordFile &f : gOldFolderRecord.files) {
        if (!JoinTarget(f.name.c_str(), path) || GetFileAttributesW(Widen(path).c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        if (StaysInOldFolder(path, f)) gEngine.logNotes += std::string("# kept in the old folder\t") + path + "\r\n";
    }
}

int CheckRegisteredProduct(EngineTail *tail) {
    gScope = SCOPE_NONE;
    gEngine.pszRegistryScope = nullptr;
    gRegisteredLocation.clear();
    const InstallScript &s = gEngine.script;
    if (!s.szProductId[0]) return RESULT_INSTALLED;
    gScope = s.fPerUser ? SCOPE_USER : SCOPE_MACHINE;
    gView = ProductRegistryView(s.fX64);
    gEngine.pszRegistryScope = ScopeName(gScope);
    // A machine-wide product registers in HKLM or not at all: found out
    // before anything is written.  (On Windows its package asks for an
    // administrator's rights as it starts.)
    if (!CanRegister(gScope, gView)) {
        char text[SCRIPT_TITLE_ROOM + 300];
        FormatText(text, sizeof text,
                 "%s is installed for every user of this computer, which needs an administrator's rights: "
                 "this run cannot register it in HKLM.\nStart the installation as an administrator.",
                 Title());
        return GiveUp(RESULT_NEEDS_ADMINISTRATOR, text);
    }
    RegisteredProduct registered;
    if (!FindRegisteredProduct(s.szProductId, gScope, gView, &registered)) return RESULT_INSTALLED;
    gRegisteredLocation = registered.location;
    // A version that cannot be read is taken for an older one.
    ProductVersion old;
    if (ParseProductVersion(registered.version.c_str(), registered.version.size(), &old) &&
        CompareProductVersions(s.version, old) < 0 && !tail->allowDowngrade) {
        char text[SCRIPT_TITLE_ROOM * 2 + kPathRoom + 200];
        FormatText(text, sizeof text,
                 "Version %s of %s is installed in\n%s\nThis package holds the older version %s, "
                 "and installs it only when started with /ALLOWDOWNGRADE.",
                 registered.version.c_str(), Title(), registered.location.c_str(), s.szVersion);
        return GiveUp(RESULT_DOWNGRADE_REFUSED, text);
    }
    if (!tail->folderGiven && !registered.location.empty() && registered.location.size() < sizeof tail->folder) {
        tail->folderGiven = true;
        tail->folderTooLong = false;
        strcpy(tail->folder, registered.location.c_str());
    }
    return RESULT_INSTALLED;
}

int FinishProductInstall() {
    const InstallScript &s = gEngine.script;
    if (!s.szProductId[0]) return RESULT_INSTALLED;
    char text[kPathRoom + 160], uninstaller[kPathRoom], recordPath[kPathRoom], icon[kPathRoom];
    UninstallRecord old;
    bool upgrade = ReadOldRecord(&old);

    std::string image;
    if (!JoinTarget(UNINSTALLER_NAME, uninstaller) || !JoinTarget(UNINSTALL_RECORD_NAME, recordPath) ||
        !ComposeUninstaller(&image) || !WriteWholeFile(uninstaller, image)) {
        FormatText(text, sizeof text, "Could not write the uninstaller in\n%s", gEngine.szTarget);
        return GiveUp(RESULT_ITEM_FAILED, text);
    }
    Journal("installed", uninstaller);

    // The folders of both versions: an old one the new version no longer
    // fills is removed with the rest, once empty.
    UninstallRecord record;
    record.productId = s.szProductId;
    record.version = s.szVersion;
    record.target = gEngine.szTarget;
    record.scope = s.fPerUser ? RECORD_SCOPE_USER : RECORD_SCOPE_MACHINE;
    record.x64 = s.fX64;
    if (upgrade) record.folders = old.folders;
    // The registry values and keys the older version made stay this
    // version's to remove.
    if (upgrade) record.registryKeys = old.registryKeys, record.registryValues = old.registryValues;
    AddRegistryToRecord(&record);
    // Each a new string, as every list of the engine takes them (one template
    // copy for adding to a list).
    for (const std::string &folder : gEngine.madeFolders)
        if (!IsShortcutFolderOfRun(folder)) record.folders.push_back(std::string(folder));
    unsigned long long bytes = image.size() + gEngine.lLogLength;
    for (const ScriptFile &f : s.files) {
        record.files.push_back({f.szName, (unsigned long)f.lUnpacked, f.lCrc});
        bytes += (unsigned long long)f.lUnpacked;
    }
    record.files.push_back({s.szLog, gEngine.lLogLength, gEngine.lLogCrc});
    record.shortcuts = RecordedShortcuts(OldShortcuts(upgrade, old));
    std::string recordText = ComposeUninstallRecord(record, Title());
    bytes += recordText.size();
    if (!WriteWholeFile(recordPath, recordText)) {
        FormatText(text, sizeof text, "Could not write the uninstall record in\n%s", gEngine.szTarget);
        return GiveUp(RESULT_ITEM_FAILED, text);
    }
    Journal("installed", recordPath);

    ProductRegistration r;
    r.id = s.szProductId;
    r.name = Title();
    r.version = s.szVersion;
    r.publisher = s.szPublisher;
    r.url = s.szUrl;
    r.location = gEngine.szTarget;
    r.uninstaller = uninstaller;
    r.icon = s.szIcon[0] && JoinTarget(s.szIcon, icon) ? icon : uninstaller;
    r.sizeKiB = (unsigned long)((bytes + kKiB - 1) / kKiB);
    r.versionMajor = s.version.parts[0];
    r.versionMinor = s.version.count > 1 ? s.version.parts[1] : 0;
    if (!WriteRegistration(gScope, gView, r)) {
        FormatText(text, sizeof text, "Could not register %s in %s.", Title(), ScopeName(gScope));
        return GiveUp(RESULT_ITEM_FAILED, text);
    }
    if (upgrade) RemoveDroppedFiles(old);
    if (const RecordShortcuts *oldShortcuts = OldShortcuts(upgrade, old)) RemoveDroppedShortcuts(*oldShortcuts);
    RemoveOldFolder();
    return RESULT_INSTALLED;
}

}  // namespace reference_engine
