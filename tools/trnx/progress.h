// A one-line progress bar on standard error for the long verbs (build,
// test, extract): bytes done, rate and time left.  It draws at most ten times a
// second, and not at all when standard error is not a terminal, with -q,
// or when NO_COLOR or TERM=dumb ask for plain output.
#ifndef TRNX_TOOLS_TRNX_PROGRESS_H
#define TRNX_TOOLS_TRNX_PROGRESS_H

#include <chrono>
#include <cstdint>

namespace trnx {

class ProgressBar {
  public:
    // `total`: the bytes the work will go through.  `quiet`: -q was given.
    ProgressBar(int64_t total, bool quiet);
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    // Records `done` bytes; redraws when the last drawing is old enough.
    void Update(int64_t done);
    // Clears the line, so that what is printed next starts on a clean one.
    void Clear();

    // True when a bar may be drawn: standard error is a terminal and
    // neither -q nor the environment asks for plain output.
    static bool Wanted(bool quiet);

  private:
    void Draw();

    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool drawn_ = false;
    int64_t total_;
    int64_t done_ = 0;
    Clock::time_point start_, lastDraw_;
};

}  // namespace trnx

#endif
