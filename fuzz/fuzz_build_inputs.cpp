// What trnx build reads from its user: the description (TOML) and the
// splash picture (a PNG in either of its forms, or a bitmap).  The first
// byte picks the reader; any input must end in a description, a bitmap, or
// an InputError, never a crash, a hang or a read out of bounds.
#include "tools/trnx/description.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/splash.h"

#include <cstddef>
#include <cstdint>
#include <new>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    trnx::SplashOptions options;  // the default gradient; a 24-bit bitmap
    trnx::SplashOptions palette;
    palette.palette = true;        // the 8-bit form, through the quantiser
    try {
        switch (data[0] % 4) {
        case 0:
            trnx::ParseDescription(std::string((const char *)data + 1, size - 1), "/fuzz/package.toml");
            break;
        case 1:
            trnx::SplashFromFile(std::vector<uint8_t>(data + 1, data + size), "/fuzz/splash.png", options);
            break;
        case 2:
            trnx::SplashFromFile(std::vector<uint8_t>(data + 1, data + size), "/fuzz/splash.bmp", options);
            break;
        default:
            trnx::SplashFromFile(std::vector<uint8_t>(data + 1, data + size), "/fuzz/splash.png", palette);
            break;
        }
    } catch (const trnx::CommandError &) {
    }
    return 0;
}
