// One item's DEFLATE stream made of pieces compressed apart, so that the
// pieces of one large file can be compressed on several cores at once.
// Every piece but the last is a run of whole blocks with no final block,
// closed by an empty stored block (which brings the stream to a byte
// boundary); the last piece ends with the final block.  Laid end to end
// the pieces make one well-formed stream that any decoder reads through,
// each piece starting with an empty window as if it were a stream of its
// own.  Where a piece is cut depends only on the file, never on how many
// threads compress it, so one input always gives one package.
#ifndef TRNX_TOOLS_LIBRARY_DEFLATE_PIECES_H
#define TRNX_TOOLS_LIBRARY_DEFLATE_PIECES_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_compressor;

namespace trnx::lib {

// The length of a piece: a file of at most this many bytes is one piece,
// compressed as a whole; a longer one is cut every kPieceSize bytes.  A
// mebibyte costs well under 1 % of the compressed size against the whole
// file compressed at once (the window is 32 KiB, and each piece loses only
// its first window's matches), yet gives a 100 MB file a hundred pieces
// to share among the cores.
constexpr size_t kPieceSize = size_t(1) << 20;

// A libdeflate compressor of one level, one per thread (a compressor
// holds state of its own and may not be shared).
class PieceCompressor {
  public:
    // `level` 1 fastest .. 12 smallest; throws PackageError otherwise, or
    // when the memory for it cannot be had.
    explicit PieceCompressor(int level);
    ~PieceCompressor();
    PieceCompressor(const PieceCompressor &) = delete;
    PieceCompressor &operator=(const PieceCompressor &) = delete;

    // The piece `data` (`count` bytes, at least 1) as DEFLATE: with `last`
    // ending the stream with the final block, else ending with an empty
    // stored block and no final block, so that the next piece follows.
    std::vector<uint8_t> Compress(const uint8_t *data, size_t count, bool last);

  private:
    libdeflate_compressor *compressor_;
};

// Where a complete DEFLATE stream's final block starts and where the
// stream ends, in bits from the start of `stream` (bit 0 is the low bit of
// byte 0).
struct FinalBlockPlace {
    uint64_t headerBit = 0;  // the final block's BFINAL bit
    uint64_t endBit = 0;     // the bit after its end-of-block code (or its stored bytes)
};

// Walks `stream` block by block, reading codes without producing output.
// Throws PackageError when the stream breaks the format or ends early.
FinalBlockPlace FindFinalBlock(const std::vector<uint8_t> &stream);

// Turns a complete stream into a piece that another follows: clears the
// final block's BFINAL bit, then appends an empty stored block (header
// bits 000, zero bits to the byte boundary, LEN 0000 and NLEN FFFF).
void OpenStreamEnd(std::vector<uint8_t> &stream);

}  // namespace trnx::lib

#endif
