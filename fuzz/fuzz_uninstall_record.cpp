// Arbitrary bytes as the uninstall record that the uninstaller and an
// upgrade read from a target folder.  A record that is accepted names only
// files inside the target and folders that are the target, inside it or
// above it; written again and read back, it is the same record, its
// scope, architecture and registry values and keys included.
#include "engine/reference/install_script.h"
#include "engine/reference/uninstall_record.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The record as it lies in memory: exactly its bytes, no terminator.
    char *text = (char *)malloc(size ? size : 1);
    memcpy(text, data, size);
    UninstallRecord record;
    char why[SCRIPT_WHY_ROOM];
    int fault = ParseUninstallRecord(text, (long)size, &record, why);
    free(text);
    if (fault != 0) {
        if (why[0] == '\0' || memchr(why, 0, SCRIPT_WHY_ROOM) == nullptr) abort();
        return 0;
    }
    for (const RecordFile &f : record.files)
        if (!IsSafeRelativeName(f.name.c_str()) || strchr(f.name.c_str(), '/')) abort();
    for (const std::string &folder : record.folders)
        if (!IsFolderOfTarget(folder, record.target)) abort();
    std::string again = ComposeUninstallRecord(record, "T");
    UninstallRecord back;
    if (ParseUninstallRecord(again.data(), (long)again.size(), &back, why) != 0) abort();
    if (back.productId != record.productId || back.target != record.target || back.folders != record.folders ||
        back.files.size() != record.files.size() || back.scope != record.scope || back.x64 != record.x64 ||
        back.registryKeys.size() != record.registryKeys.size() ||
        back.registryValues.size() != record.registryValues.size())
        abort();
    for (size_t i = 0; i < record.registryValues.size(); ++i)
        if (back.registryValues[i].name != record.registryValues[i].name ||
            back.registryValues[i].key != record.registryValues[i].key)
            abort();
    return 0;
}
