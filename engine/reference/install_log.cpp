// The installation log, the journal and the log of a failed run
// (install_log.h).
#include "engine/reference/install_log.h"

#include "engine/reference/engine_results.h"
#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/item_crc.h"
#include "engine/reference/target_files.h"
#include "engine/reference/wide_text.h"

#include <string.h>

#include <string>

namespace reference_engine {

namespace {

// The log of a run that did not finish, in the temporary folder, under
// one name so that a user or a support script finds the latest.
const wchar_t *const kFailedLogName = L"trnx-failed-install.log";

// The prefix of the temporary file that the failed run's log is written
// to before it is renamed into place.
const wchar_t *const kFailedLogPartPrefix = L"trl";

}  // namespace

// Lines end in CR LF, as the system's text tools expect.
void Journal(const char *what, const char *path) {
    gEngine.journal += what;
    gEngine.journal += '\t';
    gEngine.journal += path;
    gEngine.journal += "\r\n";
}

// The log's first lines: whose installation, into which folder.
static std::string LogHead() {
    return std::string("# Installation log of ") + Title() + "\r\n# folder\t" + gEngine.szTarget + "\r\n";
}

// "# empty folder\tNAME\\" for each of the script's empty folders, in
// script order: a comment line, which a reader that knows only files
// passes over as it passes over the head, and a name ending in '\\',
// which no file's does.
static void AddFolderLines(std::string &text) {
    for (const ScriptFolder &folder : gEngine.script.folders) {
        text += "# empty folder\t";
        text += folder.szName;
        text += "\\\r\n";
    }
}

// The head, a column line, then "name\tbytes\tcrc-32" for each file in
// script order, the CRC-32 as 8 upper-case hexadecimal digits, then the
// empty folders.
bool WriteLog() {
    char path[kPathRoom], link[kPathRoom];
    if (!JoinTarget(gEngine.script.szLog, path) || FindLinkInTarget(path, link)) return false;
    char folder[kPathRoom];
    strcpy(folder, path);
    char *slash = strrchr(folder, '\\');
    if (slash) *slash = '\0';
    if (!slash || !MakeFolders(folder)) return false;
    std::string text = LogHead();
    // A product's log says where its registration goes: it is written
    // last, after this log.
    if (gEngine.script.szProductId[0] && gEngine.pszRegistryScope)
        text += std::string("# product\t") + gEngine.script.szProductId + " " + gEngine.script.szVersion +
                "\r\n# registered in\t" + gEngine.pszRegistryScope +
                "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + gEngine.script.szProductId + "\r\n";
    text += "# name\tbytes\tcrc-32\r\n";
    char numbers[32];
    for (const ScriptFile &item : gEngine.script.files) {
        FormatText(numbers, sizeof numbers, "\t%lu\t%08lX\r\n", (unsigned long)item.lUnpacked, item.lCrc);
        text += item.szName;
        text += numbers;
    }
    AddFolderLines(text);
    text += gEngine.logNotes;
    gEngine.lLogLength = (unsigned long)text.size();
    gEngine.lLogCrc = ~CrcFold(0xFFFFFFFFu, (const BYTE *)text.data(), (UINT)text.size());
    return WriteWholeFile(path, text);
}

// "# result\tstopped by the user" for RESULT_CANCELLED, else
// "# result\tfailed"; the reason's line ends become blanks.
void WriteFailedLog(int result, const char *why) {
    wchar_t folder[MAX_PATH], part[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH) return;
    wchar_t path[MAX_PATH];
    if (lstrlenW(folder) + lstrlenW(kFailedLogName) >= MAX_PATH) return;
    lstrcpyW(path, folder);
    lstrcatW(path, kFailedLogName);
    if (GetTempFileNameW(folder, kFailedLogPartPrefix, 0, part) == 0) return;
    std::string text = LogHead();
    text += result == RESULT_CANCELLED ? "# result\tstopped by the user\r\n" : "# result\tfailed\r\n";
    if (why) {
        std::string reason = why;
        for (char &c : reason)
            if (c == '\r' || c == '\n') c = ' ';
        text += "# why\t" + reason + "\r\n";
    }
    text += "# what was done and undone, in order\r\n";
    text += gEngine.journal;
    HANDLE file = CreateFileW(part, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr) &&
              written == (DWORD)text.size();
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file)) ok = false;
    if (!ok || !MoveFileExW(part, path, MOVEFILE_REPLACE_EXISTING)) DeleteFileW(part);
}

}  // namespace reference_engine
