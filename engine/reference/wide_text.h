// Text between the engine's single-byte names (the script's, in the code
// page its file calls use) and the wide calls of the registry and of the
// uninstaller's files.
#ifndef TRNX_ENGINE_REFERENCE_WIDE_TEXT_H
#define TRNX_ENGINE_REFERENCE_WIDE_TEXT_H

#include <string>

namespace reference_engine {

// `text` (the system's ANSI code page, as the engine's single-byte file
// calls take it) in UTF-16; "" for "" or text the code page cannot read.
std::wstring Widen(const char *text);

// `text` (UTF-16) in the ANSI code page; false when a character has no
// place in it, so that no name is ever changed into another.
bool Narrow(const wchar_t *text, std::string *out);

}  // namespace reference_engine

#endif
