// The background and splash windows on a real desktop: the record is set up
// as start-up leaves it, the display routines make real windows, and what
// they show is read back from the windows' own pixels.  A failed pixel
// check keeps its capture in screenshots/ beside this program.
#include "display_fixture.h"
#include "display/display_math.h"
#include "tests/common/example_flags.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace display_test;

namespace {

// kTitle also identifies the splash window for the creation hook in FailedSplashLeavesNoHandle.
const char kTitle[] = "Hello Installer Title";
const char kText[] = "The quick brown fox jumps over the lazy dog, again and again.";
// The third and sixth entries, 255 and -255, are the pair that BandsTakeSplashPaletteEntries gives
// to BandLevel for the bands past the palette.
const short kBlueToBlack[6] = {0, 0, 255, 0, 0, -255};

// What the engine's entry points were called with.
struct EngineCalls {
    std::vector<int> updateScreen;
    std::vector<HWND> displayGraphics;
    struct Ftp {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Ftp> ftp;
};
// SetUp replaces this with a fresh record before each test.
EngineCalls gCalls;

void WINAPI RecordUpdateScreen(int reason) { gCalls.updateScreen.push_back(reason); }

// Records the call and draws a magenta square at 20, 20, to show it draws
// through the paint context after the gradient.
void WINAPI RecordDisplayGraphics(HWND window, HDC dc) {
    // The window is recorded before drawing, so the tests can check which window's paint reached
    // the engine.
    gCalls.displayGraphics.push_back(window);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
    RECT square = {20, 20, 30, 30};
    FillRect(dc, &square, brush);
    // The brush is deleted after use; FillRect does not keep it.
    DeleteObject(brush);
}

void WINAPI RecordHandleFtp(UINT message, WPARAM wParam, LPARAM lParam) {
    gCalls.ftp.push_back({message, wParam, lParam});
}

// A window of its own class that records what is sent to it and survives
// WM_CLOSE, to receive close requests.
std::vector<UINT> gProbeMessages;
LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Returning 0 instead of passing WM_CLOSE to DefWindowProcA keeps the probe alive, so one
    // probe serves every case of a test.
    if (message == WM_CLOSE || message == WM_ENGINE_CLOSE) {
        gProbeMessages.push_back(message);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeProbe() {
    // Static, so the class is registered only once in the process; a second RegisterClassA of the
    // same name would fail.
    static ATOM atom = 0;
    if (atom == 0) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ProbeProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DisplayTestProbe";
        atom = RegisterClassA(&wc);
    }
    return CreateWindowExA(0, "DisplayTestProbe", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// A captured pixel (0x00RRGGBB) of pure blue at level `blue`.
DWORD Blue(int blue) { return (DWORD)blue; }

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears whatever an earlier test, or an earlier failure in one, left behind.
        ResetDisplay();
        gCalls = EngineCalls();
        gProbeMessages.clear();
        // Set before RegisterStubClass, which on the first test runs on the next line.
        gPriv.pszClassName = gPriv.szClassName;
        // The static initializer registers the class on the first test only; later tests reuse it,
        // and the assertion rechecks the stored atom each time.
        static DWORD atom = RegisterStubClass(GetModuleHandleA(nullptr));
        ASSERT_NE(atom, 0u);
    }
    void TearDown() override {
        // gStub holds pointers into dib_ and strings_, so the windows are destroyed and the record
        // is cleared before those buffers are freed.
        ResetDisplay();
        dib_.reset();
        strings_.reset();
    }

    // The record as start-up and preparation leave it: header flags and
    // colours, the switches, and the splash bitmap and header strings in
    // buffers that end at an inaccessible page.
    void Prepare(BYTE flags0, BOOL silent, BOOL showBackground, const std::vector<BYTE> &dib,
                 const std::string &strings) {
        gStub.abHeaderFlags[0] = flags0;
        gStub.fSilent = silent;
        gStub.fShowBackground = showBackground;
        for (int i = 0; i < 6; i++) gStub.aColors[i] = kBlueToBlack[i];
        gStub.bCharSet = 0;
        gStub.bPointSize = 8;
        // Copied into a guarded buffer, so any read by the display code past dib.size() faults.
        dib_ = std::make_unique<GuardedBytes>(dib.data(), dib.size());
        gStub.pSplashDib = dib_->data();
        gStub.alSizes[SIZE_SPLASH_DECODED] = (LONG)dib.size();
        strings_ = std::make_unique<GuardedBytes>(strings.data(), strings.size());
        gStub.pszStrings = (LPSTR)strings_->data();
        // cbStrings is a single byte, so the strings block handed over here must stay below 256
        // bytes.
        gStub.cbStrings = (BYTE)strings.size();
    }

    void PrepareExample(BYTE flags0, BOOL silent, BOOL showBackground) {
        // The example bitmap is 300 x 110 at 4 bits, bottom-up, with a 16-entry colour table.
        Prepare(flags0, silent, showBackground, MakeTestDib(300, 110, 4, false).bytes,
                HeaderStrings("MS Sans Serif", kTitle, kText));
    }

    // Keeps `capture` under screenshots/ when the test has failed so far.
    void KeepIfFailed(const Capture &capture, const std::string &suffix = "") {
        if (!HasFailure()) return;
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterised tests have names like "Table/Placement" and
        // "FollowsModeAndSwitches/mode0_shown"; each '/' is replaced so the result is one file
        // name.
        std::string name = std::string(info->test_suite_name()) + "." + info->name() + suffix;
        for (char &c : name) {
            if (c == '/') c = '_';
        }
        std::string path = ScreenshotPath(name);
        SaveBmp(capture, path);
        // The path is reported as a further failure, so it appears in the test output.
        ADD_FAILURE() << "capture kept in " << path;
    }

    static HWND Background() { return gPriv.hwndBackground; }

    std::unique_ptr<GuardedBytes> dib_, strings_;
};

// ---------------------------------------------------------------------------
// Class and placement

TEST_F(DisplayTest, ClassServesBothWindowsWithTheWindowProcedure) {
    WNDCLASSA wc = {};
    // Both windows are expected to use this one registered class.
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "TRNXInstall", &wc));
    EXPECT_EQ(wc.lpfnWndProc, MainWndProc);
    EXPECT_EQ(wc.style, 0u);
    EXPECT_EQ(wc.cbClsExtra, 0);
    EXPECT_EQ(wc.cbWndExtra, 0);
    EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(wc.hbrBackground, (HBRUSH)GetStockObject(WHITE_BRUSH));
}

