// Arbitrary bytes as an .ico file, through the reader `trnx build` uses for
// package.icon: every fault is an IconError naming it; what is taken lies
// within the file and agrees with its directory.
#include "tools/library/icon.h"

#include <stdint.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    try {
        std::vector<trnx::lib::IconImage> images = trnx::lib::ReadIcoFile(file);
        size_t total = 0;
        for (const trnx::lib::IconImage &image : images) {
            if (image.bytes.empty() || image.planes == 0 || image.bitCount == 0) __builtin_trap();
            total += image.bytes.size();
        }
        // The images do not overlap: together they fit beside the directory.
        if (images.empty() || total + 6 + 16 * images.size() > size) __builtin_trap();
        trnx::lib::MissingCommonSides(images);
    } catch (const trnx::lib::IconError &) {
    }
    return 0;
}
