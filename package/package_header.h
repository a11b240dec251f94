// The package header at the payload offset: flags, gradient colours, the
// size table, the splash font and the strings block.
//
//  offset  width  field
//       0      1  reserved (0)
//       1      4  abHeaderFlags
//       5     12  aColors, 6 x i16
//      17      8  abHeaderExtra
//      25     64  alSizes, 16 x i32
//      89      1  bCharSet
//      90      1  bPointSize
//      91      1  cbStrings
//      92      n  strings block: face name, title, text, each NUL-ended
#ifndef TRNX_PACKAGE_PACKAGE_HEADER_H
#define TRNX_PACKAGE_PACKAGE_HEADER_H

#include "platform/win32.h"

#define PACKAGE_HEADER_FIXED_SIZE 92

// Indexes of alSizes that the stub reads.
#define SIZE_SCRIPT_DECODED 0
#define SIZE_SCRIPT_ITEM 1
#define SIZE_ENGINE_ITEM 2
#define SIZE_ARCHIVE_EXPECTED 13
#define SIZE_SPLASH_ITEM 14
#define SIZE_SPLASH_DECODED 15

// Flag bits, by byte of abHeaderFlags.
#define HF0_PLACEMENT_MASK 0x03   // placement mode of the background
#define HF0_FRAMED 0x08           // captioned, framed background
#define HF1_ZIP_FRAMING 0x01      // items carry ZIP local headers
#define HF1_NO_GRADIENT 0x10      // bDisplayFlags becomes 1
#define HF2_COUNT_BYTES 0x01      // flushes also count in lCountedBytes
#define HF3_SHOW_BACKGROUND 0x40  // as the /M4 switch

// Reads the header from the current position of `archive` into the
// StubBlock, one read per field group in file order, and the strings block
// into `strings` (256 bytes), which is cleared first so that it always ends
// in zeros.  Read results are not examined: a file that ends inside the
// header leaves the unread fields as they were (zero at start-up).  Sets
// fShowBackground for flag 3 bit 6 and points pszStrings at `strings`.
void ReadPackageHeader(HFILE archive, LPSTR strings);

#endif
