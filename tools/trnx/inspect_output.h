// What info, list, test and extract print in common: package texts quoted
// for a terminal, JSON that is valid whatever bytes a package holds, an
// item's place and problems on one line, and the package's problems after
// a walk.
#ifndef TRNX_TOOLS_TRNX_INSPECT_OUTPUT_H
#define TRNX_TOOLS_TRNX_INSPECT_OUTPUT_H

#include "tools/library/package_reader.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace trnx {

// Keys in the order they were set, as a reader of the output expects them.
using Json = nlohmann::ordered_json;

// `text` from the package (UTF-8, as the reader gives names) in double
// quotes, with '"' and '\' escaped and every control character and every
// byte that is not UTF-8 as \xNN, so that it cannot upset a terminal.  A
// text longer than `shown` bytes (a damaged name length can make a name of
// 65535) is cut to its first `shown`, or fewer so as not to split a
// character, and "…(N bytes)".
constexpr size_t kShownNameBytes = 80;
std::string Quoted(const std::string &text, size_t shown = kShownNameBytes);
// The same without the quotes, for a name inside a message's own
// brackets (an item's place, a line of list).
std::string Shown(const std::string &text, size_t shown = kShownNameBytes);

// Prints `json` and a line end on standard output.  Names come decoded to
// UTF-8; other strings from a package may be any bytes, and JSON text must
// be UTF-8, so invalid sequences are replaced.
void PrintJson(const Json &json);

// An item as list --json and test --json show it: index, names, offset,
// sizes (null where unknown) and stored CRC-32.
Json ItemJson(const lib::PackageItem &item, const lib::ItemOutcome &outcome);

// An empty folder of the script as info, list, test and extract show it:
// its name with a trailing '\\', the separator the package's names use, so
// that it cannot be taken for a file (no file's name ends in one).
std::string FolderName(const lib::ScriptFolder &folder);
// As list --json and test --json show it, in their "folders" array (there
// only when the script makes any):
// {"name": "logs\\", "folder": true, "unpacked": 0}.
Json FolderJson(const lib::ScriptFolder &folder);

// "item N (NAME) at offset OFFSET", the place a message about an item names.
std::string ItemPlace(const lib::PackageItem &item);

// An item's problems on one line, separated by "; ".
std::string Joined(const std::vector<std::string> &problems);

// The problems of the package as a whole after a walk that decoded every
// item: the header's, the walk's, and the items that could not be reached
// when the walk stopped at an item whose end is unknown.
std::vector<std::string> PackageProblems(const lib::PackageReader &reader, const lib::WalkSummary &summary);

}  // namespace trnx

#endif
