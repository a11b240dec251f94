// A file that takes its name only once it is whole: `trnx build` writes
// the installer and its volumes through it, `trnx extract` each item.  The
// bytes go to a temporary file beside the target, made afresh for this
// writer (never an existing file, never through a symbolic link), which is
// renamed to the target when the caller commits it and removed otherwise.
// So a failed or interrupted write never leaves a half-written file under
// the target's name, and never touches a file that was there before.
#ifndef TRNX_TOOLS_TRNX_ATOMIC_FILE_H
#define TRNX_TOOLS_TRNX_ATOMIC_FILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace trnx {

class AtomicFile {
  public:
    // What Commit does with a file that already has the target's name.
    enum class Existing { Refuse, Replace };

    // Creates the temporary file beside `target`.  `what` says what the
    // file is to the user ("the installer"); the errors name it.  Throws
    // InputError ("cannot write WHAT: REASON", target) when no temporary
    // file can be made there (the folder is missing, say).
    AtomicFile(std::filesystem::path target, std::string what);
    // Removes the temporary file unless it was committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Appends `count` bytes.  False when they cannot be written (the disk
    // is full, say); Failure() then says why.
    bool Write(const uint8_t *bytes, size_t count);
    // Appends `bytes`; throws InputError (Failure(), target) when they
    // cannot be written.
    void WriteAll(const std::vector<uint8_t> &bytes);
    // Writes `count` bytes over what was written at `offset` (within the
    // bytes written so far), leaving the end where it was: a field whose
    // value is known only once everything is written, such as a checksum.
    // Throws InputError (Failure(), target) when they cannot be written.
    void OverwriteAt(uint64_t offset, const uint8_t *bytes, size_t count);
    // "cannot write WHAT: REASON" for the last failed Write.
    std::string Failure() const;

    // Lets everyone run the file (an installer), once it is committed.
    void MarkExecutable() { executable_ = true; }

    // Closes the file and gives it the target's name.  Throws InputError
    // when it cannot be written or renamed, and with Existing::Refuse when
    // a file of the target's name exists ("already exists (--force
    // overwrites)", target).
    void Commit(Existing existing);

    const std::filesystem::path &Target() const { return target_; }

  private:
    int Close();

    std::filesystem::path target_, temporary_;
    std::string what_;
    int fd_ = -1;
    bool executable_ = false;
    bool committed_ = false;
    std::string error_;  // why the last Write failed
};

}  // namespace trnx

#endif
