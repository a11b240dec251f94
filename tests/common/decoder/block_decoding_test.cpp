// Hand-made DEFLATE streams for the decisions of the block decoder, each
// decoded as a trailer-framed item to memory.  Where zlib's raw inflate
// shares the verdict it is run as a control; where the two differ on
// purpose the control records zlib's stricter answer.
#include "bit_writer.h"
#include "decoder_harness.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

namespace {

enum class Zlib { Accepts, Rejects, NotApplicable };

// How zlib's raw inflate takes the stream: true when it reaches the end of
// the last block with exactly `expected` as output.
bool ZlibAccepts(const Bytes &stream, const Bytes &expected) {
    z_stream z = {};
    inflateInit2(&z, -15);
    Bytes out(expected.size() + 64);
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = (uInt)stream.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    int r = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return r == Z_STREAM_END && out == expected;
}

// The code-length code most cases use: symbols 0..12 and the three run
// symbols 16, 17, 18, sixteen codes of 4 bits (complete).
std::vector<int> StandardCodeLengthCode() {
    std::vector<int> cl(19, 0);
    for (int s = 0; s <= 12; s++) cl[s] = 4;
    cl[16] = cl[17] = cl[18] = 4;
    return cl;
}

struct LengthSymbol {
    int symbol;  // 0..18
    int extra;   // run extra bits for 16, 17, 18
};

// Writes a dynamic block header: HLIT, HDIST, HCLEN 15 (all 19 code-length
// code lengths, in the RFC order), then the code-length symbols.
void WriteDynamicHeader(BitWriter &out, bool last, int hlit, int hdist, const std::vector<int> &clLengths,
                        const std::vector<LengthSymbol> &symbols) {
    out.Header(last, 2);
    out.Bits((uint32_t)hlit, 5);   // HLIT: literal/length codes - 257
    out.Bits((uint32_t)hdist, 5);  // HDIST: distance codes - 1
    out.Bits(15, 4);               // HCLEN: 19 code-length codes - 4
    for (int i = 0; i < 19; i++) out.Bits((uint32_t)clLengths[kCodeLengthOrder[i]], 3);
    CanonicalCode cl(clLengths);
    for (const LengthSymbol &s : symbols) {
        cl.Write(out, s.symbol);
        if (s.symbol == 16) out.Bits((uint32_t)s.extra, 2);
        if (s.symbol == 17) out.Bits((uint32_t)s.extra, 3);
        if (s.symbol == 18) out.Bits((uint32_t)s.extra, 7);
    }
}

// Code-length symbols that send `lengths` one by one (no runs).
std::vector<LengthSymbol> Plain(const std::vector<int> &lengths) {
    std::vector<LengthSymbol> out;
    for (int l : lengths) out.push_back({l, 0});
    return out;
}

// Literal/length lengths with the given (symbol, length) pairs, others 0.
std::vector<int> Lengths(int count, std::initializer_list<std::pair<int, int>> set) {
    std::vector<int> l(count, 0);
    for (auto [s, len] : set) l[s] = len;
    return l;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct CraftedCase {
    const char *name;
    std::function<void(BitWriter &)> build;
    int result;      // ExtractItem's result (the failing block's code)
    Bytes expected;  // output of a successful item
    Zlib control;
};

Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }
Bytes Str(const char *s) { return Bytes(s, s + strlen(s)); }

const std::vector<CraftedCase> &Cases() {
    static const std::vector<CraftedCase> cases = {
        // --- stored blocks
        {"stored_len0_nlen_ffff", [](BitWriter &o) { o.Stored(true, {}); }, 0, {}, Zlib::Accepts},
        {"stored_five_bytes", [](BitWriter &o) { o.Stored(true, Str("hello")); }, 0, Str("hello"),
         Zlib::Accepts},
        {"stored_nlen_not_complement",
         [](BitWriter &o) {
             o.Header(true, 0).Align();
             o.Bits(5, 16);            // LEN 5
             o.Bits(0xFFFA ^ 1, 16);   // NLEN off by one bit
             o.Bytes(Str("hello"));
         },
         -1, {}, Zlib::Rejects},
        {"stored_then_fixed_blocks",
         [](BitWriter &o) {
             o.Stored(false, Str("ab"));
             o.Header(true, 1).FixedLiteral('c').FixedLiteral(256);
         },
         0, Str("abc"), Zlib::Accepts},
        // --- block type
        {"type_3", [](BitWriter &o) { o.Header(true, 3); }, -2, {}, Zlib::Rejects},
        // --- fixed blocks
        {"fixed_end_of_block_only", [](BitWriter &o) { o.Header(true, 1).FixedLiteral(256); }, 0, {},
         Zlib::Accepts},
        {"fixed_symbol_286", [](BitWriter &o) { o.Header(true, 1).FixedLiteral('a').FixedLiteral(286); }, -1,
         {}, Zlib::Rejects},
        {"fixed_symbol_287", [](BitWriter &o) { o.Header(true, 1).FixedLiteral(287); }, -1, {},
         Zlib::Rejects},
        {"fixed_distance_code_30",
         [](BitWriter &o) {
             o.Header(true, 1).FixedLiteral('a');
             o.FixedLiteral(257).FixedDistance(30);  // length 3, distance code 30
         },
         -1, {}, Zlib::Rejects},
        {"fixed_distance_code_31",
         [](BitWriter &o) { o.Header(true, 1).FixedLiteral('a').FixedLiteral(257).FixedDistance(31); }, -1,
         {}, Zlib::Rejects},
        {"fixed_0x41_then_258_at_distance_1",
         [](BitWriter &o) {
             o.Header(true, 1).FixedLiteral(0x41);
             o.FixedLiteral(285);   // length 258, no extra bits
             o.FixedDistance(0);    // distance 1
             o.FixedLiteral(256);
         },
         0, Repeat(0x41, 259), Zlib::Accepts},
        {"fixed_length_284_extra_31_is_258",
         [](BitWriter &o) {
             o.Header(true, 1).FixedLiteral(0x41);
             o.FixedLiteral(284).Bits(31, 5);  // base 227 + 31
             o.FixedDistance(0);
             o.FixedLiteral(256);
         },
         0, Repeat(0x41, 259), Zlib::NotApplicable},
        {"fixed_distance_with_extra_bits",
         [](BitWriter &o) {
             o.Header(true, 1);
             for (char c : std::string("abcdef")) o.FixedLiteral(c);
             o.FixedLiteral(258);               // length 4
             o.FixedDistance(4).Bits(0, 1);     // distance 5 + 0
             o.FixedLiteral(256);
         },
         0, Str("abcdefbcde"), Zlib::Accepts},
        // --- dynamic block counts
        {"dynamic_hlit_30", [](BitWriter &o) { o.Header(true, 2).Bits(30, 5).Bits(0, 5).Bits(0, 4); }, -1,
         {}, Zlib::Rejects},
        {"dynamic_hlit_31", [](BitWriter &o) { o.Header(true, 2).Bits(31, 5).Bits(0, 5).Bits(0, 4); }, -1,
         {}, Zlib::Rejects},
        {"dynamic_hdist_30", [](BitWriter &o) { o.Header(true, 2).Bits(0, 5).Bits(30, 5).Bits(0, 4); }, -1,
         {}, Zlib::Rejects},
        {"dynamic_hdist_31", [](BitWriter &o) { o.Header(true, 2).Bits(0, 5).Bits(31, 5).Bits(0, 4); }, -1,
         {}, Zlib::Rejects},
        // --- dynamic codes
        {"dynamic_literals_without_distance_codes",
         [](BitWriter &o) {
             // 'a' and end of block, one bit each; the one distance length is 0.
             auto lit = Lengths(257, {{'a', 1}, {256, 1}});
             WriteDynamicHeader(o, true, 0, 0, StandardCodeLengthCode(), Plain(Concat(lit, {0})));
             CanonicalCode c(lit);
             c.Write(o, 'a');
             c.Write(o, 'a');
             c.Write(o, 256);
         },
         0, Str("aa"), Zlib::Accepts},
        {"dynamic_single_one_bit_distance_code",
         [](BitWriter &o) {
             auto lit = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
             WriteDynamicHeader(o, true, 1, 0, StandardCodeLengthCode(), Plain(Concat(lit, {1})));
             CanonicalCode c(lit);
             c.Write(o, 'a');
             c.Write(o, 257);   // length 3
             o.Code(0, 1);      // the distance code's one pattern: distance 1
             c.Write(o, 256);
         },
         0, Str("aaaa"), Zlib::Accepts},
        {"dynamic_single_distance_code_other_pattern",
         [](BitWriter &o) {
             auto lit = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
             WriteDynamicHeader(o, true, 1, 0, StandardCodeLengthCode(), Plain(Concat(lit, {1})));
             CanonicalCode c(lit);
             c.Write(o, 'a');
             c.Write(o, 257);
             o.Code(1, 1);  // the pattern no distance code takes
             c.Write(o, 256);
         },
         -1, {}, Zlib::Rejects},
        {"dynamic_first_code_length_symbol_16_repeats_0",
         [](BitWriter &o) {
             // 16 first: three zeros (symbols 0..2), then plain lengths.
             auto lit = Lengths(257, {{'a', 1}, {256, 1}});
             std::vector<LengthSymbol> seq = {{16, 0}};
             for (size_t i = 3; i < lit.size(); i++) seq.push_back({lit[i], 0});
             seq.push_back({0, 0});
             WriteDynamicHeader(o, true, 0, 0, StandardCodeLengthCode(), seq);
             CanonicalCode c(lit);
             c.Write(o, 'a');
             c.Write(o, 256);
         },
         0, Str("a"), Zlib::Rejects},
        {"dynamic_run_ends_exactly_at_last_length",
         [](BitWriter &o) {
             // 97 zeros, 'a' = 1, 158 zeros, end of block = 1; HDIST 2
             // asks for three distance lengths, sent as a 17 run of 3 zeros
             // that ends exactly at nl + nd = 260.
             auto lit = Lengths(257, {{'a', 1}, {256, 1}});
             std::vector<LengthSymbol> seq = {{18, 97 - 11}, {1, 0}, {18, 138 - 11}, {18, 20 - 11}, {1, 0},
                                              {17, 0}};
             WriteDynamicHeader(o, true, 0, 2, StandardCodeLengthCode(), seq);
             CanonicalCode c(lit);
             c.Write(o, 'a');
             c.Write(o, 256);
         },
         0, Str("a"), Zlib::Accepts},
        {"dynamic_run_past_last_length",
         [](BitWriter &o) {
             // As above, but the final run of 4 zeros goes one past 260.
             std::vector<LengthSymbol> seq = {{18, 97 - 11}, {1, 0}, {18, 138 - 11}, {18, 20 - 11}, {1, 0},
                                              {17, 1}};
             WriteDynamicHeader(o, true, 0, 2, StandardCodeLengthCode(), seq);
         },
         -1, {}, Zlib::Rejects},
        {"dynamic_repeat_run_crosses_into_distance_lengths",
         [](BitWriter &o) {
             // 'a', 'b', end of block and length 3 have 2 bits each; four
             // distance codes of 2 bits.  After the 2 of symbol 256 a 16
             // run of 5 covers symbol 257 and all four distance lengths,
             // ending exactly at nl + nd = 262.
             auto lit = Lengths(258, {{'a', 2}, {'b', 2}, {256, 2}, {257, 2}});
             std::vector<LengthSymbol> seq = {{18, 97 - 11}, {2, 0},  {2, 0},  {18, 138 - 11},
                                              {18, 19 - 11}, {2, 0},  {16, 2}};
             WriteDynamicHeader(o, true, 1, 3, StandardCodeLengthCode(), seq);
             CanonicalCode c(lit);
             CanonicalCode d({2, 2, 2, 2});
             c.Write(o, 'a');
             c.Write(o, 257);  // length 3
             d.Write(o, 0);    // distance 1
             c.Write(o, 'b');
             c.Write(o, 256);
         },
         0, Str("aaaab"), Zlib::Accepts},
        // --- empty and faulty codes
        {"dynamic_empty_literal_code",
         [](BitWriter &o) {
             std::vector<LengthSymbol> seq = {{18, 138 - 11}, {18, 119 - 11}, {1, 0}};
             WriteDynamicHeader(o, true, 0, 0, StandardCodeLengthCode(), seq);
             o.Bits(0, 16);
         },
         -1, {}, Zlib::Rejects},
        {"dynamic_empty_code_length_code",
         [](BitWriter &o) {
             WriteDynamicHeader(o, true, 0, 0, std::vector<int>(19, 0), {});
             o.Bits(0, 16);
         },
         -1, {}, Zlib::Rejects},
        {"dynamic_length_without_distance_code",
         [](BitWriter &o) {
             auto lit = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
             WriteDynamicHeader(o, true, 1, 0, StandardCodeLengthCode(), Plain(Concat(lit, {0})));
             CanonicalCode c(lit);
             c.Write(o, 'a');
             c.Write(o, 257);
             o.Bits(0, 16);
         },
         -1, {}, Zlib::Rejects},
        {"dynamic_code_length_code_over_subscribed",
         [](BitWriter &o) {
             std::vector<int> cl(19, 0);
             cl[0] = cl[1] = cl[2] = 1;
             WriteDynamicHeader(o, true, 0, 0, cl, {});
         },
         -3, {}, Zlib::Rejects},
        {"dynamic_literal_code_incomplete",
         [](BitWriter &o) {
             auto lit = Lengths(257, {{'a', 2}, {256, 2}});
             WriteDynamicHeader(o, true, 0, 0, StandardCodeLengthCode(), Plain(Concat(lit, {0})));
         },
         -1, {}, Zlib::Rejects},
        {"dynamic_literal_code_over_subscribed",
         [](BitWriter &o) {
             auto lit = Lengths(257, {{'a', 1}, {'b', 1}, {256, 1}});
             WriteDynamicHeader(o, true, 0, 0, StandardCodeLengthCode(), Plain(Concat(lit, {0})));
         },
         -3, {}, Zlib::Rejects},
        {"dynamic_distance_code_incomplete",
         [](BitWriter &o) {
             auto lit = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
             WriteDynamicHeader(o, true, 1, 1, StandardCodeLengthCode(), Plain(Concat(lit, {2, 2})));
         },
         -1, {}, Zlib::Rejects},
    };
    return cases;
}

class CraftedStreams : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override { ResetDecoderState(); }
};

TEST_P(CraftedStreams, DecodeAsTabled) {
    const CraftedCase &c = Cases()[GetParam()];
    BitWriter w;
    c.build(w);
    Bytes stream = w.Finish();
    Extraction x = ExtractFromFile(TrailerItem(stream, ReferenceCrc32(c.expected)), Sink::Memory);
    EXPECT_EQ(x.result, c.result);
    EXPECT_EQ(x.bError, c.result == 0 ? 0 : 2);
    EXPECT_EQ(x.fCancel, 0);
    if (c.result == 0) {
        EXPECT_TRUE(x.output == c.expected) << "got " << x.output.size() << " bytes";
        EXPECT_EQ(gStub.nArenaUsers, 0);
    }
    if (c.control != Zlib::NotApplicable) {
        EXPECT_EQ(ZlibAccepts(stream, c.expected), c.control == Zlib::Accepts) << "zlib control";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CraftedStreams, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             return std::string(Cases()[info.param].name);
                         });

}  // namespace
