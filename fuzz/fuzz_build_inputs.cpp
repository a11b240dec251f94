// What trnx build reads from its user: the description (TOML) and the
// splash picture (PNG or bitmap).  The first byte picks the reader; any
// input must end in a description, a bitmap, or an InputError, never a
// crash, a hang or a read out of bounds.
#include "tools/trnx/description.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/splash.h"

#include <cstddef>
#include <cstdint>
#include <new>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::array<int16_t, HEADER_COLORS> colors{0, 0, 255, 0, 0, -255};
    try {
        switch (data[0] % 3) {
        case 0:
            trnx::ParseDescription(std::string((const char *)data + 1, size - 1), "/fuzz/package.toml");
            break;
        case 1:
            trnx::SplashFromFile(std::vector<uint8_t>(data + 1, data + size), "/fuzz/splash.png", colors);
            break;
        default:
            trnx::SplashFromFile(std::vector<uint8_t>(data + 1, data + size), "/fuzz/splash.bmp", colors);
            break;
        }
    } catch (const trnx::CommandError &) {
    }
    return 0;
}
