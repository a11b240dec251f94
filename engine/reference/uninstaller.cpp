// The uninstaller's run (uninstaller.h).
#include "engine/reference/uninstaller.h"

#include "engine/exit_status.h"
#include "engine/reference/engine_results.h"
#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/item_crc.h"
#include "engine/reference/registration.h"
#include "engine/reference/registry_values.h"
#include "engine/reference/shortcuts.h"
#include "engine/reference/stable_sort.h"
#include "engine/reference/target_files.h"
#include "engine/reference/uninstall_record.h"
#include "engine/reference/user_dialogue.h"
#include "engine/reference/wide_text.h"
#include "engine/reference/wow64.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace reference_engine {

namespace {

// The prefix of the uninstaller's copy in the temporary folder
// (GetTempFileNameW takes three letters).
const wchar_t *const kCopyPrefix = L"tru";

// The log of a removal that kept or could not remove something, in the
// temporary folder under one name, as the failed installation's log.
const char *const kUninstallLogName = "trnx-uninstall.log";

// The copy deletes the first uninstaller once it has exited: it tries
// every kOriginalRetryMs for at most kOriginalTries times (a minute), which
// covers the first's exit after it has read the result.
const DWORD kOriginalRetryMs = 100;
const int kOriginalTries = 600;

// The lowest of the stub's own exit statuses, which no engine returns.
const DWORD kFirstStubStatus = STUB_EXIT_REDIRECT_TOO_LONG;

// What the removal did not do.
struct Outcome {
    std::vector<std::string> kept;    // changed since installed, or reached through a link
    std::vector<std::string> failed;  // could not be removed
};

// The folder of the running package, which is the target for an
// uninstaller started from it.
bool OwnFolder(char *out) {
    // The program's own path in UTF-16, in its long form: the stub's is
    // in the system's code page, and may be the short form that the
    // registration gives to start a program in a folder that code page
    // cannot name, while the record and the key name the long one.
    wchar_t self[MAX_PATH], full[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    n = GetLongPathNameW(self, full, MAX_PATH);
    std::string utf8 = Utf8Of(n > 0 && n < MAX_PATH ? full : self);
    if (utf8.empty() || utf8.size() >= kPathRoom) return false;
    strcpy(out, utf8.c_str());
    char *slash = strrchr(out, '\\');
    if (slash == nullptr) return false;
    if (slash - out == 2 && out[1] == ':') slash[1] = '\0';  // a drive's root keeps its separator
    else *slash = '\0';
    return true;
}

// Reads the record from the target: 1 when read, 0 when there is none,
// -1 when it is damaged (the reason in `why`, SCRIPT_WHY_ROOM bytes).
int ReadRecord(UninstallRecord *record, char *why) {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    char path[kPathRoom];
    if (!JoinTarget(UNINSTALL_RECORD_NAME, path)) return 0;
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
        FormatText(why, SCRIPT_WHY_ROOM, "it cannot be read (error %lu)", (unsigned long)error);
        return -1;
    }
    DWORD high = 0, size = GetFileSize(file, &high);
    std::string text;
    bool ok = high == 0 && size <= (DWORD)UNINSTALL_RECORD_LIMIT;
    if (ok) {
        text.resize(size);
        DWORD got = 0;
        ok = size == 0 || (ReadFile(file, &text[0], size, &got, nullptr) && got == size);
    }
    CloseHandle(file);
    if (!ok) {
        FormatText(why, SCRIPT_WHY_ROOM, "it cannot be read whole");
        return -1;
    }
    int line = ParseUninstallRecord(text.data(), (long)text.size(), record, why);
    if (line != 0) {
        char reason[SCRIPT_WHY_ROOM];
        FormatText(reason, sizeof reason, "%s", why);
        if (line > 0) FormatText(why, SCRIPT_WHY_ROOM, "line %d: %s", line, reason);
        return -1;
    }
    if (strcmp(record->productId.c_str(), gEngine.script.szProductId) != 0) {
        FormatText(why, SCRIPT_WHY_ROOM, "it is the record of %s, not of %s", record->productId.c_str(),
                 gEngine.script.szProductId);
        return -1;
    }
    return 1;
}

// Removes each file of the record that is as installed, and each of its
// shortcuts (with their folders, once empty), then the registration, then the record: a registration that cannot be removed
// keeps the record, so that a second run finds what is left.
void RemoveInstallation(const UninstallRecord &record, bool haveRecord, Outcome *outcome) {
    char path[kPathRoom], link[kPathRoom];
    // Names go into the lists as new strings, as every list of the engine
    // takes them: one way of adding, one template copy in the engine.
    for (const RecordFile &f : record.files) {
        // Redirection off only for this file's calls: the shortcuts'
        // part below loads the shell's libraries.
        NativeFileSystem native(gEngine.fNativeFileSystem);
        if (!JoinTarget(f.name.c_str(), path)) {
            outcome->failed.push_back(std::string(f.name));
            continue;
        }
        if (FindLinkInTarget(path, link)) {
            outcome->kept.push_back(std::string(f.name));
            continue;
        }
        std::wstring wide = Widen(path);
        DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;  // gone already
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || !FileIsAsInstalled(path, f.length, f.crc)) {
            outcome->kept.push_back(std::string(f.name));
            continue;
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(wide.c_str())) outcome->failed.push_back(std::string(f.name));
    }
    RemoveRecordedShortcuts(record.shortcuts, &outcome->kept, &outcome->failed);
    // The registry values the installation made, then its keys once empty.
    size_t failedBefore = outcome->failed.size();
    RemoveRecordedRegistry(record, &outcome->failed);
    if (outcome->failed.size() != failedBefore) return;
    // The hive the record names; a record of before there were scopes
    // leaves both to look in; without a record, the uninstaller's script
    // says.
    const InstallScript &s = gEngine.script;
    RegistryScope scope = !haveRecord ? (s.fPerUser ? SCOPE_USER : SCOPE_MACHINE)
                          : record.scope == RECORD_SCOPE_USER    ? SCOPE_USER
                          : record.scope == RECORD_SCOPE_MACHINE ? SCOPE_MACHINE
                                                                 : SCOPE_NONE;
    REGSAM view = ProductRegistryView(haveRecord ? record.x64 : s.fX64);
    if (!RemoveRegistration(s.szProductId, gEngine.szTarget, scope, view)) {
        outcome->failed.push_back(std::string("the registration of ") + gEngine.script.szProductId);
        return;
    }
    NativeFileSystem native(gEngine.fNativeFileSystem);
    if (haveRecord && JoinTarget(UNINSTALL_RECORD_NAME, path) && !DeleteFileW(Widen(path).c_str()) &&
        GetLastError() != ERROR_FILE_NOT_FOUND)
        outcome->failed.push_back(UNINSTALL_RECORD_NAME);
}

