// The StubBlock: the 324-byte record that the stub shares with the
// installation engine, whose address is the first argument of VelkMain
// (engine/engine_api.h).  Engines built elsewhere address its fields by
// byte offset, so on the 32-bit target every offset below is checked at
// compile time.  On other hosts (the native tools and tests) pointers are
// wider and only the field names carry over.  The stub keeps it at the end
// of its global record, behind a private region (record/stub_record.h).
#ifndef TRNX_ENGINE_STUB_BLOCK_H
#define TRNX_ENGINE_STUB_BLOCK_H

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
    BOOL fEngineTimer;                 //  52 cleared by timer SPLASH_TIMER_ID
    BOOL fSilent;                      //  56 the /S switch
    BOOL fSplashTimer;                 //  60 1 until the splash timer fires
    BYTE abHeaderFlags[HEADER_FLAG_BYTES]; // 64 the header's four flag bytes
    BYTE bDisplayFlags;                //  68 DISPLAY_NO_GRADIENT, DISPLAY_ENGINE_CLOSE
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

#endif
