// Helpers of the native tests that run the trnx command as a user runs it
// and of those that make packages: a scratch folder per test, whole-file
// reads and writes, a shell command with its output caught in files, and
// a stand-in stub image.
#ifndef TRNX_TESTS_NATIVE_COMMON_COMMAND_TEST_H
#define TRNX_TESTS_NATIVE_COMMON_COMMAND_TEST_H

#include "package/bytes.h"
#include "package/format.h"

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace command_test {

namespace fs = std::filesystem;

// The environment variable's value; empty when it is not set.
inline std::string Env(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

// A word that the shell takes as it is, blanks and quotes included.
inline std::string ShellQuoted(const std::string &word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The whole file, or nothing when it cannot be read.
inline std::string ReadText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline std::vector<uint8_t> ReadBytes(const fs::path &path) {
    std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Writes the file, making the folders on its way.
inline void WriteText(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
inline void WriteBytes(const fs::path &path, const std::vector<uint8_t> &bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// A new, empty folder of its own in the temporary folder; removed, with
// whatever it holds (read-only parts included), when the object goes.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "trnx-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const fs::path &path() const { return path_; }

  private:
    fs::path path_;
};

// A command's exit status (-1: it did not exit) and what it printed.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs a shell command line with its standard output and error sent to
// files in `folder` (so that it sees no terminal), and reads them back.
inline Outcome RunShell(const std::string &command, const fs::path &folder) {
    std::string redirected = "( " + command + " ) >" + ShellQuoted((folder / "stdout").string()) + " 2>" +
                             ShellQuoted((folder / "stderr").string());
    Outcome run;
    int raw = std::system(redirected.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(folder / "stdout");
    run.err = ReadText(folder / "stderr");
    return run;
}

// A stand-in stub image of `length` bytes: filler, with `markers` payload
// markers (the first at byte 100, then every 50 bytes), each followed by
// the image's length as its payload-offset word.
inline std::vector<uint8_t> FakeStub(size_t length, int markers = 1) {
    std::vector<uint8_t> image(length, 0x90);
    for (int m = 0; m < markers; ++m) {
        size_t at = 100 + 50 * (size_t)m;
        const uint8_t marker[PAYLOAD_MARKER_SIZE] = PAYLOAD_MARKER_BYTES;
        std::copy(marker, marker + PAYLOAD_MARKER_SIZE, image.begin() + (long)at);
        trnx::StoreLe32(&image[at + PAYLOAD_MARKER_SIZE], (uint32_t)length);
    }
    return image;
}

}  // namespace command_test

#endif
