// Single-byte and wide text (wide_text.h).
#include "engine/reference/wide_text.h"

#include "platform/win32.h"

namespace reference_engine {

std::wstring Widen(const char *text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 1) return std::wstring();
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    out.resize((size_t)n - 1);
    return out;
}

bool Narrow(const wchar_t *text, std::string *out) {
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return false;
    out->assign((size_t)n, '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &(*out)[0], n, nullptr, &lossy);
    out->resize((size_t)n - 1);
    return !lossy;
}

}  // namespace reference_engine
