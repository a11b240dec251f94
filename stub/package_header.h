// The stub's read of the package header (package/format.h) into the
// StubBlock.
#ifndef TRNX_STUB_PACKAGE_HEADER_H
#define TRNX_STUB_PACKAGE_HEADER_H

#include "package/format.h"
#include "platform/win32.h"

// Reads the header from the current position of `archive` into the
// StubBlock, one read per field group in file order, and the strings block
// into `strings` (256 bytes), which is cleared first so that it always ends
// in zeros.  Read results are not examined: a file that ends inside the
// header leaves the unread fields as they were (zero at start-up).  Sets
// fShowBackground for HF3_SHOW_BACKGROUND and points pszStrings at `strings`.
void ReadPackageHeader(HFILE archive, LPSTR strings);

#endif
