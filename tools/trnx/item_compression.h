// The bulk of `trnx build`: the items after the engine compressed by a
// pool of threads (compression_pool.h) into a scratch file, in order, a
// mebibyte piece at a time (deflate_pieces.h), so that neither a large
// file nor a large folder is ever held in memory, and one large file
// keeps every core busy.
#ifndef TRNX_TOOLS_TRNX_ITEM_COMPRESSION_H
#define TRNX_TOOLS_TRNX_ITEM_COMPRESSION_H

#include "tools/trnx/progress.h"
#include "tools/trnx/scratch_file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace trnx {

// One item's raw DEFLATE stream as it lies in the scratch file, and what
// it decodes to.  An empty file has no stream.
struct CompressedItem {
    uint64_t streamOffset = 0, streamSize = 0;
    uint64_t size = 0;  // decoded
    uint32_t crc = 0;   // of the decoded bytes; 0 for an empty item
};

// Compresses the files at `paths` (`what` names them in errors: "a file
// of the folder") at `level` with `threads` threads, appending their
// streams to `scratch` in order, and moves `bar` as the bytes are done.
// At most about two pieces a thread are in memory at once.  Throws
// InputError for a file that cannot be read or changed while it was.
std::vector<CompressedItem> CompressItems(const std::vector<std::filesystem::path> &paths, const std::string &what,
                                          int level, int threads, ScratchFile &scratch, ProgressBar &bar);

}  // namespace trnx

#endif