// Screen: exactly the screen rectangle; ThreeQuarters: full width, top three quarters; Maximized:
// zoomed; Unmoved: neither zoomed nor the screen rectangle.
enum class Place { Screen, ThreeQuarters, Maximized, Unmoved };

struct PlacementCase {
    const char *what;
    BOOL silent;
    BYTE flags0;  // flag byte 0: a placement mode, HF0_FRAMED
    BOOL showBackground;
    Place place;
    // Whether the background ends up visible.
    bool visible;
    // Whether a splash window is expected.
    bool splash;
};

class Placement : public DisplayTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, FollowsModeAndSwitches) {
    const PlacementCase &c = GetParam();
    PrepareExample(c.flags0, c.silent, c.showBackground);
    // CreateStubWindows returns 1 in every row, including the silent ones.
    ASSERT_EQ(CreateStubWindows(GetModuleHandleA(nullptr)), 1);
    PumpMessages();
    HWND background = Background();
    ASSERT_NE(background, nullptr);

    LONG style = GetWindowLongA(background, GWL_STYLE);
    const LONG shape = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX;
    // The six-bit mask limits the comparison to these style bits: framed means caption, system
    // menu, sizing border and maximise box without minimise box; unframed means popup with sizing
    // border.
    LONG expectedShape = (c.flags0 & HF0_FRAMED) ? (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX)
                                           : (WS_POPUP | WS_THICKFRAME);
    EXPECT_EQ(style & shape, expectedShape);
    EXPECT_EQ(IsWindowVisible(background) != FALSE, c.visible);

    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT window;
    GetWindowRect(background, &window);
    switch (c.place) {
    case Place::Screen:
        EXPECT_EQ(window.left, 0);
        EXPECT_EQ(window.top, 0);
        EXPECT_EQ(window.right, screenWidth);
        EXPECT_EQ(window.bottom, screenHeight);
        break;
    case Place::ThreeQuarters:
        EXPECT_EQ(window.left, 0);
        EXPECT_EQ(window.top, 0);
        EXPECT_EQ(window.right, screenWidth);
        // With a 1080-row screen the bottom edge is 810.
        EXPECT_EQ(window.bottom, screenHeight * 3 / 4);
        break;
    case Place::Maximized:
        EXPECT_TRUE(IsZoomed(background));
        break;
    case Place::Unmoved:
        EXPECT_FALSE(IsZoomed(background));
        // Only the full-screen rectangle is excluded; the window's actual position is not checked.
        EXPECT_FALSE(window.left == 0 && window.top == 0 && window.right == screenWidth &&
                     window.bottom == screenHeight);
        break;
    }

