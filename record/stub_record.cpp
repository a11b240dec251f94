// The one instance of the stub's global record.  It is constant-initialised
// (no code runs to set it up, there is no run-time start-up), so it lands in
// the image's initialised data with the StubBlock all zero.
#include "record/stub_record.h"

StubRecord gStubRecord = {
    {
        0xFFFFFFFFu,
        // Code-length code order, RFC 1951 section 3.2.7.
        {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15},
        // Base lengths of symbols 257..285, then 0 for the unused 286, 287.
        {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
         35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0, 0},
        // Extra bits of symbols 257..285; 99 marks 286 and 287 invalid.
        {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
         3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99},
        // Base distances of codes 0..29.
        {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
         257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577},
        // Extra bits of distance codes 0..29.
        {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13},
        {0x0000, 0x0001, 0x0003, 0x0007, 0x000f, 0x001f, 0x003f, 0x007f, 0x00ff,
         0x01ff, 0x03ff, 0x07ff, 0x0fff, 0x1fff, 0x3fff, 0x7fff, 0xffff},
        9,
        6,
        PAYLOAD_MARKER_BYTES,
        // Replaced after linking by the length of the image; until then a
        // value no real image has, so an unpatched stub is easy to spot.
        0x7FFFFFFF,
        gStubRecord.priv.szClassName,
        STUB_CLASS_NAME,
        STUB_TEXT_INIT_PREFIX,
        STUB_TEXT_CAPTION,
        STUB_TEXT_SIZE_FORMAT,
        STUB_TEXT_EXTRACT_FORMAT,
        STUB_TEXT_DLLS_MISSING,
        nullptr,
        nullptr,
        nullptr,
        0,
    },
    {},
};
