// The threads that compress a build's pieces (deflate_pieces.h): pieces
// go in one by one, in the package's order, and their streams come out in
// that same order, whichever thread finished first, so that the package's
// bytes never depend on the number of threads.  The caller bounds the
// memory by taking the oldest stream before handing in more.
#ifndef TRNX_TOOLS_TRNX_COMPRESSION_POOL_H
#define TRNX_TOOLS_TRNX_COMPRESSION_POOL_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace trnx {

class CompressionPool {
  public:
    // Starts `threads` (at least 1) threads compressing at `level`.
    CompressionPool(int threads, int level);
    // Stops the threads; pieces not taken are dropped.
    ~CompressionPool();
    CompressionPool(const CompressionPool &) = delete;
    CompressionPool &operator=(const CompressionPool &) = delete;

    // Hands a piece over (`last`: it ends its item's stream).
    void Submit(std::vector<uint8_t> piece, bool last);
    // The stream of the oldest piece not yet taken, waiting for it; rethrows
    // what its thread threw (lib::PackageError).  Call only with
    // Pending() > 0.
    std::vector<uint8_t> TakeOldest();
    // Pieces handed over and not taken, and their input bytes.
    size_t Pending() const { return order_.size(); }
    size_t PendingBytes() const { return pendingBytes_; }

    // The number of threads `trnx build` uses without --jobs: one a core.
    static int DefaultThreads();

  private:
    struct Task {
        std::vector<uint8_t> input, output;  // the input is freed once compressed
        size_t inputSize = 0;
        bool last = false;
        bool done = false;
        std::exception_ptr error;
    };
    void Work(int level);

    std::mutex mutex_;
    std::condition_variable workToDo_, workDone_;
    std::deque<std::shared_ptr<Task>> order_;   // every piece not taken, oldest first
    std::deque<std::shared_ptr<Task>> waiting_;  // those no thread has started
    size_t pendingBytes_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace trnx

#endif
