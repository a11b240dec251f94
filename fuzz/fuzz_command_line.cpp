// Arbitrary bytes as the process command line (up to its first NUL): the
// program name is skipped, the switches read and a redirect applied as
// StubMain does it.  The tail stays inside the line, the archive path
// inside its buffer and ended by a NUL, and a path too long for it is
// refused, not cut.
#include "stub/command_line.h"
#include "record/stub_record.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static StubRecord gInitial;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memcpy(&gInitial, &gStubRecord, sizeof gStubRecord);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    memcpy(&gStubRecord, &gInitial, sizeof gStubRecord);
    // Exactly the line and its NUL, so that any read past it is seen.
    char *line = (char *)malloc(size + 1);
    memcpy(line, data, size);
    line[size] = '\0';
    size_t length = strlen(line);

    LPSTR tail = FindCommandTail(line);
    if (tail < line || tail > line + length) abort();
    ReadSwitches(tail);
    if (gStub.fSilent && gStub.fShowBackground) abort();

    char *archivePath = (char *)malloc(STUB_PATH_SIZE);
    strcpy(archivePath, "own-file.exe");
    LONG offsetBefore = gPriv.lPayloadOffset;
    LPCSTR longPath = nullptr;
    RedirectOutcome outcome = ApplyRedirect(tail, archivePath, &longPath);
    if (memchr(archivePath, 0, STUB_PATH_SIZE) == nullptr) abort();
    char *marker = (char *)memchr(line, STUB_REDIRECT_MARKER, length);
    switch (outcome) {
    case REDIRECT_NONE:
        if (gPriv.lPayloadOffset != offsetBefore || strcmp(archivePath, "own-file.exe") != 0) abort();
        if (marker && marker >= tail) abort();
        break;
    case REDIRECT_APPLIED:
        if (strlen(tail) > length) abort();
        break;
    case REDIRECT_PATH_TOO_LONG:
        if (longPath == nullptr || strlen(longPath) < STUB_PATH_SIZE) abort();
        if (strcmp(archivePath, "own-file.exe") != 0) abort();
        break;
    }
    free(archivePath);
    free(line);
    return 0;
}
