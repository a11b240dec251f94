// The product's key among the installed programs (registration.h).
#include "engine/reference/registration.h"

#include "engine/reference/format_text.h"
#include "engine/reference/wide_text.h"
#include "engine/reference/wow64.h"
#include "package/item_names.h"
#include "platform/win32.h"

#include <stdlib.h>

#include <vector>

namespace reference_engine {

namespace {

// Where the system's list of installed programs reads its entries.
const wchar_t *const kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A value read from the key: a registry text holds at most a path here.
const DWORD kValueRoom = 1024;

HKEY RootOf(RegistryScope scope) { return scope == SCOPE_MACHINE ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

std::wstring ProductKey(const char *id) { return std::wstring(kUninstallKey) + L"\\" + Widen(id); }

// A text value of `key`, narrowed; "" when absent, not text or unreadable.
std::string ReadText(HKEY key, const wchar_t *name) {
    wchar_t value[kValueRoom + 1];
    DWORD type = 0, bytes = sizeof value - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, (BYTE *)value, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::string();
    value[bytes / sizeof(wchar_t)] = L'\0';
    std::string out;
    return Narrow(value, &out) ? out : std::string();
}

// The test's limit of registry writes (registration.h,
// ReadRegistryWriteLimit); -1: none.
const wchar_t *const kWritesLeftVariable = L"TRNX_TEST_REGISTRATION_WRITES";
long gWritesLeft = -1;
bool gWritesLimitRead = false;

bool MayWrite() { return MayWriteRegistry(); }

bool SetText(HKEY key, const wchar_t *name, const std::string &text) {
    std::wstring wide = Widen(text.c_str());
    return MayWrite() && RegSetValueExW(key, name, 0, REG_SZ, (const BYTE *)wide.c_str(),
                                        (DWORD)((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const wchar_t *name, DWORD number) {
    return MayWrite() && RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE *)&number, sizeof number) == ERROR_SUCCESS;
}

// A value of the key as it was before the registration wrote to it.
struct SavedValue {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
};

// Every value of `key`, whatever its type.  False when one cannot be read:
// then the key could not be put back, and the registration does not begin.
bool SaveValues(HKEY key, std::vector<SavedValue> *saved) {
    DWORD count = 0, longestName = 0, largestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                         &largestData, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    std::wstring name(longestName + 1, L'\0');
    std::vector<BYTE> data(largestData + 1);
    for (DWORD i = 0; i < count; ++i) {
        DWORD nameLength = (DWORD)name.size(), dataSize = (DWORD)data.size(), type = 0;
        if (RegEnumValueW(key, i, &name[0], &nameLength, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS)
            return false;
        SavedValue value = {name.substr(0, nameLength), type, {}};
        value.data.assign(data.begin(), data.begin() + dataSize);
        saved->push_back(value);
    }
    return true;
}

// Value names are one when the registry holds them as one: ignoring case.
bool WasSaved(const std::vector<SavedValue> &saved, const wchar_t *name) {
    for (const SavedValue &v : saved)
        if (lstrcmpiW(v.name.c_str(), name) == 0) return true;
    return false;
}

// Puts the key back as SaveValues found it: values it did not have are
// deleted, each saved one written again with its type and bytes.
void RestoreValues(HKEY key, const std::vector<SavedValue> &saved) {
    std::vector<std::wstring> added;
    wchar_t name[16384];  // the registry's longest value name, and its end
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name / sizeof *name;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (!WasSaved(saved, name)) added.push_back(name);
    }
    for (const std::wstring &n : added) RegDeleteValueW(key, n.c_str());
    for (const SavedValue &v : saved)
        RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.empty() ? nullptr : v.data.data(),
                       (DWORD)v.data.size());
}

}  // namespace

bool IsSameFolder(const std::string &a, const std::string &b) {
    size_t m = a.size(), n = b.size();
    while (m > 3 && (a[m - 1] == '\\' || a[m - 1] == '/')) --m;
    while (n > 3 && (b[n - 1] == '\\' || b[n - 1] == '/')) --n;
    return CompareNamesAsWindows(a.substr(0, m).c_str(), b.substr(0, n).c_str()) == 0;
}

const char *ScopeName(RegistryScope scope) {
    return scope == SCOPE_MACHINE ? "HKLM" : scope == SCOPE_USER ? "HKCU" : "none";
}

void ReadRegistryWriteLimit() {
    if (gWritesLimitRead) return;
    gWritesLimitRead = true;
    wchar_t limit[16];
    DWORD n = GetEnvironmentVariableW(kWritesLeftVariable, limit, sizeof limit / sizeof *limit);
    gWritesLeft = n > 0 && n < sizeof limit / sizeof *limit ? wcstol(limit, nullptr, 10) : -1;
}

bool MayWriteRegistry() {
    ReadRegistryWriteLimit();
    if (gWritesLeft < 0) return true;
    if (gWritesLeft == 0) return false;
    --gWritesLeft;
    return true;
}

bool FindRegisteredProduct(const char *id, RegistryScope scope, REGSAM view, RegisteredProduct *out) {
    std::wstring path = ProductKey(id);
    HKEY key;
    out->scope = SCOPE_NONE;
    out->version.clear();
    out->location.clear();
    if (RegOpenKeyExW(RootOf(scope), path.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return false;
    out->scope = scope;
    out->version = ReadText(key, L"DisplayVersion");
    out->location = ReadText(key, L"InstallLocation");
    RegCloseKey(key);
    return true;
}

bool CanRegister(RegistryScope scope, REGSAM view) {
    HKEY key;
    if (RegCreateKeyExW(RootOf(scope), kUninstallKey, 0, nullptr, 0, KEY_CREATE_SUB_KEY | view, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool WriteRegistration(RegistryScope scope, REGSAM view, const ProductRegistration &v) {
    std::wstring path = ProductKey(v.id.c_str());
    HKEY key;
    DWORD disposition = 0;
    if (RegCreateKeyExW(RootOf(scope), path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE | view, nullptr,
                        &key, &disposition) != ERROR_SUCCESS)
        return false;
    // An existing key (an older version's) is kept as it is, to be put
    // back whole when a write fails: a failed upgrade leaves the old
    // version's registration as it was.
    std::vector<SavedValue> saved;
    if (disposition != REG_CREATED_NEW_KEY && !SaveValues(key, &saved)) {
        RegCloseKey(key);
        return false;
    }
    SYSTEMTIME today;
    GetLocalTime(&today);
    char date[16];
    FormatText(date, sizeof date, "%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
    // The stub finds its own file by its path in the system's code page, so
    // an uninstaller in a folder that code page cannot name would not
    // start: the list then starts it by its short path, which it can.
    std::wstring startable = AnsiExactPath(Widen(v.uninstaller.c_str()).c_str());
    std::string quoted = "\"" + (startable.empty() ? v.uninstaller : Utf8Of(startable.c_str())) + "\"";
    bool ok = SetText(key, L"DisplayName", v.name) && SetText(key, L"DisplayVersion", v.version) &&
              SetText(key, L"InstallLocation", v.location) && SetText(key, L"UninstallString", quoted) &&
              SetText(key, L"QuietUninstallString", quoted + " /S") && SetText(key, L"DisplayIcon", v.icon) &&
              SetText(key, L"InstallDate", date) && SetNumber(key, L"EstimatedSize", v.sizeKiB) &&
              SetNumber(key, L"NoModify", 1) && SetNumber(key, L"NoRepair", 1) &&
              SetNumber(key, L"VersionMajor", v.versionMajor) && SetNumber(key, L"VersionMinor", v.versionMinor);
    // Values an older version wrote and this one has none of go.
    if (ok && !v.publisher.empty()) ok = SetText(key, L"Publisher", v.publisher);
    else if (ok) RegDeleteValueW(key, L"Publisher");
    if (ok && !v.url.empty()) ok = SetText(key, L"URLInfoAbout", v.url);
    else if (ok) RegDeleteValueW(key, L"URLInfoAbout");
    if (!ok && disposition != REG_CREATED_NEW_KEY) RestoreValues(key, saved);
    RegCloseKey(key);
    if (!ok && disposition == REG_CREATED_NEW_KEY) DeleteKeyInView(RootOf(scope), path.c_str(), view);
    return ok;
}

bool RemoveRegistration(const char *id, const char *location, RegistryScope scope, REGSAM view) {
    std::wstring path = ProductKey(id);
    bool clear = true;
    for (RegistryScope s : {SCOPE_MACHINE, SCOPE_USER}) {
        if (scope != SCOPE_NONE && s != scope) continue;
        HKEY key;
        if (RegOpenKeyExW(RootOf(s), path.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) continue;
        std::string there = ReadText(key, L"InstallLocation");
        RegCloseKey(key);
        if (!there.empty() && !IsSameFolder(there, location)) continue;
        if (DeleteKeyInView(RootOf(s), path.c_str(), view) != ERROR_SUCCESS) clear = false;
    }
    return clear;
}

}  // namespace reference_engine
