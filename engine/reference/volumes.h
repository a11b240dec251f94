// A package in volumes (package/format.h, EXTRA_VOLUME_SIZE_AT): the
// package file holds the stub and its own three items, and the engine's
// items follow in NAME.002, NAME.003, ... beside it.  The engine knows from
// its script how long its items are, hence how many volumes there are and
// how long each is; it opens each as the decoder reaches its end, asking
// the user for one that is missing, and fails the run on one of the wrong
// length.
#ifndef TRNX_ENGINE_REFERENCE_VOLUMES_H
#define TRNX_ENGINE_REFERENCE_VOLUMES_H

#include "platform/win32.h"

namespace reference_engine {

// Reads what the package says about its volumes, once the script is read
// and lTotalPacked summed: the items after the stub's own three fill
// volumes 2 and on.  A package without a volume size, or read without an
// archive path, leaves lVolumeSize 0: no volumes.
void PlanVolumes();

// Moves to the volume that holds the byte `overshoot` bytes past the end of
// the current one (0: its first byte), with lArchivePos set so that
// lArchivePos - lDiskBase is that byte's place in hArchive.  False, with
// nVolumeMissing or nVolumeDamaged set and fCancel raised, when a volume
// cannot be had.
bool NextVolumeAt(LONG overshoot);

// Ends a run whose next volume could not be had: missing (not inserted,
// or the user cancelled the request) or of the wrong length; the box names
// it.  Returns RESULT_ITEM_FAILED.
int VolumeFailure();

// The answer to the decoder's disk prompt (DiskPrompt), when a read of the
// current item comes back empty or short.  (0, 0) is the decoder looking
// past an item's last compressed byte, which is no fault.  In a package of
// volumes a read at (or past) the end of a volume goes on in the next one:
// it is opened, or asked for, and 0 is answered with lArchivePos -
// lDiskBase at the next byte.  Anywhere else the package was cut short:
// the read fails (1) and the item is marked to be reported as damaged
// (fInputDry).
int AnswerDiskPrompt(LONG bytesRemaining, LONG bytesWanted);

}  // namespace reference_engine

#endif
