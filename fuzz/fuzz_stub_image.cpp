// Arbitrary bytes as a stub image, through the PE reader the tools use:
// the payload-offset word, the header summary, the resources and the
// version block.  Every fault is an ImageError; nothing is read outside
// the bytes.
#include "tools/library/stub_image.h"

#include <stdint.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    try {
        trnx::lib::FindPayloadOffsetWord(image);
    } catch (const trnx::lib::ImageError &) {
    }
    try {
        trnx::lib::ReadPeSummary(image);
    } catch (const trnx::lib::ImageError &) {
    }
    try {
        for (const trnx::lib::PeResource &r : trnx::lib::ReadPeResources(image)) {
            if (r.fileOffset > image.size() || r.size > image.size() - r.fileOffset) __builtin_trap();
            if (r.type != 16) continue;  // the version block
            try {
                trnx::lib::ReadVersionInfo(image, r);
            } catch (const trnx::lib::ImageError &) {
            }
        }
    } catch (const trnx::lib::ImageError &) {
    }
    return 0;
}
