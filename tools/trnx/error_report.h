// The one place where a failure of the trnx command becomes what the user
// sees: a message "<what>: <where>" (main prints it after "trnx: ") and an
// exit status (errors.h).  The command's errors and the library's are
// thrown as their own types, beside the code that throws them, and pass
// through the verbs untouched to main, which asks here.
#ifndef TRNX_TOOLS_TRNX_ERROR_REPORT_H
#define TRNX_TOOLS_TRNX_ERROR_REPORT_H

#include "tools/trnx/errors.h"

#include <exception>
#include <string>

namespace trnx {

struct ErrorReport {
    std::string message;  // without the "trnx: " in front
    ExitStatus status = EXIT_UNUSABLE_INPUT;
};

// What to tell the user of `error`, and the exit status:
//   CommandError (errors.h)              its message, its status
//   lib::PackageReadError                its message; 1 when the package is
//                                        damaged, else 2
//   FileError, lib::VolumeError,
//   lib::PackageError                    its message, 2
//   lib::ImageError                      "not a stub image: " + its message, 2
//   std::filesystem::filesystem_error    "<reason>: <first path>", 2
//   std::bad_alloc                       "out of memory", 2
//   anything else                        "internal error: ...", 2 (a fault of
//                                        ours, still no abort)
ErrorReport ReportError(std::exception_ptr error);

}  // namespace trnx

#endif
