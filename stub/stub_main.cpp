// StubMain: the whole life of the stub as one plain sequence of stages.
// Each failure is reported where it is found, once, and ends the process.
#include "decoder/decoder.h"
#include "package/package_header.h"
#include "stub/command_line.h"
#include "stub/stub.h"
#include "stub/stub_block.h"

// The stages run in order; a stage that fails has already reported, and
// the value it returns is the process exit status.
static UINT RunStub(void) {
    char archivePath[STUB_PATH_SIZE];
    char strings[256];

    // Misaligned accesses are fixed up by the system; no other error-mode
    // flag is kept (no critical-error boxes are suppressed).
    SetErrorMode(SEM_NOALIGNMENTFAULTEXCEPT);

    LPSTR tail = FindCommandTail(GetCommandLineA());
    HINSTANCE module = GetModuleHandleA(nullptr);
    ReadSwitches(tail);
    GetModuleFileNameA(module, archivePath, STUB_PATH_SIZE);

    LPCSTR longPath = nullptr;
    if (ApplyRedirect(tail, archivePath, &longPath) == REDIRECT_PATH_TOO_LONG) {
        // Refused rather than cut: a shortened path could name another file.
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        ReportInitError(longPath);
        return 0;
    }

    gStub.hArchive = _lopen(archivePath, OF_READ);
    if (gStub.hArchive == HFILE_ERROR) {
        ReportInitError(archivePath);
        return 0;
    }

    if (!InitBuffers()) {
        ReportInitError(STUB_TEXT_NO_MEMORY);
        return 0;
    }

    gStub.hwndSplash = nullptr;
    gStub.lPayloadStart = gPriv.lPayloadOffset;
    gStub.lArchivePos = gPriv.lPayloadOffset;
    gStub.pszArchivePath = archivePath;
    _llseek(gStub.hArchive, gPriv.lPayloadOffset, FILE_BEGIN);
    ReadPackageHeader(gStub.hArchive, strings);

    // The archive is now positioned at the first item.  Preparation and the
    // engine hand-off are not part of this image yet.
    (void)tail;
    return 0;
}

extern "C" void WINAPI StubMain(void) {
    // Ending the process explicitly, rather than returning from the entry,
    // makes the exit status independent of any thread the system started.
    ExitProcess(RunStub());
}
