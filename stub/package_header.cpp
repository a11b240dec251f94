#include "stub/package_header.h"

#include "record/stub_record.h"

// The header's field groups land in the StubBlock fields of the same size.
static_assert(sizeof gStub.abHeaderFlags == HEADER_FLAG_BYTES, "flag bytes");
static_assert(sizeof gStub.aColors == HEADER_EXTRA_AT - HEADER_COLORS_AT, "colours");
static_assert(sizeof gStub.abHeaderExtra == HEADER_SIZES_AT - HEADER_EXTRA_AT, "extra bytes");
static_assert(sizeof gStub.alSizes == HEADER_CHARSET_AT - HEADER_SIZES_AT, "size table");
// bCharSet, bPointSize and cbStrings are adjacent in the StubBlock, as in
// the header, and read with one call.
static_assert(offsetof(StubBlock, bPointSize) - offsetof(StubBlock, bCharSet) ==
                  HEADER_POINT_SIZE_AT - HEADER_CHARSET_AT, "point size");
static_assert(offsetof(StubBlock, cbStrings) - offsetof(StubBlock, bCharSet) ==
                  HEADER_STRINGS_LENGTH_AT - HEADER_CHARSET_AT, "strings length");

void ReadPackageHeader(HFILE archive, LPSTR strings) {
    BYTE reserved;
    _lread(archive, &reserved, HEADER_FLAGS_AT - HEADER_RESERVED_AT);
    _lread(archive, gStub.abHeaderFlags, sizeof gStub.abHeaderFlags);
    _lread(archive, gStub.aColors, sizeof gStub.aColors);
    _lread(archive, gStub.abHeaderExtra, sizeof gStub.abHeaderExtra);
    _lread(archive, gStub.alSizes, sizeof gStub.alSizes);
    _lread(archive, &gStub.bCharSet, PACKAGE_HEADER_FIXED_SIZE - HEADER_CHARSET_AT);
    if (gStub.abHeaderFlags[3] & HF3_SHOW_BACKGROUND) gStub.fShowBackground = 1;
    gStub.pszStrings = strings;
    // cbStrings is at most 255, so the last byte of the 256-byte buffer is
    // always a terminator, and a short or cut block leaves zeros behind it.
    for (int i = 0; i < HEADER_STRINGS_MAX + 1; ++i) strings[i] = 0;
    _lread(archive, strings, gStub.cbStrings);
}
