// The error of the package reader and of its input: a package that cannot
// be read at all.  It has a header of its own so that the input (one file
// or volumes) and the reader both throw it without including each other.
#ifndef TRNX_TOOLS_LIBRARY_PACKAGE_ERROR_H
#define TRNX_TOOLS_LIBRARY_PACKAGE_ERROR_H

#include <stdexcept>
#include <string>

namespace trnx::lib {

// A failure to read a package at all.  `Damaged` says the file is a
// package that was cut short or altered; otherwise it cannot be used as a
// package (missing, unreadable, no payload offset).  `where` names the
// file or the place in it.
class PackageReadError : public std::runtime_error {
  public:
    PackageReadError(std::string what, std::string where, bool damaged)
        : std::runtime_error(what + ": " + where), what_(std::move(what)), where_(std::move(where)),
          damaged_(damaged) {}
    const std::string &What() const { return what_; }
    const std::string &Where() const { return where_; }
    bool Damaged() const { return damaged_; }

  private:
    std::string what_, where_;
    bool damaged_;
};

}  // namespace trnx::lib

#endif
