// Volumes: their plan, their opening, and the disk prompt (volumes.h).
#include "engine/reference/volumes.h"

#include "engine/reference/engine_results.h"
#include "engine/reference/engine_state.h"
#include "engine/reference/format_text.h"
#include "engine/reference/install_items.h"
#include "engine/reference/user_dialogue.h"
#include "engine/reference/wide_text.h"
#include "package/bytes.h"
#include "package/format.h"

#include <string.h>

namespace reference_engine {

// The name of volume `number` (2 and on) into `out` (MAX_PATH bytes): the
// package file's name without its extension, a dot and the number in at
// least VOLUME_NUMBER_DIGITS digits.  False when it would not fit.
static bool VolumeName(int number, char *out) {
    int n = FormatText(out, MAX_PATH, "%s.%0*d", gEngine.szVolumeStem, VOLUME_NUMBER_DIGITS, number);
    return n > 0 && n < MAX_PATH;
}

// The part of a path after its last separator.
static const char *BaseName(const char *path) {
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    return base;
}

// The volume size from the header's extra bytes; the count of volumes and
// the last one's length from the items' total; the stem of their names
// from the package file's path.
void PlanVolumes() {
    StubBlock *b = gEngine.block;
    gEngine.lVolumeSize = (LONG)trnx::LoadLe32(b->abHeaderExtra + EXTRA_VOLUME_SIZE_AT);
    gEngine.nVolume = 1;
    gEngine.nVolumes = 0;
    gEngine.nVolumeMissing = gEngine.nVolumeDamaged = 0;
    if (gEngine.lVolumeSize <= 0 || b->pszArchivePath == nullptr) {
        gEngine.lVolumeSize = 0;
        return;
    }
    gEngine.nVolumes = (int)((gEngine.lTotalPacked + gEngine.lVolumeSize - 1) / gEngine.lVolumeSize);
    gEngine.lLastVolumeSize =
        (LONG)(gEngine.lTotalPacked - (long long)(gEngine.nVolumes - 1) * gEngine.lVolumeSize);
    FormatText(gEngine.szVolumeStem, sizeof gEngine.szVolumeStem, "%s", b->pszArchivePath);
    char *dot = strrchr(gEngine.szVolumeStem, '.');
    if (dot && dot > BaseName(gEngine.szVolumeStem)) *dot = '\0';
}

// The length volume `number` must have: the volume size, but for the last.
static LONG ExpectedVolumeLength(int number) {
    return number - VOLUME_FIRST_NUMBER + 1 == gEngine.nVolumes ? gEngine.lLastVolumeSize : gEngine.lVolumeSize;
}

// Opens volume `number` (the next one), asking the user to insert it while
// it is missing (Retry and Cancel; silently it is not asked for).  It must
// have its full length.  On success it becomes hArchive, the previous
// volume's handle is closed (not the stub's own file), and lDiskBase is
// where it begins in the archive.  False, with nVolumeMissing or
// nVolumeDamaged set and fCancel raised, when it cannot be had.
static bool OpenVolume(int number) {
    StubBlock *b = gEngine.block;
    char name[MAX_PATH], text[kPathRoom * 3 + 160];
    if (number - VOLUME_FIRST_NUMBER >= gEngine.nVolumes || !VolumeName(number, name)) {
        gEngine.nVolumeMissing = number;
        b->fCancel = 1;
        return false;
    }
    for (;;) {
        HFILE file = _lopen(name, OF_READ | OF_SHARE_DENY_WRITE);
        if (file != HFILE_ERROR) {
            LONG length = _llseek(file, 0, FILE_END);
            _llseek(file, 0, FILE_BEGIN);
            if (length != ExpectedVolumeLength(number)) {
                _lclose(file);
                gEngine.nVolumeDamaged = number;
                b->fCancel = 1;
                return false;
            }
            if (gEngine.nVolume >= VOLUME_FIRST_NUMBER) _lclose(b->hArchive);
            b->hArchive = file;
            b->lDiskBase = gEngine.lVolumesStart + (LONG)(number - VOLUME_FIRST_NUMBER) * gEngine.lVolumeSize;
            gEngine.nVolume = number;
            return true;
        }
        if (gEngine.silent) break;
        FormatText(text, sizeof text,
                 "Insert the volume holding %s, or put that file beside %s in\n%s\n\n"
                 "Retry reads it; Cancel stops the installation.",
                 Utf8OfAnsi(BaseName(name)).c_str(), Utf8OfAnsi(BaseName(b->pszArchivePath)).c_str(),
                 Utf8OfAnsi(std::string(name, (size_t)(BaseName(name) - name)).c_str()).c_str());
        PumpMessages();
        if (Ask(text, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY) break;
    }
    gEngine.nVolumeMissing = number;
    b->fCancel = 1;
    return false;
}

// Volume 2 when the package file is being read, else the one after the
// current; framing skipped by a seek can reach past a small volume
// altogether, so whole volumes are stepped over.
bool NextVolumeAt(LONG overshoot) {
    StubBlock *b = gEngine.block;
    int number = gEngine.nVolume < VOLUME_FIRST_NUMBER ? VOLUME_FIRST_NUMBER : gEngine.nVolume + 1;
    if (!OpenVolume(number)) return false;
    while (overshoot >= ExpectedVolumeLength(gEngine.nVolume) &&
           gEngine.nVolume - VOLUME_FIRST_NUMBER + 1 < gEngine.nVolumes) {
        overshoot -= ExpectedVolumeLength(gEngine.nVolume);
        if (!OpenVolume(gEngine.nVolume + 1)) return false;
    }
    b->lArchivePos = b->lDiskBase + overshoot;
    _llseek(b->hArchive, overshoot, FILE_BEGIN);
    return true;
}

// "The volume NAME is missing." or "... is damaged: ...", then that no
// files were installed (the run takes back what it had).
int VolumeFailure() {
    char name[MAX_PATH] = "", text[kPathRoom + 160];
    VolumeName(gEngine.nVolumeMissing ? gEngine.nVolumeMissing : gEngine.nVolumeDamaged, name);
    if (gEngine.nVolumeMissing)
        FormatText(text, sizeof text, "The volume %s is missing.\nNo files were installed.",
                 Utf8OfAnsi(BaseName(name)).c_str());
    else
        FormatText(text, sizeof text,
                 "The volume %s is damaged: it does not have its full length.\nNo files were installed.",
                 Utf8OfAnsi(BaseName(name)).c_str());
    return GiveUp(RESULT_ITEM_FAILED, text);
}

// A read at the end of the last volume that is the decoder's look past an
// item's end stays a refusal without fault, as in a single file.
int AnswerDiskPrompt(LONG bytesRemaining, LONG bytesWanted) {
    StubBlock *b = gEngine.block;
    bool endOfItem = bytesRemaining == 0 && bytesWanted == 0;
    if (b != nullptr && gEngine.lVolumeSize != 0 && gEngine.nVolume >= VOLUME_FIRST_NUMBER) {
        LONG here = _llseek(b->hInput, 0, FILE_CURRENT);
        LONG length = ExpectedVolumeLength(gEngine.nVolume);
        bool last = gEngine.nVolume - VOLUME_FIRST_NUMBER + 1 >= gEngine.nVolumes;
        if (here >= length && !(endOfItem && last)) {
            if (NextVolumeAt(here - length)) return 0;
            return 1;
        }
    }
    if (!endOfItem) gEngine.fInputDry = true;
    return 1;
}

}  // namespace reference_engine
