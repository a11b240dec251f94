// make_demo_splash: draws the demo package's splash, 360 x 120 pixels at 8
// bits per pixel, and writes it as a bitmap file.
//
//   make_demo_splash OUT.BMP
//
// When the splash has a palette, the stub fills band i of the background's
// 96-band gradient with entry i of that palette.  So entries 0 to 95 hold
// the gradient itself, computed as the stub computes it from the package's
// colours (start 0,0,255 and change 0,0,-255: blue at the top to black at
// the bottom, the package maker's default), and the picture uses entries 96
// and up.  The stub draws the title at 8,6 and the text centred in the
// lower half, in white, over the picture.
#include <cstdio>
#include <cstdint>
#include <vector>

namespace {

const int kWidth = 360, kHeight = 120;
const int kStart[3] = {0, 0, 255}, kChange[3] = {0, 0, -255};  // r, g, b

// Picture colours, after the 96 gradient entries.
enum {
    kRamp = 96,         // 64 shades of deep blue, 96..159
    kRampShades = 64,
    kWhite = 160,
    kYellow,            // the rule under the title
    kLightBlue,
    kOrange,
    kShadow,
};

void Put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = (uint8_t)v, b[at + 1] = (uint8_t)(v >> 8);
}
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.BMP\n", argv[0]);
        return 2;
    }
    // Colour table as blue, green, red, 0.
    std::vector<uint8_t> palette(256 * 4, 0);
    auto set = [&](int i, int r, int g, int b) {
        palette[i * 4 + 0] = (uint8_t)Clamp(b);
        palette[i * 4 + 1] = (uint8_t)Clamp(g);
        palette[i * 4 + 2] = (uint8_t)Clamp(r);
    };
    for (int i = 0; i < 96; ++i)
        set(i, kStart[0] + kChange[0] * i / 95, kStart[1] + kChange[1] * i / 95, kStart[2] + kChange[2] * i / 95);
    for (int i = 0; i < kRampShades; ++i)  // (30,60,170) down to (4,10,60)
        set(kRamp + i, 30 - i * 26 / 63, 60 - i * 50 / 63, 170 - i * 110 / 63);
    set(kWhite, 255, 255, 255);
    set(kYellow, 255, 220, 0);
    set(kLightBlue, 120, 170, 255);
    set(kOrange, 255, 140, 0);
    set(kShadow, 0, 0, 30);

    const int stride = (kWidth + 3) / 4 * 4;
    std::vector<uint8_t> bits((size_t)stride * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {  // y counts from the top
        for (int x = 0; x < kWidth; ++x) {
            // A diagonal ramp, lighter at the top left.
            int shade = (y * 44) / kHeight + (x * 19) / kWidth;
            int c = kRamp + (shade < kRampShades ? shade : kRampShades - 1);
            if (y >= 30 && y < 33 && x >= 8 && x < kWidth - 8) c = kYellow;
            // Three squares in the top right corner, each with a shadow.
            for (int k = 0; k < 3; ++k) {
                int left = kWidth - 66 + k * 18, top = 8;
                if (x >= left + 2 && x < left + 16 && y >= top + 2 && y < top + 16) c = kShadow;
            }
            for (int k = 0; k < 3; ++k) {
                int left = kWidth - 66 + k * 18, top = 8;
                if (x >= left && x < left + 14 && y >= top && y < top + 14)
                    c = k == 0 ? kOrange : k == 1 ? kYellow : kLightBlue;
            }
            if (x < 2 || y < 2 || x >= kWidth - 2 || y >= kHeight - 2) c = kWhite;
            else if (x < 3 || y < 3 || x >= kWidth - 3 || y >= kHeight - 3) c = kLightBlue;
            bits[(size_t)(kHeight - 1 - y) * stride + x] = (uint8_t)c;  // bottom-up rows
        }
    }

    const size_t offBits = 14 + 40 + palette.size();
    std::vector<uint8_t> file(offBits + bits.size(), 0);
    file[0] = 'B', file[1] = 'M';
    Put32(file, 2, (uint32_t)file.size());
    Put32(file, 10, (uint32_t)offBits);
    Put32(file, 14, 40);                      // biSize
    Put32(file, 18, kWidth);                  // biWidth
    Put32(file, 22, kHeight);                 // biHeight
    Put16(file, 26, 1);                       // biPlanes
    Put16(file, 28, 8);                       // biBitCount
    Put32(file, 34, (uint32_t)bits.size());   // biSizeImage
    // biClrUsed 0: all 256 entries, as both the palette and the drawing
    // take them.
    std::copy(palette.begin(), palette.end(), file.begin() + 54);
    std::copy(bits.begin(), bits.end(), file.begin() + (long)offBits);
    FILE *out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
