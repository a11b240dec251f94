/*
 * Builds the inputs the display tests hand to the display routines and reads back what those
 * routines drew. MakeTestDib packs a splash bitmap whose every pixel follows PatternColor, so a
 * capture can be checked pixel by pixel against it. GuardedBytes copies a buffer so that it ends
 * against a no-access page. CaptureClient and CaptureScreen copy a device context through a 32-bit
 * top-down DIB section into a Capture, and SaveBmp writes a Capture to a file. ResetDisplay tears
 * down what the display routines left in gStub and gPriv; the tests call it in both SetUp and
 * TearDown.
 */
#include "display_fixture.h"

#include "tools/library/bitmap.h"

#include <cstring>
#include <fstream>

namespace display_test {

namespace {

// A colour with every channel between 24 and 223: never white, never black.
DWORD Shade(unsigned i) {
    // Each channel is 24 plus a remainder below 200, so it stays within 24..223; for example i = 0
    // gives r 24, g 94, b 164, returned as 0x00RRGGBB.
    DWORD r = 24 + (i * 53) % 200, g = 24 + (i * 97 + 70) % 200, b = 24 + (i * 31 + 140) % 200;
    return r << 16 | g << 8 | b;
}

// Pixels are grouped in blocks 7 wide and 5 tall; the index rises by 1 per block across and by 3
// per block down, so x 14, y 5 gives 2 + 3 = 5.
unsigned PatternIndex(LONG x, LONG y) { return (unsigned)(x / 7 + (y / 5) * 3); }

}  // namespace

DWORD TestDib::PatternColor(LONG x, LONG y) const {
    unsigned i = PatternIndex(x, y);
    // With a colour table (1, 4 or 8 bits) the index picks an entry modulo the table size, which
    // matches the index that MakeTestDib stores; with no table (24 bits) the colour is computed
    // directly.
    return table.empty() ? Shade(i % 251) : table[i % table.size()];
}

TestDib MakeTestDib(LONG width, LONG height, WORD bits, bool topDown) {
    TestDib dib;
    dib.width = width;
    dib.height = height;
    dib.bits = bits;
    dib.topDown = topDown;
    // 1, 4 and 8 bits give 2, 16 and 256 entries; 24 bits gives 0, so no table and no palette.
    unsigned colours = bits <= 8 ? 1u << bits : 0;
    for (unsigned i = 0; i < colours; i++) dib.table.push_back(Shade(i));

    // The rows start zero-filled, because the packed formats below OR each index into a byte that
    // must begin empty.
    size_t row = trnx::lib::DibRowBytes((uint32_t)width, bits);
    std::vector<uint8_t> rows(row * height, 0);
    BYTE *pixels = rows.data();
    for (LONG y = 0; y < height; y++) {
        // A bottom-up bitmap stores picture row y at buffer row height - 1 - y, so y always counts
        // from the top, as PatternColor assumes.
        BYTE *line = pixels + row * (topDown ? y : height - 1 - y);
        for (LONG x = 0; x < width; x++) {
            if (bits == 24) {
                DWORD c = dib.PatternColor(x, y);
                // 24-bit pixels are stored blue, green, red.
                line[3 * x] = c & 0xFF;
                line[3 * x + 1] = c >> 8 & 0xFF;
                line[3 * x + 2] = c >> 16 & 0xFF;
                continue;
            }
            unsigned index = PatternIndex(x, y) % colours;
            unsigned bit = (unsigned)x * bits;
            // The leftmost pixel takes the highest bits of its byte: with 4 bits, x 2 gives bit 8
            // and shift 4 (high nibble of byte 1), x 3 gives bit 12 and shift 0; with 1 bit, x 0
            // gives shift 7.
            unsigned shift = 8 - bits - bit % 8;
            line[bit / 8] |= (BYTE)(index << shift);
        }
    }
    trnx::lib::DibFormat format;
    format.width = width;
    // A negative height marks the rows as top-down.
    format.height = topDown ? -height : height;
    format.bitCount = bits;
    dib.bytes = trnx::lib::PackedDib(format, std::vector<uint32_t>(dib.table.begin(), dib.table.end()), rows);
    return dib;
}

GuardedBytes::GuardedBytes(const void *data, size_t size) : size_(size) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    size_t page = info.dwPageSize;
    // Pages are rounded up and one extra page is made no-access: with 4096-byte pages and 5000
    // bytes, 3 pages are reserved, the third is guarded and begin_ is base_ + 3192, so the last
    // byte sits just before the guard.
    size_t pages = (size + page - 1) / page;
    base_ = (BYTE *)VirtualAlloc(nullptr, (pages + 1) * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD old;
    VirtualProtect(base_ + pages * page, page, PAGE_NOACCESS, &old);
    // With size 0 no page holds data, begin_ equals base_ and points at the guarded page itself.
    begin_ = base_ + pages * page - size;
    if (size != 0) std::memcpy(begin_, data, size);
}

GuardedBytes::~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }

// Each string is followed by a terminating zero, so the block is three bytes longer than the
// strings; "MS Sans Serif", "Ti", "" gives 18 bytes.
std::string HeaderStrings(const std::string &face, const std::string &title, const std::string &text) {
    std::string block = face;
    block += '\0';
    block += title;
    block += '\0';
    block += text;
    block += '\0';
    return block;
}

namespace {

Capture CaptureFrom(HDC source, LONG width, LONG height) {
    Capture capture;
    capture.width = width;
    capture.height = height;
    capture.pixels.assign((size_t)width * height, 0);
    // The pixel vector is sized before this early return, so a zero-sized area yields an empty
    // capture without any GDI call.
    if (width <= 0 || height <= 0) return capture;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // GDI may batch drawing; flushing makes the BitBlt result visible in the section's memory
    // before it is read.
    GdiFlush();
    const DWORD *p = (const DWORD *)bits;
    for (size_t i = 0; i < capture.pixels.size(); i++) capture.pixels[i] = p[i] & 0x00FFFFFF;
    // The original object is selected back first, since a bitmap still selected into a DC cannot
    // be deleted.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return capture;
}

}  // namespace

Capture CaptureClient(HWND window) {
    RECT client;
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    Capture capture = CaptureFrom(dc, client.right, client.bottom);
    ReleaseDC(window, dc);
    return capture;
}

Capture CaptureScreen() {
    HDC dc = GetDC(nullptr);
    Capture capture = CaptureFrom(dc, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    ReleaseDC(nullptr, dc);
    return capture;
}

bool SaveBmp(const Capture &capture, const std::string &path) {
    size_t slash = path.find_last_of("\\/");
    // Only the last directory level is created; if that fails, the file cannot be opened and the
    // function returns false.
    if (slash != std::string::npos) CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    // 32-bit rows from the top: each pixel blue, green, red, 0, as the
    // capture holds it in memory.
    trnx::lib::DibFormat format;
    format.width = capture.width;
    format.height = -capture.height;
    format.bitCount = 32;
    const uint8_t *pixels = (const uint8_t *)capture.pixels.data();
    std::vector<uint8_t> rows(pixels, pixels + capture.pixels.size() * sizeof(DWORD));
    std::vector<uint8_t> file = trnx::lib::BitmapFile(trnx::lib::PackedDib(format, {}, rows));
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)file.data(), (std::streamsize)file.size());
    return out.good();
}

std::string ScreenshotPath(const std::string &name) {
    char module[MAX_PATH];
    // The directory keeps its trailing separator, giving "<dir>screenshots\<name>.bmp".
    DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string dir(module, length);
    dir = dir.substr(0, dir.find_last_of("\\/") + 1);
    return dir + "screenshots\\" + name + ".bmp";
}

int PumpMessages() {
    int quits = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A quit message is counted but never dispatched, so a test can see that one was posted
        // while the loop goes on emptying the queue.
        if (msg.message == WM_QUIT) {
            quits++;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return quits;
}

void ResetDisplay() {
    // IsWindow guards against handles whose windows have already been destroyed, for example by a
    // close request in a test.
    if (gStub.hwndSplash != nullptr && IsWindow(gStub.hwndSplash)) DestroyWindow(gStub.hwndSplash);
    if (gPriv.hwndBackground != nullptr && IsWindow(gPriv.hwndBackground)) DestroyWindow(gPriv.hwndBackground);
    if (gStub.hpalSplash != nullptr) DeleteObject(gStub.hpalSplash);
    // Messages caused by the destruction are delivered while gStub still holds its values; only
    // then is the record cleared.
    PumpMessages();
    // Zeroing gStub also clears every callback, flag and timer field that a test has set.
    std::memset(&gStub, 0, sizeof gStub);
    gPriv.hwndBackground = nullptr;
}

}  // namespace display_test