    // From here on the size fields hold the background's client size.
    RECT client;
    GetClientRect(background, &client);
    EXPECT_EQ(gStub.cxScreen, client.right);
    EXPECT_EQ(gStub.cyScreen, client.bottom);

    HWND splash = gStub.hwndSplash;
    if (!c.splash) {
        EXPECT_EQ(splash, nullptr);
        EXPECT_EQ(gStub.fSplashTimer, 0);
        EXPECT_EQ(gStub.hpalSplash, nullptr);
        return;
    }
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(IsWindowVisible(splash));
    EXPECT_EQ(GetWindowLongA(splash, GWL_STYLE) & shape, WS_POPUP);
    RECT placed;
    GetWindowRect(splash, &placed);
    // Centred by the background's client size: a 1920 x 1040 client places the splash at 810, 465.
    EXPECT_EQ(placed.left, (client.right - 300) / 2);
    EXPECT_EQ(placed.top, (client.bottom - 110) / 2);
    EXPECT_EQ(placed.right - placed.left, 300);
    EXPECT_EQ(placed.bottom - placed.top, 110);
    char title[64] = {};
    GetWindowTextA(splash, title, sizeof title);
    EXPECT_STREQ(title, kTitle);
    EXPECT_EQ(gStub.fSplashTimer, 1);
    EXPECT_NE(gStub.hpalSplash, nullptr);
    // KillTimer succeeds only if the timer exists, so this checks the timer itself and not just
    // the flag.
    EXPECT_TRUE(KillTimer(splash, SPLASH_TIMER_ID)) << "no splash timer";
}