// The folders the installation made, deepest first, each removed when
// empty (RemoveDirectoryW removes nothing else).
void RemoveFolders(const UninstallRecord &record) {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    // A folder's path is longer than its parent's: the longest go first.
    std::vector<const void *> order(record.folders.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = &record.folders[i];
    StableSort(order.data(), order.size(), sizeof order[0], LongerStringFirst);
    for (const void *folder : order) RemoveDirectoryW(Widen(((const std::string *)folder)->c_str()).c_str());
}

int StatusOf(const Outcome &outcome) {
    return !outcome.failed.empty() ? RESULT_UNINSTALL_FAILED
           : !outcome.kept.empty() ? RESULT_CHANGED_FILES_KEPT
                                   : RESULT_REMOVED;
}

// The report of a removal that kept or failed something: for the box and
// for the log.
std::string Report(const Outcome &outcome) {
    std::string text;
    if (!outcome.kept.empty()) {
        text += "These files were changed since they were installed and are kept:\n";
        for (const std::string &name : outcome.kept) text += "    " + name + "\n";
    }
    if (!outcome.failed.empty()) {
        text += "These could not be removed:\n";
        for (const std::string &name : outcome.failed) text += "    " + name + "\n";
    }
    return text;
}

// Writes the log of a removal that did not remove everything, whole or
// not at all, into the temporary folder.
void WriteUninstallLog(int status, const std::string &report) {
    wchar_t folder[MAX_PATH], part[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH) return;
    std::wstring path = std::wstring(folder) + Widen(kUninstallLogName);
    if (GetTempFileNameW(folder, L"trl", 0, part) == 0) return;
    char head[64];
    FormatText(head, sizeof head, "# result\t%d\r\n", status);
    std::string text = std::string("# Uninstall log of ") + Title() + "\r\n# folder\t" + gEngine.szTarget + "\r\n" +
                       head;
    for (char c : report) {
        if (c == '\n') text += "\r\n";
        else text += c;
    }
    HANDLE file = CreateFileW(part, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr) &&
              written == text.size();
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file)) ok = false;
    if (!ok || !MoveFileExW(part, path.c_str(), MOVEFILE_REPLACE_EXISTING)) DeleteFileW(part);
}

