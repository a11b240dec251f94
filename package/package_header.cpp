#include "package/package_header.h"

#include "stub/stub_block.h"

void ReadPackageHeader(HFILE archive, LPSTR strings) {
    BYTE reserved;
    _lread(archive, &reserved, 1);
    _lread(archive, gStub.abHeaderFlags, 4);
    _lread(archive, gStub.aColors, 12);
    _lread(archive, gStub.abHeaderExtra, 8);
    _lread(archive, gStub.alSizes, 64);
    // bCharSet, bPointSize and cbStrings are adjacent in the StubBlock.
    _lread(archive, &gStub.bCharSet, 3);
    if (gStub.abHeaderFlags[3] & HF3_SHOW_BACKGROUND) gStub.fShowBackground = 1;
    gStub.pszStrings = strings;
    // cbStrings is at most 255, so the last byte of the 256-byte buffer is
    // always a terminator, and a short or cut block leaves zeros behind it.
    for (int i = 0; i < 256; ++i) strings[i] = 0;
    _lread(archive, strings, gStub.cbStrings);
}