// Read from the rows: silent always covers the screen, hidden, with no splash; otherwise mode 0 is
// maximised when shown and covers the screen when not, mode 1 takes the top three quarters, mode 2
// covers the screen, and mode 3 is left in place. Only modes 0 and 1 become visible, and the
// splash appears exactly when neither silent nor showBackground is set.
INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::Values(
        PlacementCase{"silent_mode0", 1, PLACEMENT_MAXIMISED, 0, Place::Screen, false, false},
        PlacementCase{"silent_mode1_shown", 1, PLACEMENT_TOP_THREE_QUARTERS | HF0_FRAMED, 1, Place::Screen, false, false},
        PlacementCase{"silent_mode3", 1, PLACEMENT_AS_CREATED, 0, Place::Screen, false, false},
        PlacementCase{"mode0_shown", 0, PLACEMENT_MAXIMISED, 1, Place::Maximized, true, false},
        PlacementCase{"mode0_framed_shown", 0, PLACEMENT_MAXIMISED | HF0_FRAMED, 1, Place::Maximized, true, false},
        PlacementCase{"mode0_framed", 0, EXAMPLE_FLAG0, 0, Place::Screen, false, true},
        PlacementCase{"mode1_shown", 0, PLACEMENT_TOP_THREE_QUARTERS, 1, Place::ThreeQuarters, true, false},
        PlacementCase{"mode1_framed", 0, PLACEMENT_TOP_THREE_QUARTERS | HF0_FRAMED, 0, Place::ThreeQuarters, false, true},
        PlacementCase{"mode2_shown", 0, PLACEMENT_FULL_SCREEN, 1, Place::Screen, false, false},
        PlacementCase{"mode2", 0, PLACEMENT_FULL_SCREEN, 0, Place::Screen, false, true},
        PlacementCase{"mode3_framed", 0, PLACEMENT_AS_CREATED | HF0_FRAMED, 0, Place::Unmoved, false, true},
        PlacementCase{"mode3_shown", 0, PLACEMENT_AS_CREATED, 1, Place::Unmoved, false, false}),
    [](const ::testing::TestParamInfo<PlacementCase> &info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// The gradient

TEST_F(DisplayTest, GradientBandsRunFromBlueToBlack) {
    PrepareExample(PLACEMENT_MAXIMISED, 0, 1);
    ASSERT_EQ(CreateStubWindows(GetModuleHandleA(nullptr)), 1);
    PumpMessages();
    Capture shot = CaptureClient(Background());
    // More than 96 rows gives every one of the 96 bands at least one row.
    ASSERT_GT(shot.height, 96);
    const struct {
        int band, blue;
    } bands[] = {{0, 255}, {1, 253}, {2, 250}, {3, 247}, {47, 129}, {48, 127}, {94, 3}, {95, 0}};
    for (const auto &b : bands) {
        // With 1040 rows, band 0 covers rows 0-9 and band 1 rows 10-20, since 1040 / 96 rounds
        // down to 10 and 2080 / 96 to 21.
        LONG top = b.band * shot.height / 96, bottom = (b.band + 1) * shot.height / 96;
        int wrong = 0;
        for (LONG y = top; y < bottom; y++) {
            // The comparison yields 0 or 1, so this counts mismatching pixels across the whole
            // band.
            for (LONG x = 0; x < shot.width; x++) wrong += shot.At(x, y) != Blue(b.blue);
        }
        EXPECT_EQ(wrong, 0) << "band " << b.band << " (rows " << top << "-" << bottom - 1
                            << ") should be blue " << b.blue << ", row top is "
                            << std::hex << shot.At(shot.width / 2, top);
    }
    KeepIfFailed(shot);
}

struct DisplayFlagsCase {
    const char *what;
    BYTE displayFlags;
    bool bandsRepainted;
};

class DisplayFlags : public DisplayTest, public ::testing::WithParamInterface<DisplayFlagsCase> {};

// The window is painted red first; a repaint with green colours shows
// whether the bands were drawn again.  The engine draws its square last
// either way.
TEST_P(DisplayFlags, DecideWhetherBandsAreDrawn) {
    const DisplayFlagsCase &c = GetParam();
    PrepareExample(PLACEMENT_MAXIMISED, 0, 1);
    // Only the first entry differs from zero, and the test expects the same colour at 100, 100 and
    // at the bottom-right corner, so a single pixel tells which set was last drawn.
    const short red[6] = {255, 0, 0, 0, 0, 0}, green[6] = {0, 255, 0, 0, 0, 0};
    for (int i = 0; i < 6; i++) gStub.aColors[i] = red[i];
    ASSERT_EQ(CreateStubWindows(GetModuleHandleA(nullptr)), 1);
    PumpMessages();
    HWND background = Background();
    // Captured immediately after creation and the message pump.
    ASSERT_EQ(CaptureClient(background).At(100, 100), 0x00FF0000u) << "red at first";

    for (int i = 0; i < 6; i++) gStub.aColors[i] = green[i];
    gStub.bDisplayFlags = c.displayFlags;
    gStub.pfnDisplayGraphics = RecordDisplayGraphics;
    // Requests an erase as well; because the erase is answered without drawing, bands that are
    // skipped keep the earlier red.
    InvalidateRect(background, nullptr, TRUE);
    // UpdateWindow sends the paint at once, so the capture below sees its result.
    UpdateWindow(background);
    Capture shot = CaptureClient(background);

    EXPECT_EQ(shot.At(100, 100), c.bandsRepainted ? 0x0000FF00u : 0x00FF0000u);
    EXPECT_EQ(shot.At(shot.width - 1, shot.height - 1), c.bandsRepainted ? 0x0000FF00u : 0x00FF0000u);
    // The engine's square covers 20..29, so 25, 25 lies inside it whether or not the bands were
    // drawn.
    EXPECT_EQ(shot.At(25, 25), 0x00FF00FFu) << "the engine's square";
    ASSERT_EQ(gCalls.displayGraphics.size(), 1u);
    EXPECT_EQ(gCalls.displayGraphics[0], background);
    KeepIfFailed(shot);
}

// Either bit of DISPLAY_NO_GRADIENT on its own stops the bands, while DISPLAY_ENGINE_CLOSE alone
// leaves them drawn.
INSTANTIATE_TEST_SUITE_P(Table, DisplayFlags,
                         ::testing::Values(DisplayFlagsCase{"gradient", 0, true},
                                           DisplayFlagsCase{"bit0", DISPLAY_HEADER_NO_GRADIENT, false},
                                           DisplayFlagsCase{"bit1", DISPLAY_NO_GRADIENT & ~DISPLAY_HEADER_NO_GRADIENT,
                                                            false},
                                           DisplayFlagsCase{"bit2_only", DISPLAY_ENGINE_CLOSE, true}),
                         [](const ::testing::TestParamInfo<DisplayFlagsCase> &info) {
                             return std::string(info.param.what);
                         });

// With a splash palette the bands take its entries by number, and the
// bands past its last entry keep their gradient colour.
TEST_F(DisplayTest, BandsTakeSplashPaletteEntries) {
    // At 4 bits the splash brings a 16-entry palette.
    TestDib dib = MakeTestDib(300, 110, 4, false);
    Prepare(PLACEMENT_MAXIMISED, 0, 0, dib.bytes, HeaderStrings("MS Sans Serif", kTitle, kText));
    ASSERT_EQ(CreateStubWindows(GetModuleHandleA(nullptr)), 1);
    ASSERT_NE(gStub.hpalSplash, nullptr);
    // showBackground is 0 so that a splash is made, which leaves the background hidden; it is
    // shown here without activation and painted.
    ShowWindow(Background(), SW_SHOWNA);
    UpdateWindow(Background());
    PumpMessages();
    Capture shot = CaptureClient(Background());
    for (int band = 0; band < 96; band++) {
        // The middle row of each band: with 1040 rows, band 0 is sampled at row 5.
        LONG y = (band * shot.height / 96 + (band + 1) * shot.height / 96) / 2;
        // The first 16 bands take the palette entries; the rest take BandLevel's blue level.
        DWORD expected = band < 16 ? dib.table[band] : Blue(BandLevel(255, -255, band));
        EXPECT_EQ(shot.At(0, y), expected) << "band " << band << std::hex;
    }
    KeepIfFailed(shot);
}

// ---------------------------------------------------------------------------
// The splash

struct SplashCase {
    const char *what;
    WORD bits;
    bool topDown;
};

class SplashPixels : public DisplayTest, public ::testing::WithParamInterface<SplashCase> {};

TEST_P(SplashPixels, ShowBitmapTitleAndText) {
    const SplashCase &c = GetParam();
    TestDib dib = MakeTestDib(300, 110, c.bits, c.topDown);
    Prepare(PLACEMENT_MAXIMISED, 0, 0, dib.bytes, HeaderStrings("MS Sans Serif", kTitle, kText));
    ASSERT_EQ(CreateStubWindows(GetModuleHandleA(nullptr)), 1);
    PumpMessages();
    HWND splash = gStub.hwndSplash;
    ASSERT_NE(splash, nullptr);
    RECT placed;
    GetWindowRect(splash, &placed);
    // cxScreen and cyScreen hold the background's client size here, as Placement checks.
    EXPECT_EQ(placed.left, (gStub.cxScreen - 300) / 2);
    EXPECT_EQ(placed.top, (gStub.cyScreen - 110) / 2);

    Capture shot = CaptureClient(splash);
    // A client area of exactly 300 x 110 shows that the splash has no border.
    ASSERT_EQ(shot.width, 300);
    ASSERT_EQ(shot.height, 110);
    int wrong = 0, white = 0, whiteOutside = 0;
    LONG firstWhiteX = 300, firstWhiteY = 110, firstTextY = 110;
    for (LONG y = 0; y < 110; y++) {
        for (LONG x = 0; x < 300; x++) {
            DWORD pixel = shot.At(x, y);
            // Shade never gives white, so a white pixel can only be splash text.
            if (pixel == 0x00FFFFFF) {
                white++;
                // Counts white in the 8 left columns, the 6 top rows or the 8 right columns.
                if (x < 8 || y < 6 || x >= 292) whiteOutside++;
                // White above row 55 is taken as the title and the first white row below it as the
                // text.
                if (y < 55) {
                    if (x < firstWhiteX) firstWhiteX = x;
                    if (y < firstWhiteY) firstWhiteY = y;
                } else if (y < firstTextY) {
                    firstTextY = y;
                }
                continue;
            }
            // Every other pixel must show the bitmap exactly.
            wrong += pixel != dib.PatternColor(x, y);
        }
    }
    EXPECT_EQ(wrong, 0) << "bitmap pixels out of place";
    EXPECT_EQ(whiteOutside, 0) << "white left of x 8, above y 6 or right of x 291";
    // The title's line starts at 8, 6: its first letter's stem is within a
    // few pixels of the corner, and the text starts in the lower half.
    EXPECT_GT(white, 100);
    EXPECT_LE(firstWhiteX, 11);
    EXPECT_LE(firstWhiteY, 11);
    EXPECT_LT(firstTextY, 70) << "no text in the lower half";
    KeepIfFailed(shot);
}

// Covers 1, 4, 8 and 24 bits and both row orders.
INSTANTIATE_TEST_SUITE_P(Table, SplashPixels,
                         ::testing::Values(SplashCase{"bits4", 4, false}, SplashCase{"bits1", 1, false},
                                           SplashCase{"bits8_top_down", 8, true},
                                           SplashCase{"bits24", 24, false},
                                           SplashCase{"bits24_top_down", 24, true}),
                         [](const ::testing::TestParamInfo<SplashCase> &info) {
                             return std::string(info.param.what);
                         });

TEST_F(DisplayTest, SplashPaletteCopiesTheColourTable) {
    TestDib dib = MakeTestDib(300, 110, 4, false);
    Prepare(PLACEMENT_MAXIMISED, 0, 0, dib.bytes, HeaderStrings("MS Sans Serif", kTitle, kText));
    ASSERT_EQ(CreateStubWindows(GetModuleHandleA(nullptr)), 1);
    ASSERT_NE(gStub.hpalSplash, nullptr);
    PALETTEENTRY entries[17] = {};
    // Asking for 17 entries and receiving 16 shows the palette has exactly the table's 16 entries.
    ASSERT_EQ(GetPaletteEntries(gStub.hpalSplash, 0, 17, entries), 16u);
    for (int i = 0; i < 16; i++) {
        // The table stores 0x00RRGGBB, so it is split into channels before RGB builds the
        // comparison value.
        EXPECT_EQ(RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue),
                  RGB(dib.table[i] >> 16, dib.table[i] >> 8 & 0xFF, dib.table[i] & 0xFF))
            << "entry " << i;
        EXPECT_EQ(entries[i].peFlags, 0);
    }
}