// Starts the copy of this uninstaller in the temporary folder and waits
// for its result on the pipe.  -1 when no copy could be made or started:
// the caller does the work itself.
int HandOff(bool silent) {
    wchar_t self[MAX_PATH], folder[MAX_PATH], copy[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return -1;
    n = GetTempPathW(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH || GetTempFileNameW(folder, kCopyPrefix, 0, copy) == 0) return -1;
    if (!CopyFileW(self, copy, FALSE)) {
        DeleteFileW(copy);
        return -1;
    }
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
        DeleteFileW(copy);
        return -1;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // The copy's file is opened for deletion before it runs (a running
    // program's file can no longer be), and the copy inherits the handle:
    // the file goes when the copy ends.  The copy's stub then cannot open
    // its own file for reading, so it reads its package from this one
    // (the redirect: offset 0 from its own payload offset, this file).
    HANDLE held = CreateFileW(copy, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                              OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // /S first, where the stub reads it too; /D= last, as it runs to the
    // end of the engine's part of the line, which the redirect ends.
    char switches[64];
    FormatText(switches, sizeof switches, "%s/UNINSTALL-COPY=%lu /D=", silent ? "/S " : "",
               (unsigned long)(ULONG_PTR)writeEnd);
    std::wstring line = std::wstring(L"\"") + copy + L"\" " + Widen(switches) + Widen(gEngine.szTarget);
    // The stub reads the redirect in the system's code page: the path
    // goes in a form that code page holds exactly (without one, the copy
    // cannot read its package and the work is done here).
    std::wstring redirect = AnsiExactPath(self);
    if (held != INVALID_HANDLE_VALUE && !redirect.empty()) line += std::wstring(L"\x7F") + L"0 " + redirect;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessW(copy, &line[0], nullptr, nullptr, TRUE, 0, nullptr, folder, &startup, &process);
    CloseHandle(writeEnd);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);  // the copy's handle is the last
    if (!started) {
        CloseHandle(readEnd);
        DeleteFileW(copy);
        return -1;
    }
    CloseHandle(process.hThread);
    DWORD status = 0, got = 0;
    bool told = ReadFile(readEnd, &status, sizeof status, &got, nullptr) && got == sizeof status;
    if (!told) {
        // The copy ended without a word: its exit status says what it can.
        WaitForSingleObject(process.hProcess, INFINITE);
        if (!GetExitCodeProcess(process.hProcess, &status)) status = RESULT_UNINSTALL_FAILED;
    }
    CloseHandle(readEnd);
    CloseHandle(process.hProcess);
    // A stub's own status (engine/exit_status.h): the copy never reached
    // the engine, so nothing was removed; the work is done here instead.
    if (!told && status >= kFirstStubStatus) return -1;
    return (int)status;
}

// The copy's last steps once its result is sent: the first uninstaller
// goes as soon as it has exited.
void RemoveOriginal() {
    NativeFileSystem native(gEngine.fNativeFileSystem);
    char path[kPathRoom];
    if (!JoinTarget(UNINSTALLER_NAME, path)) return;
    std::wstring wide = Widen(path);
    for (int i = 0; i < kOriginalTries; ++i) {
        if (DeleteFileW(wide.c_str()) || GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return;
        Sleep(kOriginalRetryMs);
    }
}

// The running program's own file cannot be deleted while it runs: it is
// deleted at the next restart (where the system lets this run ask for
// that).  The copy's file normally goes before, with the handle the first
// uninstaller opened for its deletion.
void LeaveOwnFile() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    MoveFileExW(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace

int RunUninstaller(const EngineTail &tail) {
    char target[kPathRoom], why[SCRIPT_WHY_ROOM], text[SCRIPT_WHY_ROOM + 2 * kPathRoom];
    if (tail.folderGiven ? tail.folderTooLong || strlen(tail.folder) >= kPathRoom : !OwnFolder(target)) {
        Say("The uninstaller cannot tell which folder to remove.", MB_ICONERROR);
        return RESULT_UNINSTALL_FAILED;
    }
    if (tail.folderGiven) strcpy(target, tail.folder);
    if (!IsAbsoluteFolder(target)) {
        Say("The uninstaller's folder is not a full path.", MB_ICONERROR);
        return RESULT_UNINSTALL_FAILED;
    }
    strcpy(gEngine.szTarget, target);
    gEngine.fNativeFileSystem = gEngine.script.fX64 && IsRedirectedFolder(target);

    UninstallRecord record;
    int found = ReadRecord(&record, why);
    if (found < 0) {
        FormatText(text, sizeof text, "The uninstall record in\n%s\ncannot be used: %s.\nNothing was removed.", target,
                 why);
        WriteUninstallLog(RESULT_UNINSTALL_FAILED, text);
        Say(text, MB_ICONERROR);
        return RESULT_UNINSTALL_FAILED;
    }

    if (!tail.uninstallCopy) {
        FormatText(text, sizeof text, "Do you want to remove %s and its files from\n%s?", Title(), target);
        if (!gEngine.silent && Ask(text, MB_YESNO | MB_ICONQUESTION) != IDYES) return RESULT_CANCELLED;
        int handed = HandOff(gEngine.silent);
        if (handed >= 0) return handed;
    }

    Outcome outcome;
    RemoveInstallation(record, found > 0, &outcome);
    int status = StatusOf(outcome);
    std::string report = Report(outcome);
    if (status != RESULT_REMOVED) WriteUninstallLog(status, report);
    if (status == RESULT_REMOVED) FormatText(text, sizeof text, "%s was removed.", Title());
    else FormatText(text, sizeof text, "%s was removed, but not entirely.\n\n%s", Title(), report.c_str());
    Say(text, status == RESULT_REMOVED ? MB_ICONINFORMATION : MB_ICONWARNING);

    if (tail.uninstallCopy) {
        DWORD sent = 0, value = (DWORD)status;
        HANDLE pipe = (HANDLE)(ULONG_PTR)tail.resultPipe;
        WriteFile(pipe, &value, sizeof value, &sent, nullptr);
        CloseHandle(pipe);
        // The stub read the package from the first uninstaller's file,
        // which it holds open without sharing its deletion.
        _lclose(gEngine.block->hArchive);
        gEngine.block->hArchive = HFILE_ERROR;
        RemoveOriginal();
    }
    // Without a record, all that is left is the uninstaller in its folder.
    if (found == 0) record.folders.assign(1, target);
    RemoveFolders(record);
    // A copy whose file is held for deletion asks for the restart's
    // deletion too, in case the system keeps a running program's file
    // past that handle; nothing is left to delete then.
    LeaveOwnFile();
    return status;
}

}  // namespace reference_engine
