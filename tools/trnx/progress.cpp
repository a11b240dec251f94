/*
 * ProgressBar decides once, at construction, whether it may draw at all. Update records each count
 * but calls Draw only when 100 ms have passed since the last drawing. Draw rewrites one line of
 * standard error in place, starting it with a carriage return, and marks it drawn. Clear, which
 * the destructor also runs, blanks that line only when something was drawn.
 */
#include "tools/trnx/progress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#define TRNX_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define TRNX_ISATTY(fd) isatty(fd)
#endif

namespace trnx {

namespace {
// Ten drawings a second read as smooth and cost nothing next to decoding.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;

// "12.3 MB" style: decimal units, as file managers show sizes.
void FormatBytes(char *out, size_t room, double bytes) {
    // Units stop at GB. For example, 12,345,678 bytes is divided twice to 12.35, which gives "12.3
    // MB"; below 1000 the count shows no decimals.
    const char *units[] = {"B", "kB", "MB", "GB"};
    int unit = 0;
    while (bytes >= 1000.0 && unit < 3) {
        bytes /= 1000.0;
        ++unit;
    }
    snprintf(out, room, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
}
}  // namespace

bool ProgressBar::Wanted(bool quiet) {
    if (quiet) return false;
    const char *noColor = std::getenv("NO_COLOR");
    if (noColor && *noColor) return false;
    const char *term = std::getenv("TERM");
    if (term && std::strcmp(term, "dumb") == 0) return false;
    return TRNX_ISATTY(2) != 0;
}

ProgressBar::ProgressBar(int64_t total, bool quiet)
    : enabled_(Wanted(quiet)), total_(total > 0 ? total : 1), start_(Clock::now()), lastDraw_(start_) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::Update(int64_t done) {
    if (!enabled_) return;
    done_ = done;
    Clock::time_point now = Clock::now();
    if (now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    Draw();
}

void ProgressBar::Draw() {
    // Clamped to 0..1 so that `filled` stays within 0..24; for example, 3 of 8 bytes gives 0.375 ×
    // 24 = 9 '#'.
    double fraction = done_ < 0 ? 0.0 : done_ >= total_ ? 1.0 : (double)done_ / (double)total_;
    double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    double rate = seconds > 0 ? (double)done_ / seconds : 0;
    char bar[kBarWidth + 1];
    int filled = (int)(fraction * kBarWidth);
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = 0;
    char done[32], total[32], perSecond[32], left[32] = "";
    FormatBytes(done, sizeof done, (double)done_);
    FormatBytes(total, sizeof total, (double)total_);
    FormatBytes(perSecond, sizeof perSecond, rate);
    if (rate > 0 && done_ < total_) {
        // Rounded to whole seconds: 150 MB left at 2 MB/s is 75 s, shown as "1:15 left".
        long remaining = (long)((double)(total_ - done_) / rate + 0.5);
        snprintf(left, sizeof left, ", %ld:%02ld left", remaining / 60, remaining % 60);
    }
    // The trailing spaces cover what a longer previous line left behind.
    std::fprintf(stderr, "\r[%s] %s of %s, %s/s%s   ", bar, done, total, perSecond, left);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Clear() {
    if (!drawn_) return;
    // Overwrites the line with 79 spaces and returns to its start.
    std::fprintf(stderr, "\r%*s\r", 79, "");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace trnx
