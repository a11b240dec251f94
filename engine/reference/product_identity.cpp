// A product's id and version (product_identity.h).
#include "engine/reference/product_identity.h"

namespace {

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool IsProductId(const char *text, size_t length) {
    // A null, empty or too-long text is refused before any character is read; the braces of the
    // GUID form count toward the limit.
    if (text == nullptr || length == 0 || length > PRODUCT_ID_LIMIT) return false;
    if (text[0] == '{') {
        // The GUID form: braces around a plain id, nothing outside them.
        if (length < 3 || text[length - 1] != '}') return false;
        ++text;
        length -= 2;
    }
    // The first character, inside any braces, must be a letter or digit, so ".a" and "{-x}" are
    // refused.
    if (!IsAsciiAlnum(text[0])) return false;
    for (size_t i = 1; i < length; ++i)
        if (!IsAsciiAlnum(text[i]) && text[i] != '.' && text[i] != '-' && text[i] != '_') return false;
    return true;
}

bool ParseProductVersion(const char *text, size_t length, ProductVersion *out) {
    // Five digits reach 99999; the part's limit is checked after them.
    static const int kDigitsLimit = 5;
    if (text == nullptr) return false;
    ProductVersion v = {};
    size_t i = 0;
    for (;;) {
        // A fifth part is refused before it is read, so "1.2.3.4.5" fails.
        if (v.count == PRODUCT_VERSION_PARTS) return false;
        unsigned part = 0;
        int digits = 0;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
            // Stopping at six digits keeps `part` from overflowing; "65536" has five digits and is
            // refused by the limit below.
            if (++digits > kDigitsLimit) return false;
            part = part * 10 + (unsigned)(text[i] - '0');
        }
        // No digits means an empty part, as in "", "1..2", "1." or ".1".
        if (digits == 0 || part > PRODUCT_VERSION_PART_LIMIT) return false;
        v.parts[v.count++] = part;
        if (i == length) break;
        if (text[i] != '.') return false;
        ++i;
    }
    *out = v;
    return true;
}

int CompareProductVersions(const ProductVersion &a, const ProductVersion &b) {
    for (int i = 0; i < PRODUCT_VERSION_PARTS; ++i) {
        // Parts compare as numbers and missing ones read as 0: 1.10 is newer than 1.9, and 1.2
        // equals 1.2.0.
        unsigned x = i < a.count ? a.parts[i] : 0, y = i < b.count ? b.parts[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}
