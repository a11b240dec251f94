// The builder's side of the reference engine's installation script
// (engine/reference/install_script.h): the `file` lines carry each item's
// size in the package, decoded length and CRC-32, which only the builder
// knows once it has compressed the items.
#ifndef TRNX_TOOLS_TRNX_REFERENCE_SCRIPT_H
#define TRNX_TOOLS_TRNX_REFERENCE_SCRIPT_H

#include <cstdint>
#include <string>
#include <vector>

namespace trnx {

// What the engine must know of one of its items.
struct ScriptItemFacts {
    uint64_t packed = 0;    // bytes in the package, framing included
    uint64_t unpacked = 0;  // decoded length
    uint32_t crc = 0;       // CRC-32 of the decoded bytes
};

// One `file` line: "file PACKED UNPACKED CRC NAME" with the CRC as 8
// upper-case hexadecimal digits and '\' as the name's separator.
std::string ScriptFileLine(const ScriptItemFacts &facts, const std::string &name);

// One `folder` line: "folder NAME" with '\' as the name's separator.
std::string ScriptFolderLine(const std::string &name);

// A licence's script lines (engine/reference/page_lines.h): a
// `licence-line` for each line of `text` (UTF-8, checked by the caller;
// "\n" or "\r\n" breaks, no break needed at its end), its longer lines
// cut into `licence-more` lines of at most kLicenceChunk bytes, never
// inside a character.
std::vector<std::string> LicenceLines(const std::string &text);

// The number of `file` lines with a "?" in place of one of their numbers:
// the items a hand-written script expects the builder to describe.
size_t CountMarkedFileLines(const std::string &script);

// Completes a hand-written script: in each `file` line with a "?" in
// place of one of its three numbers ("file ? ? ? NAME"), every "?" becomes
// that number of the next item in `items`, in order.  Other lines are kept
// as they are.  Returns the number of lines completed in `*filled`; more
// marked lines than items leave the rest unchanged.
std::string FillScriptSizes(const std::string &script, const std::vector<ScriptItemFacts> &items,
                            size_t *filled = nullptr);

}  // namespace trnx

#endif
