// The header's strings block (format.h, HEADER_STRINGS_AT): the splash
// font's face name, the title and the text, each ended by a zero byte, in
// at most 255 bytes.  The stub's painting, the engines and the tools all
// find the three strings this one way.  Inline and free of any library, so
// that the freestanding stub and the engines include it as it is.
#ifndef TRNX_PACKAGE_HEADER_STRINGS_H
#define TRNX_PACKAGE_HEADER_STRINGS_H

// One of the three header strings, located within the strings block.
struct HeaderString {
    unsigned offset;            // first byte, from the start of the block
    unsigned length;            // bytes before its terminator or the block's end
};

// The font face name, the title and the text of a strings block of `size`
// bytes, each found without looking past the block.  A string that the
// block ends before its terminator runs to the end of the block; a string
// that does not begin within the block at all is empty and placed at the
// block's end.
inline void SplitHeaderStrings(const char *block, unsigned size, HeaderString out[3]) {
    unsigned at = 0;
    for (int i = 0; i < 3; i++) {
        unsigned start = at;
        if (block != nullptr) {
            while (at < size && block[at] != '\0') at++;
        }
        out[i].offset = start;
        out[i].length = at - start;
        if (at < size) at++;  // over the terminator
    }
}

#endif
