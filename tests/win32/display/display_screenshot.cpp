// Puts up the windows as an installation starts them, with the example
// package's settings (framed background in placement mode 0, blue to black,
// 8-point bold title and text over a 300 x 110 bitmap),
// shows the background behind the splash as an engine would, and writes a
// capture of the whole screen.
//
//   display_screenshot [--four-bit] [output.bmp]
//
// The splash has 24 bits per pixel and so brings no palette: the bands take
// their gradient colours.  --four-bit gives it 4 bits per pixel, as in the
// example package; its 16-entry palette then colours bands 0 to 15 by their
// numbers, and the bands past it keep their gradient colours.
// Exits 0 when the capture shows the splash's corners at the centre of the
// background and the gradient's top band beside it, else 1.
#include "display_fixture.h"
#include "tests/common/example_flags.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace display_test;

namespace {

// A small picture: diagonal light-to-dark shades with a darker frame, so a
// person can see the bitmap's edges and its orientation (light at the top
// left).
std::vector<BYTE> Picture(WORD bits) {
    const LONG width = 300, height = 110;
    TestDib dib = MakeTestDib(width, height, bits, false);
    BYTE *pixels = dib.bytes.data() + 40 + (bits == 4 ? 64 : 0);
    if (bits == 4) {
        for (int i = 0; i < 16; i++) {
            BYTE *quad = dib.bytes.data() + 40 + 4 * i;
            quad[0] = (BYTE)(240 - i * 12);  // blue
            quad[1] = (BYTE)(200 - i * 11);  // green
            quad[2] = (BYTE)(120 - i * 7);   // red
        }
    }
    size_t row = ((size_t)width * bits + 31) / 32 * 4;
    for (LONG y = 0; y < height; y++) {
        BYTE *line = pixels + row * (height - 1 - y);
        for (LONG x = 0; x < width; x++) {
            int shade = (x + 2 * y) * 15 / (width + 2 * height);
            if (x < 3 || y < 3 || x >= width - 3 || y >= height - 3) shade = 15;
            if (bits == 4) {
                BYTE &b = line[x / 2];
                b = (BYTE)((x & 1) ? (b & 0xF0) | shade : (b & 0x0F) | shade << 4);
            } else {
                line[3 * x] = (BYTE)(240 - shade * 12);
                line[3 * x + 1] = (BYTE)(200 - shade * 11);
                line[3 * x + 2] = (BYTE)(120 - shade * 7);
            }
        }
    }
    return dib.bytes;
}

}  // namespace

int main(int argc, char **argv) {
    bool fourBit = false;
    std::string output = "splash-screenshot.bmp";
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--four-bit") == 0) fourBit = true;
        else output = argv[i];
    }

    std::vector<BYTE> dib = Picture(fourBit ? 4 : 24);
    std::string strings = HeaderStrings("MS Sans Serif", "Welcome to the Example Application Setup",
                                        "Please wait while the installation starts.");
    const short colours[6] = {0, 0, 255, 0, 0, -255};

    ResetDisplay();
    gPriv.pszClassName = gPriv.szClassName;
    gStub.abHeaderFlags[0] = EXAMPLE_FLAG0;
    for (int i = 0; i < 6; i++) gStub.aColors[i] = colours[i];
    gStub.bPointSize = 8;
    gStub.pSplashDib = dib.data();
    gStub.alSizes[SIZE_SPLASH_DECODED] = (LONG)dib.size();
    gStub.pszStrings = strings.data();
    gStub.cbStrings = (BYTE)strings.size();

    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!RegisterStubClass(instance) || !CreateStubWindows(instance) || gStub.hwndSplash == nullptr) {
        std::fprintf(stderr, "the windows could not be made\n");
        return 1;
    }
    // The engine shows the background later; shown right behind the splash
    // and without activation, it leaves the splash in front.
    SetWindowPos(gPriv.hwndBackground, gStub.hwndSplash, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(gPriv.hwndBackground);
    // Let the display server catch up with what was painted.
    for (int i = 0; i < 20; i++) {
        PumpMessages();
        Sleep(50);
    }

    Capture screen = CaptureScreen();
    if (!SaveBmp(screen, output)) {
        std::fprintf(stderr, "could not write %s\n", output.c_str());
        return 1;
    }
    std::printf("wrote %s (%ldx%ld)\n", output.c_str(), screen.width, screen.height);

    // The splash's frame at its centred place, the gradient's first band at
    // the top of the background's client area.
    RECT splash, client;
    GetWindowRect(gStub.hwndSplash, &splash);
    GetClientRect(gPriv.hwndBackground, &client);
    POINT origin = {0, 0};
    ClientToScreen(gPriv.hwndBackground, &origin);
    const DWORD frame = (DWORD)(120 - 15 * 7) << 16 | (DWORD)(200 - 15 * 11) << 8 | (DWORD)(240 - 15 * 12);
    // Centred by the client size alone, in screen coordinates.
    bool ok = splash.left == (client.right - 300) / 2 && splash.top == (client.bottom - 110) / 2 &&
              screen.At(splash.left + 1, splash.top + 1) == frame &&
              screen.At(splash.right - 2, splash.bottom - 2) == frame;
    LONG bandX = origin.x + 2, bandY = origin.y + 2;
    DWORD band = screen.At(bandX, bandY);
    // The first band is blue 255, or the splash palette's entry 0.
    bool bandOk = band == (fourBit ? 0x78C8F0u : 0x0000FFu);
    if (!ok || !bandOk) {
        std::fprintf(stderr, "splash at %ld,%ld: %06lx, background at %ld,%ld: %06lx\n",
                     splash.left, splash.top, screen.At(splash.left + 1, splash.top + 1), bandX,
                     bandY, band);
        return 1;
    }
    return 0;
}