// Buffers that end where reading must stop: a read past them faults.
struct ShortCase {
    const char *what;
    size_t keep;        // bytes of the example bitmap handed over
    bool splash;        // a splash window is made
    UINT paletteHeld;   // colour-table entries within the buffer
};

class ShortSplash : public DisplayTest, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortSplash, NeverReadsPastTheBuffer) {
    const ShortCase &c = GetParam();
    TestDib dib = MakeTestDib(300, 110, 4, false);
    // Only the first c.keep bytes are passed on, and the guard page follows directly after them.
    std::vector<BYTE> bytes(dib.bytes.begin(), dib.bytes.begin() + c.keep);
    // The strings block ends inside the title: no title terminator, no text.
    std::string strings = HeaderStrings("MS Sans Serif", "Ti", "");
    // The 18-byte block "MS Sans Serif", 0, "Ti", 0, 0 loses its last 3 bytes and ends in "T", so
    // the title must stop at the buffer's end.
    strings.resize(strings.size() - 3);
    Prepare(PLACEMENT_MAXIMISED, 0, 0, bytes, strings);
    ASSERT_EQ(CreateStubWindows(GetModuleHandleA(nullptr)), 1);
    PumpMessages();
    HWND splash = gStub.hwndSplash;
    if (!c.splash) {
        EXPECT_EQ(splash, nullptr);
        EXPECT_EQ(gStub.fSplashTimer, 0);
        EXPECT_EQ(gStub.hpalSplash, nullptr);
        return;
    }
    ASSERT_NE(splash, nullptr);
    char title[16] = {};
    GetWindowTextA(splash, title, sizeof title);
    EXPECT_STREQ(title, "T");
    PALETTEENTRY entries[16] = {};
    // The palette always has 16 entries; those beyond the bytes held must read as black.
    ASSERT_EQ(GetPaletteEntries(gStub.hpalSplash, 0, 16, entries), 16u);
    for (UINT i = 0; i < 16; i++) {
        DWORD colour = RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
        DWORD expected = i < c.paletteHeld ? RGB(dib.table[i] >> 16, dib.table[i] >> 8 & 0xFF, dib.table[i] & 0xFF) : 0;
        EXPECT_EQ(colour, expected) << "entry " << i;
    }
    // No pixel of the bitmap is drawn from a short buffer.
    Capture shot = CaptureClient(splash);
    int drawn = 0;
    for (LONG y = 0; y < shot.height; y++) {
        for (LONG x = 0; x < shot.width; x++) drawn += shot.At(x, y) == dib.PatternColor(x, y);
    }
    // Allows chance matches below one pixel in sixteen: 2062 of the 33000.
    EXPECT_LT(drawn, shot.width * shot.height / 16);
    KeepIfFailed(shot);
}

