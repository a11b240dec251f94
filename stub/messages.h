// Composition of the start-up error message.
#ifndef TRNX_STUB_MESSAGES_H
#define TRNX_STUB_MESSAGES_H

#include "platform/win32.h"

// ReportInitError composes into a buffer of this many bytes.
#define STUB_MESSAGE_SIZE 512

// Writes "Could not initialize installation. " + text, then, when
// `systemText` is not null and not empty, one blank and `systemText`, into
// `out` (STUB_MESSAGE_SIZE bytes).  A message that does not fit is cut; the
// buffer always ends in a terminator.
void ComposeInitError(LPSTR out, LPCSTR text, LPCSTR systemText);

// Bounded copy: appends `src` at out[*used], never past out[size - 1], and
// keeps out terminated.
void AppendBounded(LPSTR out, UINT size, UINT *used, LPCSTR src);

#endif
