// Item names between a package's encoding and UTF-8.  A package spells its
// items' names in single bytes of code page 1252 (the reference engine's
// script, the ZIP local headers of packages trnx build made before it wrote
// UTF-8 there) or in UTF-8 (a ZIP local header whose general-purpose bit 11
// says so).  The tools' library gives every name to its callers in UTF-8,
// decoded here and nowhere else, so that another encoding is one more case
// of NameEncoding.  The code page's table and the strict UTF-8 decoder are
// the engines' own (package/text_encoding.h).  Names are compared here as
// Windows compares them (WindowsUpperCase, package/item_names.h).
#ifndef TRNX_TOOLS_LIBRARY_ITEM_NAME_ENCODING_H
#define TRNX_TOOLS_LIBRARY_ITEM_NAME_ENCODING_H

#include <optional>
#include <string>

namespace trnx::lib {

// How a package spells a name.
enum class NameEncoding {
    CodePage1252,  // one byte a character; every byte is one (see CodePage1252ToUtf8)
    Utf8,          // well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF
};

// `raw` as UTF-8; nothing when its bytes are not a name in `encoding`
// (only UTF-8 can be malformed).
std::optional<std::string> DecodeItemName(const std::string &raw, NameEncoding encoding);

// Code page 1252 text as UTF-8.  The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the code points of the
// same value, as Windows converts them, so that no byte is lost.
std::string CodePage1252ToUtf8(const std::string &text);

// UTF-8 `utf8` as code page 1252; false when it is malformed or holds a
// character the code page cannot hold.
bool Utf8ToCodePage1252(const std::string &utf8, std::string *out);

// True when `text` is well-formed UTF-8 (see NameEncoding::Utf8).
bool IsWellFormedUtf8(const std::string &text);

// The length of the well-formed UTF-8 character at byte `at` of `text`,
// with its code point in `code`; 0 when the bytes there are not one.
size_t Utf8CharacterAt(const std::string &text, size_t at, char32_t *code);

// `raw` for a message when it is not a name in its encoding: printable
// ASCII as it is, every other byte as \xNN.
std::string EscapedBytes(const std::string &raw);

// The UTF-8 name `utf8` as Windows compares names: each character upper-
// cased by WindowsUpperCase, '\' as the separator.  Two names with one
// folded form are one file on Windows.  A malformed name is folded byte
// for byte.
std::string FoldedAsWindowsCompares(const std::string &utf8);

}  // namespace trnx::lib

#endif
