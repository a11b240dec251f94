/*
 * Compresses a build's pieces on several threads and hands the results back in the order the
 * pieces were submitted. Submit puts each piece on two queues under one mutex: order_ keeps the
 * caller's order and waiting_ feeds the worker threads. Work takes pieces from waiting_,
 * compresses them, and marks each task done. TakeOldest waits on the front of order_, so results
 * come back in submission order whichever thread finished first. The destructor sets stopping_,
 * which makes every worker return at its next wait, and then joins the threads.
 */
#include "tools/trnx/compression_pool.h"

#include "tools/library/deflate_pieces.h"
#include "tools/library/package_writer.h"

namespace trnx {

// Building a compressor and dropping it at once makes a bad level throw from the constructor,
// before any thread starts.
CompressionPool::CompressionPool(int threads, int level) {
    // The level is checked here, in the caller's thread, so that a bad one
    // is an error of the call rather than of every piece.
    lib::PieceCompressor check(level);
    // A thread count below 1 is raised to 1. Each thread runs Work until the destructor sets
    // stopping_.
    for (int i = 0; i < (threads < 1 ? 1 : threads); ++i) threads_.emplace_back([this, level] { Work(level); });
}

// Workers check stopping_ before taking a piece, so any pieces still queued are never compressed.
CompressionPool::~CompressionPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workToDo_.notify_all();
    for (std::thread &t : threads_) t.join();
}

// The task goes on both queues under one lock, so a worker can never take a piece that order_ does
// not yet hold.
void CompressionPool::Submit(std::vector<uint8_t> piece, bool last) {
    auto task = std::make_shared<Task>();
    pendingBytes_ += piece.size();
    task->inputSize = piece.size();
    task->input = std::move(piece);
    task->last = last;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        order_.push_back(task);
        waiting_.push_back(task);
    }
    workToDo_.notify_one();
}

std::vector<uint8_t> CompressionPool::TakeOldest() {
    std::shared_ptr<Task> task;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        task = order_.front();
        // Waits for this particular task, whichever thread holds it. The done flag is set under
        // the same mutex, so the predicate sees output and error as soon as done is true.
        workDone_.wait(lock, [&] { return task->done; });
        order_.pop_front();
    }
    pendingBytes_ -= task->inputSize;
    if (task->error) std::rethrow_exception(task->error);
    return std::move(task->output);
}

int CompressionPool::DefaultThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown; one thread is used then.
    return cores == 0 ? 1 : (int)cores;
}

void CompressionPool::Work(int level) {
    // One compressor a thread, made once: at the higher levels it is
    // several megabytes, too much to make again for every piece.
    std::unique_ptr<lib::PieceCompressor> compressor;
    // If the compressor cannot be built, the thread keeps running and hands this error back for
    // each piece it takes, so TakeOldest still gets one result per piece.
    std::exception_ptr broken;
    try {
        compressor = std::make_unique<lib::PieceCompressor>(level);
    } catch (...) {
        broken = std::current_exception();
    }
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            workToDo_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            task = waiting_.front();
            waiting_.pop_front();
        }
        std::vector<uint8_t> output;
        std::exception_ptr error = broken;
        if (!error) {
            try {
                output = compressor->Compress(task->input.data(), task->input.size(), task->last);
            } catch (...) {
                error = std::current_exception();
            }
        }
        // Swapping with an empty vector releases the input's memory, not just its contents, so
        // PendingBytes measures what is still held.
        std::vector<uint8_t>().swap(task->input);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task->output = std::move(output);
            task->error = error;
            task->done = true;
        }
        workDone_.notify_all();
    }
}

}  // namespace trnx
