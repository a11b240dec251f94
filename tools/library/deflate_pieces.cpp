#include "tools/library/deflate_pieces.h"

#include "tools/library/package_writer.h"

#include <libdeflate.h>

#include <array>
#include <cstring>

namespace trnx::lib {

namespace {

// The longest code DEFLATE has; a lookup of this many bits decodes any
// symbol in one step.
constexpr unsigned kMaxCodeBits = 15;

// Extra bits of the length symbols 257..285 and of the distance symbols
// 0..29; the walk needs their counts only, never the values.
constexpr uint8_t kLengthExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtraBits[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code-length code's lengths.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Reads a stream's bits, lowest first; bits past the end read as zeros
// and are caught by the callers' end checks.
class BitCursor {
  public:
    explicit BitCursor(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}

    // The next `n` (at most 32) bits without taking them.
    uint32_t Peek(unsigned n) const {
        size_t byte = (size_t)(bit_ >> 3);
        uint64_t word = 0;
        if (byte + 8 <= bytes_.size()) {
            std::memcpy(&word, &bytes_[byte], 8);  // little-endian hosts only, as the tools are built
        } else {
            for (size_t i = 0; byte + i < bytes_.size() && i < 8; ++i) word |= (uint64_t)bytes_[byte + i] << (8 * i);
        }
        return (uint32_t)((word >> (bit_ & 7)) & ((uint64_t(1) << n) - 1));
    }
    uint32_t Take(unsigned n) {
        uint32_t value = n ? Peek(n) : 0;
        bit_ += n;
        return value;
    }
    void Skip(uint64_t n) { bit_ += n; }
    void AlignToByte() { bit_ = (bit_ + 7) & ~uint64_t(7); }
    uint64_t Position() const { return bit_; }
    // Throws when the bits taken so far reach past the stream.
    void CheckInside() const {
        if (bit_ > (uint64_t)bytes_.size() * 8) throw PackageError("DEFLATE stream ends inside a block");
    }

  private:
    const std::vector<uint8_t> &bytes_;
    uint64_t bit_ = 0;
};

// A canonical Huffman code as a table of 2^15 entries indexed by the next
// 15 input bits: symbol << 4 | code length, or 0 for a pattern no symbol
// takes.
class CodeTable {
  public:
    // Builds the table from `count` code lengths (0: unused symbol).
    // Throws PackageError for lengths that overfill the code space.
    void Build(const uint8_t *lengths, unsigned count) {
        entries_.assign(size_t(1) << kMaxCodeBits, 0);
        unsigned perLength[kMaxCodeBits + 1] = {};
        for (unsigned s = 0; s < count; ++s) ++perLength[lengths[s]];
        perLength[0] = 0;
        // Codes left at each length; below zero the lengths overfill the
        // code space.  An incomplete code is accepted: its free patterns
        // stay 0 and are refused if they are ever read.
        int left = 1;
        for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
            left = left * 2 - (int)perLength[bits];
            if (left < 0) throw PackageError("DEFLATE code lengths overfill the code space");
        }
        unsigned next[kMaxCodeBits + 1] = {};
        unsigned code = 0;
        for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
            code = (code + perLength[bits - 1]) << 1;
            next[bits] = code;
        }
        for (unsigned s = 0; s < count; ++s) {
            unsigned bits = lengths[s];
            if (bits == 0) continue;
            unsigned c = next[bits]++;
            unsigned reversed = 0;
            for (unsigned b = 0; b < bits; ++b) reversed |= ((c >> b) & 1u) << (bits - 1 - b);
            for (unsigned fill = reversed; fill < entries_.size(); fill += 1u << bits)
                entries_[fill] = (uint32_t)(s << 4 | bits);
        }
    }
    // Takes the next symbol from `in`; throws for a pattern no symbol takes.
    unsigned Decode(BitCursor &in) const {
        uint32_t entry = entries_[in.Peek(kMaxCodeBits)];
        if (entry == 0) throw PackageError("DEFLATE stream holds a code no symbol takes");
        in.Skip(entry & 15);
        return entry >> 4;
    }

