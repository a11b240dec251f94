// Arbitrary bytes as the splash bitmap and as the header's strings block:
// whatever the window code decides to draw from them must lie within them.
// Each buffer is a copy of exactly its size, so that AddressSanitizer sees
// any read past its end.
#include "display/display_math.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Touches every byte in [offset, offset + length) of `buffer`.
static unsigned Touch(const uint8_t *buffer, size_t offset, size_t length) {
    unsigned sum = 0;
    for (size_t i = 0; i < length; i++) sum += buffer[offset + i];
    return sum;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t *dib = (uint8_t *)malloc(size ? size : 1);
    memcpy(dib, data, size);
    SplashDib info;
    volatile unsigned sink = 0;
    if (ReadSplashDib(dib, (LONG)size, &info)) {
        if (size < DIB_HEADER_BYTES) abort();
        sink += Touch(dib, 0, DIB_HEADER_BYTES);
        // The palette reads entries from behind the header on, as many as are held.
        if (info.paletteEntriesHeld > info.paletteEntries) abort();
        sink += Touch(dib, DIB_HEADER_BYTES, DIB_COLOR_BYTES * (size_t)info.paletteEntriesHeld);
        if (info.drawable) {
            // The drawing call reads the header and colour table up to the
            // pixel rows, then every row.
            size_t stride = (((size_t)info.width * info.bitCount + 31) / 32) * 4;
            size_t end = (size_t)info.bitsOffset + stride * (size_t)info.rows;
            if (end > size) abort();
            sink += Touch(dib, 0, end);
        }
    }
    free(dib);

    // The same bytes, up to 255 of them, as the strings block.
    size_t cb = size > 255 ? 255 : size;
    char *block = (char *)malloc(cb ? cb : 1);
    memcpy(block, data, cb);
    HeaderString strings[3];
    SplitHeaderStrings(block, (UINT)cb, strings);
    for (const HeaderString &s : strings) {
        if (s.offset > cb || s.length > cb - s.offset) abort();
        sink += Touch((const uint8_t *)block, s.offset, s.length);
    }
    free(block);
    (void)sink;
    return 0;
}
