#include "stub/messages.h"
#include "stub/stub.h"
#include "record/stub_record.h"

void ReportInitError(LPCSTR text) {
    // Unattended: a box would wait for a person who is not there.
    if (gStub.fSilent) return;
    // Taken first: anything called below may change it.
    DWORD code = GetLastError();
    LPSTR systemText = nullptr;
    if (code != 0) {
        // Some system texts hold %1-style inserts; with no arguments to give,
        // they must be left as they are rather than expanded.
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0x400, (LPSTR)&systemText, 0, nullptr);
    }
    char message[STUB_MESSAGE_SIZE];
    ComposeInitError(message, text, systemText);
    if (systemText) LocalFree(systemText);
    MessageBoxA(gPriv.hwndBackground, message, gPriv.szCaption, MB_OK);
}
