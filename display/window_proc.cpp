// MainWndProc, the one window procedure of the background and the splash,
// with their painting and the palette realisation.  It tells the windows
// apart only by comparing with hwndSplash; every other window of the class
// is painted as the background.
#include "display/display.h"
#include "display/display_math.h"
#include "package/format.h"
#include "record/stub_record.h"

// Where the splash title's line begins, and the margin the text keeps from
// the bitmap's left and right edges.
#define SPLASH_TITLE_X 8
#define SPLASH_TITLE_Y 6
#define SPLASH_TEXT_MARGIN 8
#define SPLASH_TEXT_COLOR 0x00FFFFFF          // white
#define SPLASH_TEXT_FORMAT (DT_WORDBREAK | DT_CENTER)
#define POINTS_PER_INCH 72

// Copies header string `string` of the strings block into `face`, a buffer
// of LF_FACESIZE bytes, cut to what a font face name can hold.
static void CopyFaceName(const HeaderString *string, char *face) {
    UINT length = string->length < LF_FACESIZE ? string->length : LF_FACESIZE - 1;
    for (UINT i = 0; i < length; i++) face[i] = gStub.pszStrings[string->offset + i];
    face[length] = '\0';
}

// Draws the splash bitmap 1:1 at the top left corner, then the title on
// one line at 8, 6 and the text word-wrapped and centred in the lower half,
// both white in the header's bold font.  Nothing is drawn without a bitmap;
// a bitmap whose buffer cannot hold what its header describes gets its
// title and text but no pixels.
static void PaintSplash(HDC dc) {
    SplashDib dib;
    if (!ReadSplashDib(gStub.pSplashDib, gStub.alSizes[SIZE_SPLASH_DECODED], &dib)) return;

    HeaderString strings[3];
    SplitHeaderStrings(gStub.pszStrings, gStub.cbStrings, strings);
    char face[LF_FACESIZE];
    CopyFaceName(&strings[0], face);

    LONG height = SplashFontHeight(gStub.bPointSize, GetDeviceCaps(dc, LOGPIXELSY));
    HFONT font = CreateFontA(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, gStub.bCharSet,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face);

    if (dib.drawable) {
        StretchDIBits(dc, 0, 0, dib.width, dib.rows, 0, 0, dib.width, dib.rows,
                      gStub.pSplashDib + dib.bitsOffset, (const BITMAPINFO *)gStub.pSplashDib,
                      DIB_RGB_COLORS, SRCCOPY);
    }

    HGDIOBJ previous = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, SPLASH_TEXT_COLOR);
    if (gStub.pszStrings != nullptr) {
        // Both strings are drawn by their length within the block, which for
        // terminated strings is exactly where their terminators stand.
        TextOutA(dc, SPLASH_TITLE_X, SPLASH_TITLE_Y, gStub.pszStrings + strings[1].offset,
                 (int)strings[1].length);
        RECT box = {SPLASH_TEXT_MARGIN, dib.rows / 2, dib.width - SPLASH_TEXT_MARGIN, dib.rows};
        DrawTextA(dc, gStub.pszStrings + strings[2].offset, (int)strings[2].length, &box,
                  SPLASH_TEXT_FORMAT);
    }
    SelectObject(dc, previous);
    DeleteObject(font);
}

// Fills the background's client area with the 96 bands of the gradient,
// unless bDisplayFlags asks for none.  With the splash palette selected the
// bands take its entries by their numbers, as far as it has entries.
static void PaintBackground(HDC dc, BOOL paletteSelected) {
    ReadClientSize();
    if (gStub.bDisplayFlags & DISPLAY_NO_GRADIENT) return;
    WORD paletteEntries = 0;
    if (paletteSelected) GetObjectA(gStub.hpalSplash, sizeof paletteEntries, &paletteEntries);
    for (LONG band = 0; band < GRADIENT_BANDS; band++) {
        LONG top = BandTop(band, gStub.cyScreen);
        LONG bottom = BandTop(band + 1, gStub.cyScreen);
        HBRUSH brush = CreateSolidBrush(BandColor(gStub.aColors, band, paletteEntries));
        HGDIOBJ previous = SelectObject(dc, brush);
        PatBlt(dc, 0, top, gStub.cxScreen, bottom - top, PATCOPY);
        SelectObject(dc, previous);
        DeleteObject(brush);
    }
}

// One paint of either window: the splash palette is realised in the
// foreground for the drawing and then put back, and the engine may draw
// over the background once the palette is out again.
static void Paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HPALETTE palette = gStub.hpalSplash;
    HPALETTE kept = nullptr;
    if (palette != nullptr) {
        kept = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    BOOL isSplash = window == gStub.hwndSplash;
    if (isSplash) PaintSplash(dc);
    else PaintBackground(dc, palette != nullptr);
    if (palette != nullptr) SelectPalette(dc, kept, TRUE);
    if (!isSplash && gStub.pfnDisplayGraphics != nullptr) gStub.pfnDisplayGraphics(window, dc);
    EndPaint(window, &paint);
}

// Realises the engine's palette, or else the splash palette, in the
// foreground, and has the window repaint when the system palette changed.
// Returns the number of system palette entries that changed.
static LRESULT RealizeStubPalette(HWND window) {
    HPALETTE palette = gStub.hpalEngine != nullptr ? gStub.hpalEngine : gStub.hpalSplash;
    if (palette == nullptr) return 0;
    HDC dc = GetDC(window);
    HPALETTE kept = SelectPalette(dc, palette, FALSE);
    UINT changed = RealizePalette(dc);
    if (changed != 0) InvalidateRect(window, nullptr, TRUE);
    SelectPalette(dc, kept, TRUE);
    RealizePalette(dc);
    ReleaseDC(window, dc);
    return changed;
}

TRNX_EXPORT LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        // The bands follow the client height; repaint them all.
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_ERASEBKGND:
        // Painting covers everything it means to; erasing first would flash.
        return 1;
    case WM_SYSCOMMAND:
        if (wParam != SC_CLOSE) break;
        // A close command cancels the installation; the window stays.
        gStub.fCancel = 1;
        return 0;
    case WM_TIMER:
        if (window == gStub.hwndSplash) gStub.fSplashTimer = 0;
        else if (wParam == SPLASH_TIMER_ID) gStub.fEngineTimer = 0;
        else if (gStub.pfnUpdateScreen != nullptr) gStub.pfnUpdateScreen(0);
        return 0;
    case WM_PALETTECHANGED:
        if ((HWND)wParam == window) return 0;
        return RealizeStubPalette(window);
    case WM_QUERYNEWPALETTE:
        return RealizeStubPalette(window);
    case WM_ENGINE_FTP_FIRST:
    case WM_ENGINE_FTP_SECOND:
        if (gStub.pfnHandleFtp != nullptr) gStub.pfnHandleFtp(message, wParam, lParam);
        return 0;
    case WM_CLOSE_REQUEST:
        if (lParam == CLOSE_REQUEST_KEY) {
            UINT close = (gStub.bDisplayFlags & DISPLAY_ENGINE_CLOSE) ? WM_ENGINE_CLOSE : WM_CLOSE;
            SendMessageA((HWND)wParam, close, 0, 0);
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
