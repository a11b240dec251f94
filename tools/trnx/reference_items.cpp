#include "tools/trnx/reference_items.h"

#include "engine/reference/install_script.h"

#include <memory>

namespace trnx {

std::optional<std::vector<lib::ScriptItem>> ReferenceScriptItems(const std::vector<uint8_t> &script) {
    // The parsed script holds fixed-size text fields of a few kilobytes:
    // on the heap, not the stack.
    auto parsed = std::make_unique<InstallScript>();
    char why[SCRIPT_WHY_ROOM];
    if (ParseInstallScript((const char *)script.data(), (long)script.size(), parsed.get(), why) != 0)
        return std::nullopt;
    std::vector<lib::ScriptItem> items;
    for (const ScriptFile &file : parsed->files)
        // The engine takes its script's names in code page 1252, its
        // single-byte file calls' code page; the reader decodes them.
        items.push_back({file.szName, lib::NameEncoding::CodePage1252, false, file.lPacked, file.lUnpacked,
                         (uint32_t)file.lCrc});
    return items;
}

}  // namespace trnx