// A full 4-bit 300 x 110 bitmap takes 16824 bytes (40 header, 64 table, 110 rows of 152), so
// last_row_cut is one byte short; below the 40-byte header no splash is made.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortSplash,
    ::testing::Values(ShortCase{"empty", 0, false, 0}, ShortCase{"header_cut", 39, false, 0},
                      ShortCase{"header_only", 40, true, 0},
                      ShortCase{"five_colours", 40 + 5 * 4, true, 5},
                      ShortCase{"last_row_cut", 16823, true, 16}),
    [](const ::testing::TestParamInfo<ShortCase> &info) { return std::string(info.param.what); });

// A splash window that cannot be made leaves no handle and no timer.  The
// hook refuses the window that carries the splash title (the system makes
// windows of its own on the thread as well).
HHOOK gRefuseHook;
int gRefused;
LRESULT CALLBACK RefuseSplash(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTA *create = ((const CBT_CREATEWNDA *)lParam)->lpcs;
        if (create->lpszName != nullptr && std::string(create->lpszName) == kTitle) {
            gRefused++;
            // A nonzero return from HCBT_CREATEWND cancels that window's creation.
            return 1;
        }
    }
    return CallNextHookEx(gRefuseHook, code, wParam, lParam);
}

TEST_F(DisplayTest, FailedSplashLeavesNoHandle) {
    PrepareExample(PLACEMENT_MAXIMISED, 0, 0);
    gRefused = 0;
    // Hooks only this thread and is removed straight after the call, so nothing else is refused.
    gRefuseHook = SetWindowsHookExA(WH_CBT, RefuseSplash, nullptr, GetCurrentThreadId());
    ASSERT_NE(gRefuseHook, nullptr);
    int result = CreateStubWindows(GetModuleHandleA(nullptr));
    UnhookWindowsHookEx(gRefuseHook);
    // Losing the splash does not make creation fail, and the background is still made.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(gRefused, 1);
    EXPECT_NE(Background(), nullptr);
    EXPECT_EQ(gStub.hwndSplash, nullptr);
    EXPECT_EQ(gStub.fSplashTimer, 0);
}

