/*
 * Splits the command line: FindCommandTail skips the program name, ReadSwitches reads a leading
 * switch, and ApplyRedirect cuts the redirect out of the tail, moving the payload offset and
 * possibly the archive path.
 */
#include "stub/command_line.h"

#include "record/stub_record.h"

LPSTR FindCommandTail(LPSTR p) {
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p == '"') ++p;  // no blank is needed after the closing quote
    } else {
        while (*p && *p != ' ') ++p;
    }
    while (*p == ' ') ++p;
    return p;
}

void ReadSwitches(LPCSTR tail) {
    if (tail[0] != '/') return;
    if (tail[1] == 'S' || tail[1] == 's') gStub.fSilent = 1;
    if ((tail[1] == 'M' || tail[1] == 'm') && tail[2] == '4') gStub.fShowBackground = 1;
}

RedirectOutcome ApplyRedirect(LPSTR tail, LPSTR archivePath, LPCSTR *longPath) {
    LPSTR p = tail;
    while (*p && *p != STUB_REDIRECT_MARKER) ++p;
    if (!*p) return REDIRECT_NONE;

    *p++ = '\0';
    // Unsigned arithmetic gives the 32-bit wrap-around without overflow.
    DWORD number = 0;
    while (*p && *p != ' ') {
        // Example: "12" gives 0*10+1=1, then 1*10+2=12.
        number = number * 10u + (DWORD)(LONG)((signed char)*p - '0');
        ++p;
    }
    gPriv.lPayloadOffset = (LONG)((DWORD)gPriv.lPayloadOffset + number);

    if (*p != ' ') return REDIRECT_APPLIED;  // no path: the stub's own file
    ++p;
    int length = 0;
    while (p[length]) {
        // Reached only while p[259] is not a terminator, so paths of 260 or more characters are
        // refused and 259 fit.
        if (length == STUB_PATH_SIZE - 1) {
            *longPath = p;
            return REDIRECT_PATH_TOO_LONG;
        }
        ++length;
    }
    // Copies length+1 bytes, so the terminator comes along.
    for (int i = 0; i <= length; ++i) archivePath[i] = p[i];
    return REDIRECT_APPLIED;
}
