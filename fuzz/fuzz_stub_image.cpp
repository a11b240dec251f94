// Arbitrary bytes as a stub image, through the PE reader the tools use:
// the payload-offset word, the header summary, the resources and the
// version block.  Every fault is an ImageError; nothing is read outside
// the bytes.
#include "package/stub_image.h"

#include <stdint.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    try {
        trnx::FindPayloadOffsetWord(image);
    } catch (const trnx::ImageError &) {
    }
    try {
        trnx::ReadPeSummary(image);
    } catch (const trnx::ImageError &) {
    }
    try {
        for (const trnx::PeResource &r : trnx::ReadPeResources(image)) {
            if (r.fileOffset > image.size() || r.size > image.size() - r.fileOffset) __builtin_trap();
            if (r.type != 16) continue;  // the version block
            try {
                trnx::ReadVersionInfo(image, r);
            } catch (const trnx::ImageError &) {
            }
        }
    } catch (const trnx::ImageError &) {
    }
    return 0;
}
