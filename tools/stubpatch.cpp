// Post-link step of the stub image: writes the image's own length into the
// payload-offset word behind the marker, so that a package's header begins
// right after the image, then clears the linker's time stamps and stores
// the checksum, so that two builds of one commit give the same image.
// Fails when the marker is missing or ambiguous.
#include "package/bytes.h"
#include "tools/library/stub_image.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s STUB.EXE\n", argv[0]);
        return 2;
    }
    try {
        std::vector<uint8_t> image = trnx::ReadWholeFile(argv[1]);
        size_t word = trnx::lib::FindPayloadOffsetWord(image);
        trnx::StoreLe32(&image[word], (uint32_t)image.size());
        trnx::lib::SealImage(image);
        trnx::WriteWholeFile(argv[1], image);
        std::printf("%s: payload offset %zu (0x%zX) at file offset 0x%zX\n", argv[1], image.size(),
                    image.size(), word);
        return 0;
    } catch (const std::runtime_error &e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
}
