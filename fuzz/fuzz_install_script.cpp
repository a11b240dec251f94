// Arbitrary bytes as the reference engine's installation script and as its
// command tail.  A script that is accepted names only files that stay
// inside the target folder, and a product's id that is one, and registry
// values whose lines read back as they were; the tail's folder fits its
// buffer.
#include "engine/reference/install_script.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The script as it lies in memory: exactly its bytes, no terminator.
    char *text = (char *)malloc(size ? size : 1);
    memcpy(text, data, size);
    static InstallScript script;  // reset by the parser itself
    char why[SCRIPT_WHY_ROOM];
    int fault = ParseInstallScript(text, (long)size, &script, why);
    if (fault == 0) {
        // Only an uninstaller's script names no file, and it names its product.
        if (script.files.empty() != script.fUninstall) abort();
        if (script.fUninstall && !IsProductId(script.szProductId, strlen(script.szProductId))) abort();
        if (script.szIcon[0] && !IsSafeRelativeName(script.szIcon)) abort();
        for (const ScriptFile &f : script.files) {
            if (!IsSafeRelativeName(f.szName) || strchr(f.szName, '/')) abort();
            if (f.lPacked < 0 || f.lUnpacked < 0 || (f.lPacked == 0) != (f.lUnpacked == 0)) abort();
        }
        if (!IsSafeRelativeName(script.szLog)) abort();
        // Each registry value names a key below its root, a per-user
        // script's only under HKCU, and its line reads back as it was.
        for (const RegistryValue &v : script.registry) {
            if (!IsRegistryKeyPath(v.key.data(), v.key.size()) || !IsRegistryField(v.name)) abort();
            if (script.fPerUser && v.root != REGISTRY_HKCU) abort();
            std::string line = ComposeRegistryValueLine(v);
            RegistryValue back;
            const char *fault = nullptr;
            const char *at = line.c_str() + strlen("registry-value ");
            if (!ParseRegistryValueLine(at, line.c_str() + line.size(), &back, &fault) || back.type != v.type ||
                back.name != v.name || back.text != v.text || back.texts != v.texts || back.number != v.number ||
                back.bytes != v.bytes)
                abort();
        }
    } else if (why[0] == '\0' || memchr(why, 0, SCRIPT_WHY_ROOM) == nullptr) {
        abort();
    }
    free(text);

    // The same bytes, up to a NUL, as the command tail and as a folder.
    char *line = (char *)malloc(size + 1);
    memcpy(line, data, size);
    line[size] = '\0';
    EngineTail tail;
    ReadEngineTail(line, &tail);
    if (memchr(tail.folder, 0, sizeof tail.folder) == nullptr) abort();
    if (tail.folderTooLong && tail.folder[0]) abort();
    IsAbsoluteFolder(line);
    free(line);
    return 0;
}
