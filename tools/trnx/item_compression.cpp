#include "tools/trnx/item_compression.h"

#include "tools/library/deflate_pieces.h"
#include "tools/library/package_writer.h"
#include "tools/trnx/compression_pool.h"
#include "tools/trnx/input_file.h"

#include <deque>

namespace trnx {

namespace {

// Pieces in flight: enough input for two pieces a thread, so that each
// thread finds its next piece waiting while the oldest is written, and a
// cap on their number, so that a folder of tiny files does not queue
// thousands of them.
constexpr size_t kPiecesPerThread = 2;
constexpr size_t kSmallPiecesPerThread = 16;

}  // namespace

std::vector<CompressedItem> CompressItems(const std::vector<std::filesystem::path> &paths, const std::string &what,
                                          int level, int threads, ScratchFile &scratch, ProgressBar &bar) {
    if (threads < 1) threads = 1;
    CompressionPool pool(threads, level);
    const size_t byteBound = kPiecesPerThread * (size_t)threads * lib::kPieceSize;
    const size_t countBound = kSmallPiecesPerThread * (size_t)threads;
    std::vector<CompressedItem> items(paths.size());
    // The item and input length of each piece in the pool, oldest first.
    struct Owner {
        size_t item;
        size_t bytes;
    };
    std::deque<Owner> owners;
    uint64_t done = 0;
    auto takeOldest = [&] {
        std::vector<uint8_t> stream = pool.TakeOldest();
        Owner owner = owners.front();
        owners.pop_front();
        scratch.Append(stream.data(), stream.size());
        items[owner.item].streamSize += stream.size();
        done += owner.bytes;
        bar.Update((int64_t)done);
    };

    for (size_t i = 0; i < paths.size(); ++i) {
        InputStream file(paths[i], what, kItemLimit);
        CompressedItem &item = items[i];
        item.size = file.Length();
        uint64_t left = item.size;
        uint32_t crc = 0;
        while (left > 0) {
            size_t count = left < lib::kPieceSize ? (size_t)left : lib::kPieceSize;
            std::vector<uint8_t> piece = file.Read(count);
            left -= count;
            // The CRC-32 of the item is carried on here, piece after piece,
            // at a cost far below the compression's.
            crc = lib::PackageCrc32Update(crc, piece.data(), piece.size());
            while (pool.Pending() > 0 &&
                   (pool.PendingBytes() + count > byteBound || pool.Pending() + 1 > countBound))
                takeOldest();
            pool.Submit(std::move(piece), left == 0);
            owners.push_back({i, count});
        }
        if (item.size == 0) file.Read(0);  // checks that the empty file is still empty
        item.crc = crc;
    }
    while (pool.Pending() > 0) takeOldest();

    uint64_t offset = 0;
    for (CompressedItem &item : items) {
        item.streamOffset = offset;
        offset += item.streamSize;
    }
    return items;
}

}  // namespace trnx
