// The stub's one global record: a private region of constant tables and
// private state, followed by the 324-byte StubBlock that is shared with the
// installation engine.  Engines built elsewhere address StubBlock fields by
// byte offset, so on the 32-bit target every offset below is checked at
// compile time.  On other hosts (the native tools and tests) pointers are
// wider and only the field names carry over.
#ifndef TRNX_STUB_STUB_BLOCK_H
#define TRNX_STUB_STUB_BLOCK_H

#include "engine/engine_api.h"
#include "package/format.h"
#include "platform/win32.h"

#include <stddef.h>

struct StubBlock {
    HWND hwndMain;                     //   0 copy of the background window
    HWND hwndSplash;                   //   4 splash window, 0 when none
    HINSTANCE hInstance;               //   8 the stub's module
    LONG lArchivePos;                  //  12 running archive position
    LONG lDiskBase;                    //  16 engine's base of the current disk
    LONG lPayloadStart;                //  20 the payload offset
    LONG lCountedBytes;                //  24 file bytes while flag 2 bit 0 is set
    LONG lWrittenBytes;                //  28 all bytes flushed to files
    HFILE hArchive;                    //  32 the open archive
    BOOL fCancel;                      //  36 stops every extraction
    BYTE bError;                       //  40 0 none, 1 write failed, 2 bad data
    BYTE abReserved41[3];              //  41
    LONG cxScreen;                     //  44 screen, then client width
    LONG cyScreen;                     //  48 screen, then client height
    BOOL fEngineTimer;                 //  52 cleared by timer 8297
    BOOL fSilent;                      //  56 the /S switch
    BOOL fSplashTimer;                 //  60 1 until the splash timer fires
    BYTE abHeaderFlags[HEADER_FLAG_BYTES]; // 64 the header's four flag bytes
    BYTE bDisplayFlags;                //  68 bits 0-1 no gradient, bit 2 0x806
    BYTE abReserved69[3];              //  69
    HPALETTE hpalEngine;               //  72 the engine's palette
    HPALETTE hpalSplash;               //  76 palette of the splash bitmap
    DWORD dwReserved80;                //  80
    LONG alSizes[HEADER_SIZES];        //  84 the header's size table
    BYTE abHeaderExtra[HEADER_EXTRA_BYTES]; // 148 passed through unread
    short *pColors;                    // 156 address of aColors
    HGLOBAL hScript;                   // 160 script buffer handle
    BYTE *pScript;                     // 164 the decoded script
    HGLOBAL hSplashDib;                // 168 splash buffer handle
    BYTE *pSplashDib;                  // 172 the decoded splash bitmap
    BYTE *pMemOut;                     // 176 memory output cursor, or null
    LPSTR pszArchivePath;              // 180 path of the archive
    ExtractItemProc pfnExtractItem;    // 184 the stub's ExtractItem
    Crc32UpdateProc pfnCrc32;          // 188 the stub's Crc32Update
    DWORD dwReserved192;               // 192
    DisplayGraphicsProc pfnDisplayGraphics; // 196 engine routine or null
    UpdateScreenProc pfnUpdateScreen;  // 200 engine routine or null
    BOOL fShowBackground;              // 204 /M4 or header flag 3 bit 6
    FileWriteProc pfnFileWrite;        // 208 StubFileWrite, then FileWrite
    LPSTR pszStrings;                  // 212 face name, title, text
    BYTE bCharSet;                     // 216 font character set
    BYTE bPointSize;                   // 217 font size in points
    BYTE cbStrings;                    // 218 length of the strings block
    BYTE bReserved219;                 // 219
    HandleFtpProc pfnHandleFtp;        // 220 engine routine or null
    short aColors[HEADER_COLORS];      // 224 start r,g,b; change r,g,b
    VelkMainProc pfnMain;              // 236 the engine's VelkMain
    LONG nTableEntries;                // 240 table entries of this block
    BYTE *pArenaLast;                  // 244 newest arena chunk
    HFILE hInput;                      // 248 input of this extraction
    BYTE *pWindow;                     // 252 32 KB output window
    HGLOBAL hWindowMem;                // 256 its memory handle
    DWORD *pCrcTable;                  // 260 256-entry CRC table
    BYTE *pArenaNext;                  // 264 next free arena byte
    UINT nInPos;                       // 268 next byte of the input buffer
    UINT nInCount;                     // 272 bytes in the input buffer
    UINT nOutPos;                      // 276 bytes waiting in the window
    HGLOBAL hCrcTableMem;              // 280 CRC table handle
    HFILE hOutput;                     // 284 output of this extraction
    LONG nArenaUsers;                  // 288 arena blocks not yet released
    DWORD lCrc;                        // 292 CRC-32 of the bytes flushed
    BYTE *pInBuf;                      // 296 input buffer, 32832 bytes
    UINT nBitCount;                    // 300 valid bits in lBitBuf
    BYTE *pArenaFirst;                 // 304 oldest arena chunk
    LONG lInRemaining;                 // 308 compressed bytes not yet read
    HGLOBAL hInBufMem;                 // 312 input buffer handle
    DWORD lBitBuf;                     // 316 bit buffer, LSB first
    DWORD lRefillWord;                 // 320 zeroed at every refill
};

