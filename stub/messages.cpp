#include "stub/messages.h"

#include "record/stub_record.h"

void AppendBounded(LPSTR out, UINT size, UINT *used, LPCSTR src) {
    UINT n = *used;
    while (*src && n + 1 < size) out[n++] = *src++;
    out[n] = '\0';
    *used = n;
}

void ComposeInitError(LPSTR out, LPCSTR text, LPCSTR systemText) {
    UINT used = 0;
    out[0] = '\0';
    AppendBounded(out, STUB_MESSAGE_SIZE, &used, gPriv.szInitPrefix);
    AppendBounded(out, STUB_MESSAGE_SIZE, &used, text);
    // With no system text there is nothing to separate, so no blank either.
    if (systemText && *systemText) {
        AppendBounded(out, STUB_MESSAGE_SIZE, &used, " ");
        AppendBounded(out, STUB_MESSAGE_SIZE, &used, systemText);
    }
}