// ---------------------------------------------------------------------------
// Messages

class Messages : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        PrepareExample(PLACEMENT_MAXIMISED, 0, 0);
        ASSERT_EQ(CreateStubWindows(GetModuleHandleA(nullptr)), 1);
        ASSERT_NE(gStub.hwndSplash, nullptr);
        // Delivers the messages from creation, so each test starts with an empty queue.
        PumpMessages();
    }
    static HWND Window(bool splash) { return splash ? gStub.hwndSplash : Background(); }
};

TEST_F(Messages, CloseCommandCancelsAndKeepsTheWindow) {
    for (bool splash : {false, true}) {
        gStub.fCancel = 0;
        // SC_CLOSE is answered with 0 and only sets fCancel; the window is not destroyed.
        EXPECT_EQ(SendMessageA(Window(splash), WM_SYSCOMMAND, SC_CLOSE, 0), 0);
        EXPECT_EQ(gStub.fCancel, 1) << (splash ? "splash" : "background");
        EXPECT_TRUE(IsWindow(Window(splash)));
    }
}

TEST_F(Messages, CloseRequestSendsTheCloseMessage) {
    const struct {
        LPARAM key;
        BYTE displayFlags;
        std::vector<UINT> sent;
    } cases[] = {
        {CLOSE_REQUEST_KEY, 0, {WM_CLOSE}},
        {CLOSE_REQUEST_KEY, DISPLAY_ENGINE_CLOSE, {WM_ENGINE_CLOSE}},
        {CLOSE_REQUEST_KEY, DISPLAY_NO_GRADIENT, {WM_CLOSE}},
        {CLOSE_REQUEST_KEY - 1, 0, {}}, {CLOSE_REQUEST_KEY - 1, DISPLAY_ENGINE_CLOSE, {}}, {0, 0, {}},
    };
    // Read from the table: the exact key sends WM_CLOSE to the named window, or WM_ENGINE_CLOSE
    // when DISPLAY_ENGINE_CLOSE is set; any other key sends nothing. DISPLAY_NO_GRADIENT does not
    // affect the choice.
    HWND probe = MakeProbe();
    ASSERT_NE(probe, nullptr);
    for (const auto &c : cases) {
        for (bool splash : {false, true}) {
            gProbeMessages.clear();
            gStub.bDisplayFlags = c.displayFlags;
            // wParam names the window that receives the close message, and lParam carries the key.
            EXPECT_EQ(SendMessageA(Window(splash), WM_CLOSE_REQUEST, (WPARAM)probe, c.key), 0);
            EXPECT_EQ(gProbeMessages, c.sent) << "key " << c.key << " flags " << int(c.displayFlags);
        }
    }
    DestroyWindow(probe);
}

