// The stub's one global record: a private region of constant tables,
// texts and private state, followed by the 324-byte StubBlock that is shared
// with the installation engine (engine/stub_block.h).  Only the stub's own
// routines, and tests and tools that run them, include this header; engines
// see the StubBlock alone.  All state is here, constant-initialised, so
// that the stub needs no start-up code (stub_record.cpp).
#ifndef TRNX_RECORD_STUB_RECORD_H
#define TRNX_RECORD_STUB_RECORD_H

#include "engine/stub_block.h"

#include <stddef.h>

// Texts of the stub, kept in the private region (the class name,
// STUB_CLASS_NAME, is the engine contract's).
#define STUB_TEXT_INIT_PREFIX "Could not initialize installation. "
#define STUB_TEXT_CAPTION "Install"
#define STUB_TEXT_SIZE_FORMAT "File size expected=%ld, size returned=%ld."
#define STUB_TEXT_EXTRACT_FORMAT "Could not extract Velk0132.dll to '%s', CRC does not match."
#define STUB_TEXT_DLLS_MISSING "System DLLs corrupt or missing."
#define STUB_TEXT_NO_MEMORY "Not enough memory."
#define STUB_TEXT_TEMP_TOO_LONG "The folder for temporary files has too long a path."

struct StubPrivate {
    DWORD lCrcRegister;                // running CRC-32 register
    LONG anCodeLengthOrder[19];        // order of code-length code lengths
    WORD awLengthBase[31];             // lengths of symbols 257..287
    WORD awLengthExtra[31];            // their extra bits; 99 for 286, 287
    WORD awDistanceBase[30];           // distances of codes 0..29
    WORD awDistanceExtra[30];          // their extra bits
    WORD awBitMask[17];                // 2^i - 1
    LONG nLiteralLookupBits;           // 9
    LONG nDistanceLookupBits;          // 6
    BYTE abPayloadMarker[PAYLOAD_MARKER_SIZE]; // PAYLOAD_MARKER_BYTES, never read
    LONG lPayloadOffset;               // the image length, set after linking
    LPCSTR pszClassName;               // "TRNXInstall"
    char szClassName[sizeof(STUB_CLASS_NAME)];
    char szInitPrefix[sizeof(STUB_TEXT_INIT_PREFIX)];
    char szCaption[sizeof(STUB_TEXT_CAPTION)];
    char szSizeFormat[sizeof(STUB_TEXT_SIZE_FORMAT)];
    char szExtractFormat[sizeof(STUB_TEXT_EXTRACT_FORMAT)];
    char szDllsMissing[sizeof(STUB_TEXT_DLLS_MISSING)];
    HWND hwndBackground;               // the background window
    DiskPromptProc pfnDiskPrompt;      // the engine's DiskPrompt, or null
    // The decoder's own bounds, private so that no engine comes to rely on
    // them.
    BYTE *pMemEnd;                     // end of the stub's own memory item, or null
    UINT nFillBytes;                   // fill bytes handed out in this item
};

struct StubRecord {
    StubPrivate priv;
    StubBlock block;
};

extern StubRecord gStubRecord;

// The stub's routines reach the record's two regions through these names.
#define gStub (gStubRecord.block)
#define gPriv (gStubRecord.priv)

// The record's address, hidden from the optimiser.  A field named directly
// costs a 32-bit address in the code and a base relocation in the image at
// every use; through this, a routine takes the address into a register
// once and reaches each field at an offset from it.  For code that is not
// hot: it holds a register for the whole routine.  A file opts in with
// STUB_RECORD_THROUGH_BASE before including this header.
inline StubRecord *StubRecordBase(void) {
    StubRecord *record = &gStubRecord;
#if defined(__GNUC__)
    __asm__("" : "+r"(record));
#endif
    return record;
}
#if defined(STUB_RECORD_THROUGH_BASE)
#undef gStub
#undef gPriv
#define gStub (StubRecordBase()->block)
#define gPriv (StubRecordBase()->priv)
#endif

// The build and the package writer find the payload offset word by the
// marker in front of it.
static_assert(offsetof(StubPrivate, lPayloadOffset) == offsetof(StubPrivate, abPayloadMarker) + PAYLOAD_MARKER_SIZE,
              "the payload offset word must directly follow its marker");

#endif
