// The errors of the trnx command itself, and its exit statuses.  The
// command's own failures are thrown as these types, the library's as its
// own (PackageReadError, FileError, ImageError, ...); every one is caught
// once in main, printed as "trnx: <what>: <where>" and mapped to a fixed
// exit status (error_report.h), so scripts can tell a damaged package from
// a mistyped command line.
#ifndef TRNX_TOOLS_TRNX_ERRORS_H
#define TRNX_TOOLS_TRNX_ERRORS_H

#include <stdexcept>
#include <string>

namespace trnx {

// Exit statuses of the trnx command.
enum ExitStatus : int {
    EXIT_ALL_GOOD = 0,
    EXIT_PACKAGE_DAMAGED = 1,  // a CRC, a size, a truncated item
    EXIT_UNUSABLE_INPUT = 2,   // bad usage, unreadable or unsuitable input
};

// A failure with a place: `what` says what went wrong, `where` names the
// file, item, key or field it went wrong in (may be empty).
class CommandError : public std::runtime_error {
  public:
    CommandError(std::string what, std::string where, ExitStatus status)
        : std::runtime_error(where.empty() ? what : what + ": " + where),
          what_(std::move(what)), where_(std::move(where)), status_(status) {}
    const std::string &What() const { return what_; }
    const std::string &Where() const { return where_; }
    ExitStatus Status() const { return status_; }

  private:
    std::string what_, where_;
    ExitStatus status_;
};

// The input cannot be used: a missing file, a folder given as a file, a
// refused description key, a stub image without its marker.  Exit 2.
class InputError : public CommandError {
  public:
    InputError(std::string what, std::string where = {})
        : CommandError(std::move(what), std::move(where), EXIT_UNUSABLE_INPUT) {}
};

}  // namespace trnx

#endif