TEST_F(Messages, CloseRequestToItselfEndsTheWindowAndPostsQuit) {
    HWND splash = gStub.hwndSplash;
    // The request names the splash as its target; the expected result is that the splash is
    // destroyed and a quit message with code 0 is queued, not a close message.
    EXPECT_EQ(SendMessageA(Background(), WM_CLOSE_REQUEST, (WPARAM)splash, CLOSE_REQUEST_KEY), 0);
    EXPECT_FALSE(IsWindow(splash));
    MSG quit;
    ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 0u);
    // The record still holds the dead splash handle; the test clears it itself.
    gStub.hwndSplash = nullptr;
}

TEST_F(Messages, TimersClearFlagsOrUpdateTheScreen) {
    const struct {
        bool splash;
        WPARAM id;
        BOOL engineTimer, splashTimer;
        size_t updates;
    } cases[] = {
        {false, SPLASH_TIMER_ID, 0, 1, 0},
        {false, 5, 1, 1, 1},
        {true, SPLASH_TIMER_ID, 1, 0, 0},
        {true, 5, 1, 0, 0},
    };
    gStub.pfnUpdateScreen = RecordUpdateScreen;
    for (const auto &c : cases) {
        gCalls.updateScreen.clear();
        gStub.fEngineTimer = 1;
        gStub.fSplashTimer = 1;
        EXPECT_EQ(SendMessageA(Window(c.splash), WM_TIMER, c.id, 0), 0);
        EXPECT_EQ(gStub.fEngineTimer, c.engineTimer) << c.splash << " " << c.id;
        EXPECT_EQ(gStub.fSplashTimer, c.splashTimer) << c.splash << " " << c.id;
        ASSERT_EQ(gCalls.updateScreen.size(), c.updates) << c.splash << " " << c.id;
        if (c.updates) EXPECT_EQ(gCalls.updateScreen[0], 0);
    }
    gStub.pfnUpdateScreen = nullptr;
    // With no callback the timer is still answered with 0.
    EXPECT_EQ(SendMessageA(Background(), WM_TIMER, 5, 0), 0) << "no UpdateScreen";
}

TEST_F(Messages, EngineMessagesReachHandleFtp) {
    // With no HandleFtp set, the message is still answered with 0.
    EXPECT_EQ(SendMessageA(Background(), WM_ENGINE_FTP_FIRST, 7, 9), 0) << "without HandleFtp";
    gStub.pfnHandleFtp = RecordHandleFtp;
    EXPECT_EQ(SendMessageA(Background(), WM_ENGINE_FTP_FIRST, 7, 9), 0);
    EXPECT_EQ(SendMessageA(gStub.hwndSplash, WM_ENGINE_FTP_SECOND, 11, -3), 0);
    ASSERT_EQ(gCalls.ftp.size(), 2u);
    EXPECT_EQ(gCalls.ftp[0].message, (UINT)WM_ENGINE_FTP_FIRST);
    EXPECT_EQ(gCalls.ftp[0].wParam, 7u);
    EXPECT_EQ(gCalls.ftp[0].lParam, 9);
    EXPECT_EQ(gCalls.ftp[1].message, (UINT)WM_ENGINE_FTP_SECOND);
    EXPECT_EQ(gCalls.ftp[1].wParam, 11u);
    EXPECT_EQ(gCalls.ftp[1].lParam, -3);
}

TEST_F(Messages, PaletteMessages) {
    HWND background = Background();
    ASSERT_NE(gStub.hpalSplash, nullptr);
    // Each palette message is answered with 0, both while the splash palette exists and after it
    // is removed.
    EXPECT_EQ(SendMessageA(background, WM_PALETTECHANGED, (WPARAM)background, 0), 0);
    EXPECT_EQ(SendMessageA(gStub.hwndSplash, WM_PALETTECHANGED, (WPARAM)gStub.hwndSplash, 0), 0);
    HPALETTE splashPalette = gStub.hpalSplash;
    gStub.hpalSplash = nullptr;
    EXPECT_EQ(SendMessageA(background, WM_QUERYNEWPALETTE, 0, 0), 0);
    EXPECT_EQ(SendMessageA(background, WM_PALETTECHANGED, (WPARAM)gStub.hwndSplash, 0), 0);
    // Restored so that ResetDisplay deletes the palette.
    gStub.hpalSplash = splashPalette;
}

TEST_F(Messages, EraseIsAnsweredWithoutDrawing) {
    HDC dc = GetDC(Background());
    // Returning 1 reports the background as erased, so the class's white brush is never painted
    // over the bands.
    EXPECT_EQ(SendMessageA(Background(), WM_ERASEBKGND, (WPARAM)dc, 0), 1);
    ReleaseDC(Background(), dc);
}

}  // namespace