// Texts of the stub, kept in the private region.
#define STUB_CLASS_NAME "TRNXInstall"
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
    // Bounds that the original record does not carry; private, so no
    // engine sees them move.
    BYTE *pMemEnd;                     // end of the stub's own memory item, or null
    UINT nFillBytes;                   // fill bytes handed out in this item
};

struct StubRecord {
    StubPrivate priv;
    StubBlock block;
};

extern StubRecord gStubRecord;

// Every Part reaches the record's two regions through these names.
#define gStub (gStubRecord.block)
#define gPriv (gStubRecord.priv)

#if defined(_WIN32) && !defined(_WIN64)
#define STUB_CHECK_OFFSET(field, offset) \
    static_assert(offsetof(StubBlock, field) == (offset), #field " moved")
STUB_CHECK_OFFSET(hwndMain, 0);
STUB_CHECK_OFFSET(hwndSplash, 4);
STUB_CHECK_OFFSET(hInstance, 8);
STUB_CHECK_OFFSET(lArchivePos, 12);
STUB_CHECK_OFFSET(lDiskBase, 16);
STUB_CHECK_OFFSET(lPayloadStart, 20);
STUB_CHECK_OFFSET(lCountedBytes, 24);
STUB_CHECK_OFFSET(lWrittenBytes, 28);
STUB_CHECK_OFFSET(hArchive, 32);
STUB_CHECK_OFFSET(fCancel, 36);
STUB_CHECK_OFFSET(bError, 40);
STUB_CHECK_OFFSET(cxScreen, 44);
STUB_CHECK_OFFSET(cyScreen, 48);
STUB_CHECK_OFFSET(fEngineTimer, 52);
STUB_CHECK_OFFSET(fSilent, 56);
STUB_CHECK_OFFSET(fSplashTimer, 60);
STUB_CHECK_OFFSET(abHeaderFlags, 64);
STUB_CHECK_OFFSET(bDisplayFlags, 68);
STUB_CHECK_OFFSET(hpalEngine, 72);
STUB_CHECK_OFFSET(hpalSplash, 76);
STUB_CHECK_OFFSET(alSizes, 84);
STUB_CHECK_OFFSET(abHeaderExtra, 148);
STUB_CHECK_OFFSET(pColors, 156);
STUB_CHECK_OFFSET(hScript, 160);
STUB_CHECK_OFFSET(pScript, 164);
STUB_CHECK_OFFSET(hSplashDib, 168);
STUB_CHECK_OFFSET(pSplashDib, 172);
STUB_CHECK_OFFSET(pMemOut, 176);
STUB_CHECK_OFFSET(pszArchivePath, 180);
STUB_CHECK_OFFSET(pfnExtractItem, 184);
STUB_CHECK_OFFSET(pfnCrc32, 188);
STUB_CHECK_OFFSET(pfnDisplayGraphics, 196);
STUB_CHECK_OFFSET(pfnUpdateScreen, 200);
STUB_CHECK_OFFSET(fShowBackground, 204);
STUB_CHECK_OFFSET(pfnFileWrite, 208);
STUB_CHECK_OFFSET(pszStrings, 212);
STUB_CHECK_OFFSET(bCharSet, 216);
STUB_CHECK_OFFSET(bPointSize, 217);
STUB_CHECK_OFFSET(cbStrings, 218);
STUB_CHECK_OFFSET(pfnHandleFtp, 220);
STUB_CHECK_OFFSET(aColors, 224);
STUB_CHECK_OFFSET(pfnMain, 236);
STUB_CHECK_OFFSET(nTableEntries, 240);
STUB_CHECK_OFFSET(pArenaLast, 244);
STUB_CHECK_OFFSET(hInput, 248);
STUB_CHECK_OFFSET(pWindow, 252);
STUB_CHECK_OFFSET(hWindowMem, 256);
STUB_CHECK_OFFSET(pCrcTable, 260);
STUB_CHECK_OFFSET(pArenaNext, 264);
STUB_CHECK_OFFSET(nInPos, 268);
STUB_CHECK_OFFSET(nInCount, 272);
STUB_CHECK_OFFSET(nOutPos, 276);
STUB_CHECK_OFFSET(hCrcTableMem, 280);
STUB_CHECK_OFFSET(hOutput, 284);
STUB_CHECK_OFFSET(nArenaUsers, 288);
STUB_CHECK_OFFSET(lCrc, 292);
STUB_CHECK_OFFSET(pInBuf, 296);
STUB_CHECK_OFFSET(nBitCount, 300);
STUB_CHECK_OFFSET(pArenaFirst, 304);
STUB_CHECK_OFFSET(lInRemaining, 308);
STUB_CHECK_OFFSET(hInBufMem, 312);
STUB_CHECK_OFFSET(lBitBuf, 316);
STUB_CHECK_OFFSET(lRefillWord, 320);
static_assert(sizeof(StubBlock) == 324, "StubBlock must be 324 bytes");
#undef STUB_CHECK_OFFSET
#endif

static_assert(offsetof(StubPrivate, lPayloadOffset) == offsetof(StubPrivate, abPayloadMarker) + PAYLOAD_MARKER_SIZE,
              "the payload offset word must directly follow its marker");

#endif
