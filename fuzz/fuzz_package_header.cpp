// Arbitrary bytes as the payload, read by the stub's header read from an
// in-memory file: the reads stay within the header's fixed part and its
// strings block, the strings buffer always ends in zeros, and a file that
// ends inside the header leaves the unread fields as they were.
#include "stub/package_header.h"
#include "platform/test_hooks.h"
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
    PlatformShapeMemoryReads(size ? data[0] % 8 : 0, 0);  // short reads too
    HFILE file = PlatformOpenMemoryFile(data, size);
    const size_t kRoom = HEADER_STRINGS_MAX + 1;  // the block and a terminator
    char *strings = (char *)malloc(kRoom);
    memset(strings, 0x5A, kRoom);
    ReadPackageHeader(file, strings);
    LONG end = _llseek(file, 0, FILE_CURRENT);
    if (end < 0 || end > PACKAGE_HEADER_FIXED_SIZE + HEADER_STRINGS_MAX) abort();
    if (strings[HEADER_STRINGS_MAX] != 0 || gStub.pszStrings != strings) abort();
    // Past what the strings block holds, the buffer is zeros.
    for (size_t i = gStub.cbStrings; i < kRoom; ++i)
        if (strings[i] != 0) abort();
    free(strings);
    _lclose(file);
    PlatformShapeMemoryReads(0, 0);
    return 0;
}
