// The engine's one boundary between its texts and Windows' wide calls.
// Every text the engine holds is UTF-8 (its script's reader hands on
// nothing else); Windows takes names of any character only through its
// wide (UTF-16) calls, so each call that takes or gives a name or a text
// converts here, and nowhere else.  A character past U+FFFF (an emoji)
// becomes a surrogate pair, two units, as Windows counts it.
#ifndef TRNX_ENGINE_REFERENCE_WIDE_TEXT_H
#define TRNX_ENGINE_REFERENCE_WIDE_TEXT_H

#include "platform/win32.h"

#include <string>

namespace reference_engine {

// Bytes for a path in UTF-8 with its NUL: MAX_PATH UTF-16 units, each at
// most three bytes.
const size_t kPathRoom = (MAX_PATH - 1) * 3 + 1;

// The UTF-8 `utf8` as UTF-16.  A malformed text gives an empty one (a file
// call then fails on it, and nothing is written under a mangled name).
class Wide {
  public:
    explicit Wide(const char *utf8);
    const wchar_t *c_str() const { return text_.c_str(); }

  private:
    std::wstring text_;
};

// The UTF-16 `wide` (NUL-ended) as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8Of(const wchar_t *wide);

// The UTF-8 `text` in UTF-16, for the calls that take a std::wstring's
// text (the registry's, the uninstaller's); "" for "" or malformed text.
std::wstring Widen(const char *text);

// The system's code page's `ansi` in UTF-16: for the package's own path,
// which the stub holds in that code page.
std::wstring WidenAnsi(const char *ansi);

// `text` (UTF-16) in UTF-8; false when it holds a lone surrogate, which no
// UTF-8 can hold, so that no name is ever changed into another.
bool Narrow(const wchar_t *text, std::string *out);

// The text the system's code page for programs that are not Unicode gives
// `ansi`, as UTF-8: for the stub's own paths (the package's), which it
// holds in that code page.
std::string Utf8OfAnsi(const char *ansi);

// `path` (UTF-16) in a form that the system's code page holds exactly,
// for the stub, which reads its command line and opens its package in that
// code page: the path itself when every character has a place there, else
// its short (8.3) form when that one fits (the file must exist); "" when
// neither does (a volume that keeps no short names).
std::wstring AnsiExactPath(const wchar_t *path);

// The engine's command tail in UTF-8, read from the process's wide
// command line (the stub hands its tail over in the system's code page,
// which cannot hold every folder's name): what follows the program's name
// and the blanks after it, up to the mark (0x7F) after which the stub
// keeps its own words for a redirected run.  For ReadEngineTail.
std::string EngineCommandTail();

}  // namespace reference_engine

#endif
