// Writing, taking back and removing an installation's registry values
// (registry_values.h).
#include "engine/reference/registry_values.h"

#include "engine/reference/engine_results.h"
#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/install_items.h"
#include "engine/reference/install_log.h"
#include "engine/reference/progress_panel.h"
#include "engine/reference/registration.h"
#include "engine/reference/stable_sort.h"
#include "engine/reference/wide_text.h"
#include "engine/reference/wow64.h"

#include <string.h>


namespace reference_engine {

namespace {

// One value as it was before this run wrote it.
struct WrittenValue {
    RegistryRoot root;
    std::string key, name;
    bool existed;              // false: made anew, deleted on taking back
    DWORD oldType;
    std::vector<BYTE> oldData;
};

// What this run wrote, in order, and the keys it made, outermost first.
std::vector<WrittenValue> gWritten;
std::vector<RegistryKeyName> gMadeKeys;

HKEY RootKey(RegistryRoot root) {
    return root == REGISTRY_HKLM ? HKEY_LOCAL_MACHINE : root == REGISTRY_HKCU ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
}

// "HKLM\Software\Trnx Demo", with "\name" (or "\(default)") for a value.
std::string Shown(RegistryRoot root, const std::string &key, const std::string *name = nullptr) {
    std::string text = std::string(RegistryRootName(root)) + "\\" + key;
    if (name) text += "\\" + (name->empty() ? std::string("(default)") : *name);
    return text;
}

// Value and key names are one when the registry holds them as one:
// ignoring case.
bool SameRegistryName(const std::string &a, const std::string &b) {
    return lstrcmpiW(Widen(a.c_str()).c_str(), Widen(b.c_str()).c_str()) == 0;
}

// `text` with every %TARGET% replaced by the installation folder.
std::string Expanded(const std::string &text) {
    static const char kTargetVariable[] = "%TARGET%";
    std::string out;
    for (size_t at = 0;;) {
        size_t found = text.find(kTargetVariable, at);
        if (found == std::string::npos) return out + text.substr(at);
        out += text.substr(at, found - at) + gEngine.szTarget;
        at = found + sizeof kTargetVariable - 1;
    }
}

// The value's type and bytes as the registry stores them.
void Encode(const RegistryValue &v, DWORD *type, std::vector<BYTE> *data) {
    auto addText = [data](const std::string &text) {
        std::wstring wide = Widen(Expanded(text).c_str());
        const BYTE *bytes = (const BYTE *)wide.c_str();
        data->insert(data->end(), bytes, bytes + (wide.size() + 1) * sizeof(wchar_t));
    };
    data->clear();
    switch (v.type) {
    case REGISTRY_STRING:
    case REGISTRY_EXPAND:
        *type = v.type == REGISTRY_STRING ? REG_SZ : REG_EXPAND_SZ;
        addText(v.text);
        return;
    case REGISTRY_DWORD:
    case REGISTRY_QWORD: {
        *type = v.type == REGISTRY_DWORD ? REG_DWORD : REG_QWORD;
        // Little-endian, as the registry keeps numbers.
        BYTE number[8];
        for (int i = 0; i < 8; ++i) number[i] = (BYTE)(v.number >> (8 * i));
        data->insert(data->end(), number, number + (v.type == REGISTRY_DWORD ? 4 : 8));
        return;
    }
    case REGISTRY_MULTI:
        *type = REG_MULTI_SZ;
        for (const std::string &text : v.texts) addText(text);
        addText(std::string());  // the list's end, an empty text
        return;
    case REGISTRY_BINARY:
        *type = REG_BINARY;
        data->assign(v.bytes.begin(), v.bytes.end());
        return;
    }
}

// Opens `key` below `root`, making each missing key on its way; the keys
// made are remembered (gMadeKeys) and journalled.  Null when a key cannot
// be opened or made.
HKEY OpenOrMakeKey(RegistryRoot root, const std::string &key, REGSAM view) {
    HKEY open = nullptr;
    for (size_t at = 0;;) {
        size_t slash = key.find('\\', at);
        std::string prefix = key.substr(0, slash);
        if (open) RegCloseKey(open);
        open = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyExW(RootKey(root), Widen(prefix.c_str()).c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_QUERY_VALUE | view, nullptr, &open, &disposition) != ERROR_SUCCESS)
            return nullptr;
        if (disposition == REG_CREATED_NEW_KEY) {
            gMadeKeys.push_back({root, prefix});
            Journal("made key", Shown(root, prefix).c_str());
        }
        if (slash == std::string::npos) return open;
        at = slash + 1;
    }
}

// True when `key` holds no value and no subkey.
bool IsEmptyKey(HKEY root, const std::string &key, REGSAM view) {
    HKEY open;
    if (RegOpenKeyExW(root, Widen(key.c_str()).c_str(), 0, KEY_QUERY_VALUE | view, &open) != ERROR_SUCCESS)
        return false;
    DWORD subkeys = 1, values = 1;
    LONG got = RegQueryInfoKeyW(open, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                                nullptr, nullptr);
    RegCloseKey(open);
    return got == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

// Deletes the keys of `keys` that are empty, deepest first (a key's path
// is longer than its parent's).  Those that stay, not empty, are the
// user's now.  `removed` is told of each key deleted; `failed` of each
// that is empty but cannot be deleted.
void RemoveEmptyKeys(const std::vector<RegistryKeyName> &keys, REGSAM view, std::vector<std::string> *failed) {
    std::vector<const void *> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = &keys[i];
    StableSort(order.data(), order.size(), sizeof order[0], [](const void *a, const void *b) {
        return (*(const RegistryKeyName *const *)a)->path.size() > (*(const RegistryKeyName *const *)b)->path.size();
    });
    for (const void *entry : order) {
        const RegistryKeyName &k = *(const RegistryKeyName *)entry;
        if (!IsEmptyKey(RootKey(k.root), k.path, view)) continue;
        std::string shown = Shown(k.root, k.path);
        if (DeleteKeyInView(RootKey(k.root), Widen(k.path.c_str()).c_str(), view) == ERROR_SUCCESS)
            Journal("removed key", shown.c_str());
        else if (failed)
            failed->push_back(std::move(shown));
    }
}

}  // namespace

int WriteRegistryValues() {
    REGSAM view = ProductRegistryView(gEngine.script.fX64);
    char text[2 * kPathRoom + 200];
    for (const RegistryValue &v : gEngine.script.registry) {
        std::string shown = Shown(v.root, v.key, &v.name);
        SetStatus("Writing %s", shown.c_str());
        HKEY key = OpenOrMakeKey(v.root, v.key, view);
        WrittenValue before = {v.root, v.key, v.name, false, REG_NONE, {}};
        std::wstring name = Widen(v.name.c_str());
        bool ok = key != nullptr;
        if (ok) {
            // The value as it is, to be put back: its size first.
            DWORD type = 0, size = 0;
            LONG got = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
            if (got == ERROR_SUCCESS) {
                before.existed = true;
                before.oldType = type;
                before.oldData.resize(size);
                got = RegQueryValueExW(key, name.c_str(), nullptr, &type, before.oldData.empty() ? nullptr
                                       : before.oldData.data(), &size);
                before.oldData.resize(size);
                ok = got == ERROR_SUCCESS;
            } else {
                ok = got == ERROR_FILE_NOT_FOUND;
            }
        }
        if (ok) {
            DWORD type = REG_NONE;
            std::vector<BYTE> data;
            Encode(v, &type, &data);
            ok = MayWriteRegistry() && RegSetValueExW(key, name.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                                                      (DWORD)data.size()) == ERROR_SUCCESS;
        }
        if (key) RegCloseKey(key);
        if (!ok) {
            FormatText(text, sizeof text, "Could not write the registry value\n%s", shown.c_str());
            return GiveUp(RESULT_ITEM_FAILED, text);
        }
        gWritten.push_back(before);
        Journal(before.existed ? "replaced value" : "made value", shown.c_str());
    }
    return RESULT_INSTALLED;
}

void TakeBackRegistryValues() {
    REGSAM view = ProductRegistryView(gEngine.script.fX64);
    for (size_t i = gWritten.size(); i-- > 0;) {
        const WrittenValue &w = gWritten[i];
        std::string shown = Shown(w.root, w.key, &w.name);
        HKEY key;
        if (RegOpenKeyExW(RootKey(w.root), Widen(w.key.c_str()).c_str(), 0, KEY_SET_VALUE | view, &key) !=
            ERROR_SUCCESS) {
            Journal("could not put back value", shown.c_str());
            continue;
        }
        std::wstring name = Widen(w.name.c_str());
        bool ok = w.existed ? RegSetValueExW(key, name.c_str(), 0, w.oldType, w.oldData.empty() ? nullptr
                                             : w.oldData.data(), (DWORD)w.oldData.size()) == ERROR_SUCCESS
                            : RegDeleteValueW(key, name.c_str()) == ERROR_SUCCESS;
        RegCloseKey(key);
        Journal(!ok ? "could not put back value" : w.existed ? "put back value" : "removed value", shown.c_str());
    }
    gWritten.clear();
    RemoveEmptyKeys(gMadeKeys, view, nullptr);
    gMadeKeys.clear();
}

void AddRegistryToRecord(UninstallRecord *record) {
    for (const RegistryKeyName &made : gMadeKeys) {
        bool listed = false;
        for (const RegistryKeyName &k : record->registryKeys)
            listed = listed || (k.root == made.root && SameRegistryName(k.path, made.path));
        if (!listed) record->registryKeys.push_back(made);
    }
    for (const WrittenValue &w : gWritten) {
        if (w.existed) continue;
        bool listed = false;
        for (const RecordRegistryValue &r : record->registryValues)
            listed = listed || (r.root == w.root && SameRegistryName(r.key, w.key) && SameRegistryName(r.name, w.name));
        if (!listed) record->registryValues.push_back({w.root, w.key, w.name});
    }
}

void RemoveRecordedRegistry(const UninstallRecord &record, std::vector<std::string> *failed) {
    REGSAM view = ProductRegistryView(record.x64);
    for (const RecordRegistryValue &v : record.registryValues) {
        HKEY key;
        LONG opened = RegOpenKeyExW(RootKey(v.root), Widen(v.key.c_str()).c_str(), 0, KEY_SET_VALUE | view, &key);
        if (opened == ERROR_FILE_NOT_FOUND) continue;  // gone with its key
        LONG deleted = opened == ERROR_SUCCESS ? RegDeleteValueW(key, Widen(v.name.c_str()).c_str()) : opened;
        if (opened == ERROR_SUCCESS) RegCloseKey(key);
        if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND)
            failed->push_back(Shown(v.root, v.key, &v.name));
    }
    RemoveEmptyKeys(record.registryKeys, view, failed);
}

}  // namespace reference_engine
