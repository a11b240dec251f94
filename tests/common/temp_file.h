// A file of given contents in the temporary folder, for the tests that read
// packages and items through the stub's file calls on either host.  It is
// open for reading at offset 0 and removed when the object goes.
#ifndef TRNX_TESTS_COMMON_TEMP_FILE_H
#define TRNX_TESTS_COMMON_TEMP_FILE_H

#include "platform/win32.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

class TempFile {
  public:
    explicit TempFile(const std::vector<uint8_t> &contents) {
        static std::atomic<unsigned> serial{0};
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = (std::filesystem::temp_directory_path() /
                 ("trnx-test-" + std::to_string(stamp) + "-" + std::to_string(serial++)))
                    .string();
        handle_ = _lcreat(path_.c_str(), 0);
        if (handle_ == HFILE_ERROR) throw std::runtime_error("cannot create " + path_);
        if (!contents.empty()) _lwrite(handle_, (LPCSTR)contents.data(), (UINT)contents.size());
        _lclose(handle_);
        handle_ = _lopen(path_.c_str(), OF_READ);
        if (handle_ == HFILE_ERROR) throw std::runtime_error("cannot open " + path_);
    }
    ~TempFile() {
        _lclose(handle_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    HFILE handle() const { return handle_; }
    const std::string &path() const { return path_; }
    LONG Position() const { return _llseek(handle_, 0, FILE_CURRENT); }

  private:
    std::string path_;
    HFILE handle_;
};

#endif
