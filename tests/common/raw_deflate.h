// Raw DEFLATE streams made by zlib, the compressor the decoder's tests and
// benchmark take as the reference peer: the streams a package item holds,
// without zlib's or gzip's wrapper and check value.  Header-only so that
// the native tests, the Win32 tests (MinGW's static zlib) and the
// benchmark each compile it with the zlib they link.
#ifndef TRNX_TESTS_COMMON_RAW_DEFLATE_H
#define TRNX_TESTS_COMMON_RAW_DEFLATE_H

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace raw_deflate {

// zlib's windowBits for a raw stream: negative asks for no wrapper, 15 for
// the full 32 KiB window that DEFLATE allows and the decoder keeps.
constexpr int kRawWindowBits = -15;
// zlib's default memory level (its deflateInit's): 8 keeps the streams the
// same as those of zlib's own tools at each level.
constexpr int kMemoryLevel = 8;

// zlib refused to make a stream: the step and zlib's return code.
class RawDeflateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The whole of `data` as one raw DEFLATE stream, ending in a final block,
// compressed by zlib at `level` (0 stored to 9 smallest) with `strategy`
// (Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED).
// Throws RawDeflateError when zlib refuses the level or strategy or does
// not finish the stream in one call.
inline std::vector<uint8_t> RawDeflate(const std::vector<uint8_t> &data, int level,
                                       int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z = {};
    int started = deflateInit2(&z, level, Z_DEFLATED, kRawWindowBits, kMemoryLevel, strategy);
    if (started != Z_OK) {
        throw RawDeflateError("raw deflate: zlib refused level " + std::to_string(level) + ", strategy " +
                              std::to_string(strategy) + " (deflateInit2 returned " + std::to_string(started) + ")");
    }
    // deflateBound is the most a stream of this length can take at these
    // settings, so one Z_FINISH call always finishes it.
    std::vector<uint8_t> out(deflateBound(&z, (uLong)data.size()));
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = (uInt)data.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    int finished = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (finished != Z_STREAM_END) {
        throw RawDeflateError("raw deflate: zlib did not finish a stream of " + std::to_string(data.size()) +
                              " bytes in " + std::to_string(out.size()) + " (deflate returned " +
                              std::to_string(finished) + ")");
    }
    return out;
}

}  // namespace raw_deflate

#endif