  private:
    std::vector<uint32_t> entries_;
};

// Reads a dynamic block's code descriptions into the two tables.
void ReadDynamicCodes(BitCursor &in, CodeTable &literals, CodeTable &distances) {
    unsigned literalCount = in.Take(5) + 257, distanceCount = in.Take(5) + 1, lengthCodeCount = in.Take(4) + 4;
    uint8_t codeLengthLengths[19] = {};
    for (unsigned i = 0; i < lengthCodeCount; ++i) codeLengthLengths[kCodeLengthOrder[i]] = (uint8_t)in.Take(3);
    CodeTable codeLengths;
    codeLengths.Build(codeLengthLengths, 19);
    uint8_t lengths[288 + 32] = {};  // the most HLIT and HDIST can count
    unsigned have = 0;
    while (have < literalCount + distanceCount) {
        in.CheckInside();
        unsigned symbol = codeLengths.Decode(in);
        unsigned repeat = 0;
        uint8_t value = 0;
        if (symbol < 16) {
            lengths[have++] = (uint8_t)symbol;
            continue;
        }
        if (symbol == 16) {
            if (have == 0) throw PackageError("DEFLATE code lengths repeat before the first");
            value = lengths[have - 1];
            repeat = 3 + in.Take(2);
        } else {
            repeat = symbol == 17 ? 3 + in.Take(3) : 11 + in.Take(7);
        }
        if (have + repeat > literalCount + distanceCount) throw PackageError("DEFLATE code lengths overrun");
        while (repeat--) lengths[have++] = value;
    }
    literals.Build(lengths, literalCount);
    distances.Build(lengths + literalCount, distanceCount);
}

// Takes a Huffman block's symbols up to and including its end-of-block code.
void SkipSymbols(BitCursor &in, const CodeTable &literals, const CodeTable &distances) {
    for (;;) {
        in.CheckInside();
        unsigned symbol = literals.Decode(in);
        if (symbol < 256) continue;
        if (symbol == 256) return;
        if (symbol > 285) throw PackageError("DEFLATE stream holds length symbol " + std::to_string(symbol));
        in.Skip(kLengthExtraBits[symbol - 257]);
        unsigned distance = distances.Decode(in);
        if (distance > 29) throw PackageError("DEFLATE stream holds distance symbol " + std::to_string(distance));
        in.Skip(kDistanceExtraBits[distance]);
    }
}

}  // namespace

FinalBlockPlace FindFinalBlock(const std::vector<uint8_t> &stream) {
    BitCursor in(stream);
    CodeTable literals, distances;
    bool fixedBuilt = false;
    CodeTable fixedLiterals, fixedDistances;
    for (;;) {
        uint64_t headerBit = in.Position();
        bool final = in.Take(1) != 0;
        unsigned type = in.Take(2);
        if (type == 0) {
            in.AlignToByte();
            uint32_t length = in.Take(16), inverse = in.Take(16);
            if ((length ^ inverse) != 0xFFFF) throw PackageError("DEFLATE stored block with a bad length");
            in.Skip(uint64_t(length) * 8);
        } else if (type == 1) {
            if (!fixedBuilt) {
                uint8_t lengths[288];
                for (unsigned s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
                fixedLiterals.Build(lengths, 288);
                uint8_t distanceLengths[30];
                std::memset(distanceLengths, 5, sizeof distanceLengths);
                fixedDistances.Build(distanceLengths, 30);
                fixedBuilt = true;
            }
            SkipSymbols(in, fixedLiterals, fixedDistances);
        } else if (type == 2) {
            ReadDynamicCodes(in, literals, distances);
            SkipSymbols(in, literals, distances);
        } else {
            throw PackageError("DEFLATE stream holds a block of the reserved type 3");
        }
        in.CheckInside();
        if (final) return {headerBit, in.Position()};
    }
}

void OpenStreamEnd(std::vector<uint8_t> &stream) {
    FinalBlockPlace place = FindFinalBlock(stream);
    stream[(size_t)(place.headerBit >> 3)] &= (uint8_t) ~(1u << (place.headerBit & 7));
    // The empty stored block's three header bits are zeros, and so are the
    // bits that pad it to the byte boundary: clear whatever follows the
    // end in its byte, then make room up to the boundary.
    size_t endByte = (size_t)(place.endBit >> 3);
    if (place.endBit & 7) stream[endByte] &= (uint8_t)((1u << (place.endBit & 7)) - 1);
    stream.resize((size_t)((place.endBit + 3 + 7) >> 3), 0);
    const uint8_t kEmptyStoredLengths[4] = {0x00, 0x00, 0xFF, 0xFF};
    stream.insert(stream.end(), kEmptyStoredLengths, kEmptyStoredLengths + 4);
}

PieceCompressor::PieceCompressor(int level) {
    if (level < 1 || level > 12) throw PackageError("compression level must be 1 to 12");
    compressor_ = libdeflate_alloc_compressor(level);
    if (!compressor_) throw PackageError("out of memory");
}

PieceCompressor::~PieceCompressor() { libdeflate_free_compressor(compressor_); }

std::vector<uint8_t> PieceCompressor::Compress(const uint8_t *data, size_t count, bool last) {
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(compressor_, count));
    size_t n = libdeflate_deflate_compress(compressor_, data, count, out.data(), out.size());
    if (n == 0) throw PackageError("compression failed");
    out.resize(n);
    if (!last) OpenStreamEnd(out);
    return out;
}

}  // namespace trnx::lib
