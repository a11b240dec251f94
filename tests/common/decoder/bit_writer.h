// A small DEFLATE bit writer for hand-made streams: fields go in least
// significant bit first, Huffman codes most significant bit first, as
// RFC 1951 section 3.1.1 packs them.
#ifndef TRNX_TESTS_COMMON_DECODER_BIT_WRITER_H
#define TRNX_TESTS_COMMON_DECODER_BIT_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

class BitWriter {
public:
    // A header or extra-bits field of `count` bits.
    BitWriter &Bits(uint32_t value, int count) {
        for (int i = 0; i < count; i++) Put((value >> i) & 1);
        return *this;
    }
    // A Huffman code of `length` bits, first bit the code's top bit.
    BitWriter &Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; i--) Put((code >> i) & 1);
        return *this;
    }
    // Zero bits up to the next byte boundary (before stored-block LEN).
    BitWriter &Align() {
        while (used_ != 0) Put(0);
        return *this;
    }
    BitWriter &Byte(uint8_t b) { return Bits(b, 8); }
    BitWriter &Bytes(const std::vector<uint8_t> &bytes) {
        for (uint8_t b : bytes) Byte(b);
        return *this;
    }
    // Block header: BFINAL then BTYPE (0 stored, 1 fixed, 2 dynamic).
    BitWriter &Header(bool last, int type) { return Bits(last ? 1 : 0, 1).Bits((uint32_t)type, 2); }

    // Fixed-code symbols (RFC 1951 section 3.2.6).
    BitWriter &FixedLiteral(int symbol) {
        if (symbol < 144) return Code(0x30 + symbol, 8);
        if (symbol < 256) return Code(0x190 + (symbol - 144), 9);
        if (symbol < 280) return Code(symbol - 256, 7);
        return Code(0xC0 + (symbol - 280), 8);
    }
    BitWriter &FixedDistance(int code) { return Code((uint32_t)code, 5); }

    // A stored block of `data`, with LEN and NLEN as given.
    BitWriter &Stored(bool last, const std::vector<uint8_t> &data) {
        Header(last, 0).Align();
        Bits((uint32_t)data.size(), 16).Bits(~(uint32_t)data.size() & 0xFFFF, 16);
        return Bytes(data);
    }

    size_t BitCount() const { return bytes_.size() * 8 - (used_ ? 8 - used_ : 0); }
    // The stream, its last byte padded with zero bits.
    std::vector<uint8_t> Finish() const { return bytes_; }

private:
    void Put(uint32_t bit) {
        if (used_ == 0) bytes_.push_back(0);
        bytes_.back() |= (uint8_t)(bit << used_);
        used_ = (used_ + 1) & 7;
    }
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

// The order in which a dynamic block header lists the code-length code
// lengths (RFC 1951 3.2.7); the tests keep their own copy, apart from the
// stub's table.
inline constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Canonical Huffman codes for a list of code lengths (RFC 1951 3.2.2).
struct CanonicalCode {
    std::vector<int> lengths;
    std::vector<uint32_t> codes;
    explicit CanonicalCode(const std::vector<int> &lens) : lengths(lens), codes(lens.size()) {
        int count[17] = {0};
        for (int l : lens) count[l]++;
        count[0] = 0;
        uint32_t next[17] = {0};
        uint32_t code = 0;
        for (int bits = 1; bits <= 16; bits++) {
            code = (code + count[bits - 1]) << 1;
            next[bits] = code;
        }
        for (size_t i = 0; i < lens.size(); i++) {
            if (lens[i]) codes[i] = next[lens[i]]++;
        }
    }
    void Write(BitWriter &out, int symbol) const { out.Code(codes[symbol], lengths[symbol]); }
};

#endif
