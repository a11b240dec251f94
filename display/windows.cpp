// The window class, the background and splash windows, and the splash
// palette.  Runs once, during start-up, before the engine is loaded.
#include "display/display.h"
#include "display/display_math.h"
#include "package/format.h"
#include "record/stub_record.h"

// Background styles: framed (caption, system menu, sizing frame and maximise
// box, but no minimise box) when the header flag HF0_FRAMED asks for it,
// else a caption-less popup that can still be sized.
#define BACKGROUND_FRAMED_STYLE (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX)
#define BACKGROUND_POPUP_STYLE (WS_POPUP | WS_THICKFRAME)

// The splash is made at a provisional place and size, then moved over the
// background's centre once that is known.
#define SPLASH_STYLE (WS_POPUP | WS_VISIBLE)
#define SPLASH_FIRST_Y 100
#define SPLASH_FIRST_HEIGHT 100

// A window title is one header string, at most 255 bytes with its
// terminator since the whole strings block is counted in one byte.
#define HEADER_STRING_ROOM 256

DWORD RegisterStubClass(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = 0;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(STUB_ICON_ID));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // Never used for painting, since the window procedure answers the erase
    // itself; it is what an erase would use.
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = gPriv.pszClassName;
    return RegisterClassA(&wc);
}

void ReadClientSize(void) {
    RECT client;
    GetClientRect(gPriv.hwndBackground, &client);
    gStub.cxScreen = client.right;
    gStub.cyScreen = client.bottom;
}

void CreateSplashPalette(const BYTE *dib) {
    SplashDib info;
    if (!ReadSplashDib(dib, gStub.alSizes[SIZE_SPLASH_DECODED], &info)) return;
    UINT entries = info.paletteEntries;
    if (entries == 0) return;

    // LOGPALETTE declares one entry; the block holds all of them.  It is
    // zero-filled, so entries that the bitmap's buffer does not reach stay
    // black rather than being read from beyond it.
    DWORD bytes = sizeof(LOGPALETTE) + (entries - 1) * sizeof(PALETTEENTRY);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    LOGPALETTE *palette = (LOGPALETTE *)GlobalLock(mem);
    if (palette != nullptr) {
        palette->palVersion = 0x300;
        palette->palNumEntries = (WORD)entries;
        const BYTE *quad = dib + DIB_HEADER_BYTES;
        for (UINT i = 0; i < info.paletteEntriesHeld; i++, quad += DIB_COLOR_BYTES) {
            palette->palPalEntry[i].peRed = quad[2];
            palette->palPalEntry[i].peGreen = quad[1];
            palette->palPalEntry[i].peBlue = quad[0];
            palette->palPalEntry[i].peFlags = 0;
        }
        gStub.hpalSplash = CreatePalette(palette);
    }
    GlobalUnlock(mem);
    GlobalFree(mem);
}

// Moves the hidden background to the screen's top left corner.
static void MoveBackground(LONG width, LONG height, UINT flags) {
    SetWindowPos(gPriv.hwndBackground, nullptr, 0, 0, width, height, flags);
}

// Places the background window by the placement mode, fSilent and
// fShowBackground, with cxScreen and cyScreen holding the screen size.
static void PlaceBackground(void) {
    HWND background = gPriv.hwndBackground;
    if (gStub.fSilent) {
        MoveBackground(gStub.cxScreen, gStub.cyScreen, SWP_NOZORDER);
        return;
    }
    switch (gStub.abHeaderFlags[0] & HF0_PLACEMENT_MASK) {
    case PLACEMENT_MAXIMISED:
        // Shown at once it is placed by maximising alone.
        if (gStub.fShowBackground) {
            ShowWindow(background, SW_SHOWMAXIMIZED);
        } else {
            MoveBackground(gStub.cxScreen, gStub.cyScreen, SWP_NOZORDER | SWP_NOACTIVATE);
            ShowWindow(background, SW_HIDE);
        }
        break;
    case PLACEMENT_TOP_THREE_QUARTERS:
        gStub.cyScreen = TopThreeQuarters(gStub.cyScreen);
        MoveBackground(gStub.cxScreen, gStub.cyScreen, SWP_NOZORDER);
        ShowWindow(background, gStub.fShowBackground ? SW_SHOW : SW_HIDE);
        break;
    case PLACEMENT_FULL_SCREEN:
        MoveBackground(gStub.cxScreen, gStub.cyScreen, SWP_NOZORDER);
        break;
    default:
        // PLACEMENT_AS_CREATED keeps the place and size the window was created with.
        break;
    }
}

// Makes the splash window over the centre of the background's client area,
// whose size cxScreen and cyScreen hold.  A buffer too short for the bitmap's
// header makes no splash at all, and a window that cannot be made is left
// alone; in both cases hwndSplash and fSplashTimer stay 0.
static void CreateSplashWindow(HINSTANCE instance) {
    SplashDib dib;
    if (!ReadSplashDib(gStub.pSplashDib, gStub.alSizes[SIZE_SPLASH_DECODED], &dib)) return;

    CreateSplashPalette(gStub.pSplashDib);

    // The title is the second header string; copied, so that a block that
    // ends before its terminator still gives a terminated title.
    HeaderString strings[3];
    SplitHeaderStrings(gStub.pszStrings, gStub.cbStrings, strings);
    char title[HEADER_STRING_ROOM];
    UINT length = strings[1].length < HEADER_STRING_ROOM ? strings[1].length : HEADER_STRING_ROOM - 1;
    for (UINT i = 0; i < length; i++) title[i] = gStub.pszStrings[strings[1].offset + i];
    title[length] = '\0';

    HWND splash = CreateWindowExA(0, gPriv.pszClassName, title, SPLASH_STYLE, CW_USEDEFAULT,
                                  SPLASH_FIRST_Y, CW_USEDEFAULT, SPLASH_FIRST_HEIGHT, nullptr,
                                  nullptr, instance, nullptr);
    gStub.hwndSplash = splash;
    if (splash == nullptr) return;

    // A top-down bitmap (negative height) takes the same room as a
    // bottom-up one of its height.
    SetWindowPos(splash, nullptr, CentreOffset(gStub.cxScreen, dib.width),
                 CentreOffset(gStub.cyScreen, dib.rows), dib.width, dib.rows, SWP_NOZORDER);
    UpdateWindow(splash);
    gStub.fSplashTimer = 1;
    SetTimer(splash, SPLASH_TIMER_ID, SPLASH_TIMER_PERIOD, nullptr);
}

int CreateStubWindows(HINSTANCE instance) {
    DWORD style = (gStub.abHeaderFlags[0] & HF0_FRAMED) ? BACKGROUND_FRAMED_STYLE
                                                                     : BACKGROUND_POPUP_STYLE;
    HWND background = CreateWindowExA(0, gPriv.pszClassName, BACKGROUND_TITLE, style,
                                      CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr,
                                      instance, nullptr);
    gPriv.hwndBackground = background;
    if (background == nullptr) return 0;

    HDC dc = GetDC(background);
    gStub.cxScreen = GetDeviceCaps(dc, HORZRES);
    gStub.cyScreen = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(background, dc);

    PlaceBackground();
    ReadClientSize();
    UpdateWindow(background);

    if (gStub.fSilent || gStub.fShowBackground) return 1;
    CreateSplashWindow(instance);
    return 1;
}
