// UTF-8 and UTF-16 at the engine's boundary with Windows (wide_text.h).
#include "engine/reference/wide_text.h"

namespace reference_engine {

namespace {

// The stub ends the tail it hands over at this character: a redirected
// run carries the stub's own words after it.
const wchar_t kRedirectMark = 0x7F;

}  // namespace

Wide::Wide(const char *utf8) : text_(Widen(utf8)) {}

std::string Utf8Of(const wchar_t *wide) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out((size_t)bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &out[0], bytes, nullptr, nullptr);
    out.resize((size_t)bytes - 1);
    return out;
}

// MB_ERR_INVALID_CHARS: malformed UTF-8 is refused, never turned into
// replacement characters that would name another file.
std::wstring Widen(const char *text) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (n <= 1) return std::wstring();
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &out[0], n);
    out.resize((size_t)n - 1);
    return out;
}

std::wstring WidenAnsi(const char *ansi) {
    int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    if (n <= 1) return std::wstring();
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, &out[0], n);
    out.resize((size_t)n - 1);
    return out;
}

// WC_ERR_INVALID_CHARS refuses a lone surrogate instead of replacing it.
bool Narrow(const wchar_t *text, std::string *out) {
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    out->assign((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, &(*out)[0], n, nullptr, nullptr);
    out->resize((size_t)n - 1);
    return true;
}

std::string Utf8OfAnsi(const char *ansi) {
    return Utf8Of(WidenAnsi(ansi).c_str());
}

// WC_NO_BEST_FIT_CHARS: a character without its own place must not pass
// for a look-alike, which would name another file.
static bool FitsAnsiCodePage(const wchar_t *text) {
    BOOL defaulted = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &defaulted);
    return bytes > 0 && !defaulted;
}

std::wstring AnsiExactPath(const wchar_t *path) {
    if (FitsAnsiCodePage(path)) return path;
    wchar_t shortPath[MAX_PATH];
    DWORD n = GetShortPathNameW(path, shortPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !FitsAnsiCodePage(shortPath)) return std::wstring();
    return shortPath;
}

// The program's name is skipped as the stub skips it: quoted, to its
// closing quote; else to the first blank.
std::string EngineCommandTail() {
    const wchar_t *p = GetCommandLineW();
    if (p == nullptr) return std::string();
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p == L'"') ++p;
    } else {
        while (*p && *p != L' ') ++p;
    }
    while (*p == L' ') ++p;
    const wchar_t *end = p;
    while (*end && *end != kRedirectMark) ++end;
    return Utf8Of(std::wstring(p, end).c_str());
}

}  // namespace reference_engine
