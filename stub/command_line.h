// The stub's command line: the tail after the program name, the two
// switches, and the redirect to another archive.
#ifndef TRNX_STUB_COMMAND_LINE_H
#define TRNX_STUB_COMMAND_LINE_H

#include "platform/win32.h"

// The redirect marker: what follows it is a decimal number added to the
// payload offset, one blank, and the path of another archive.
#define STUB_REDIRECT_MARKER '\x7F'

// The stub's path buffers (the archive path, the temporary folder and the
// engine file), terminator included: MAX_PATH, the longest path the ANSI
// file routines take.
#define STUB_PATH_SIZE 260

// Skips the program name (quoted, or up to the first blank) and the blanks
// after it.  Only 0x20 is a blank: a tab stays part of the tail.  Returns a
// pointer into `commandLine`, never null for a non-null line.
LPSTR FindCommandTail(LPSTR commandLine);

// Sets gStub.fSilent for a tail that begins with /S or /s, and
// gStub.fShowBackground for one that begins with /M4 or /m4.  Nothing after
// those characters is looked at, and a switch elsewhere is not seen.
void ReadSwitches(LPCSTR tail);

enum RedirectOutcome {
    REDIRECT_NONE,           // no marker in the tail
    REDIRECT_APPLIED,        // offset added; archivePath replaced when a path followed
    REDIRECT_PATH_TOO_LONG,  // offset added; the path does not fit and was not copied
};

// Looks for the first redirect marker in `tail`.  When found, the marker is
// overwritten with a zero byte (the engine receives the shortened tail),
// the decimal number after it is added to gPriv.lPayloadOffset (characters
// are not validated: number * 10 + (c - '0') with 32-bit wrap-around), and
// the text after the blank that ends the number, up to the end of the line,
// replaces `archivePath` (a STUB_PATH_SIZE buffer).  A number that runs to
// the end of the line names no path, and the stub's own file stays the
// archive.  A path of STUB_PATH_SIZE characters or more is refused: it is
// left unchanged and *longPath points at the path in the command line.
RedirectOutcome ApplyRedirect(LPSTR tail, LPSTR archivePath, LPCSTR *longPath);

#endif
