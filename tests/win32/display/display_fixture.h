// Helpers shared by the display test program and the screenshot program:
// setting up the global record as start-up leaves it, splash bitmaps whose
// every pixel is known, buffers that end at an inaccessible page, and
// captures of real windows read back through GDI.
#ifndef TRNX_TESTS_WIN32_DISPLAY_DISPLAY_FIXTURE_H
#define TRNX_TESTS_WIN32_DISPLAY_DISPLAY_FIXTURE_H

#include "display/display.h"
#include "record/stub_record.h"

#include <string>
#include <vector>

namespace display_test {

// A packed splash bitmap whose pixel at x, y (y counted from the top)
// shows PatternColor(x, y); no colour in it is white or black, so the
// white splash text and an undrawn window both stand out from it.
struct TestDib {
    std::vector<BYTE> bytes;
    LONG width = 0, height = 0;
    WORD bits = 0;
    bool topDown = false;
    std::vector<DWORD> table;  // 0x00RRGGBB of each colour-table entry
    DWORD PatternColor(LONG x, LONG y) const;
};

TestDib MakeTestDib(LONG width, LONG height, WORD bits, bool topDown);

// `size` bytes that end exactly where an inaccessible page begins, so any
// read past them faults.  The bytes are copied in from `data`.
class GuardedBytes {
public:
    GuardedBytes(const void *data, size_t size);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;
    BYTE *data() const { return begin_; }
    size_t size() const { return size_; }

private:
    BYTE *base_ = nullptr;
    BYTE *begin_ = nullptr;
    size_t size_ = 0;
};

// The three header strings as start-up reads them: face, title, text.
std::string HeaderStrings(const std::string &face, const std::string &title, const std::string &text);

// Pixels of a window's client area, or of the whole screen, as 0x00RRGGBB,
// rows from the top.
struct Capture {
    LONG width = 0, height = 0;
    std::vector<DWORD> pixels;
    DWORD At(LONG x, LONG y) const { return pixels[(size_t)y * width + x]; }
};

Capture CaptureClient(HWND window);
Capture CaptureScreen();
bool SaveBmp(const Capture &capture, const std::string &path);
// build/.../screenshots/<name>.bmp beside the running program.
std::string ScreenshotPath(const std::string &name);

// Delivers every queued message; a quit message is taken out and counted.
int PumpMessages();

// Destroys both windows, deletes the splash palette and clears the
// StubBlock and the background handle, as at process start.
void ResetDisplay();

}  // namespace display_test

#endif
