// Item names between a package's encodings and UTF-8, and as Windows
// compares them: tables of bytes in and bytes out, written out literally.
#include "tools/library/item_name_encoding.h"
#include "tools/library/package_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace trnx::lib;

struct Decoding {
    const char *name;
    std::string raw;
    NameEncoding encoding;
    std::optional<std::string> utf8;  // nothing: malformed
};

class NameDecoding : public ::testing::TestWithParam<Decoding> {};

TEST_P(NameDecoding, GivesUtf8OrNothing) {
    const Decoding &c = GetParam();
    EXPECT_EQ(DecodeItemName(c.raw, c.encoding), c.utf8);
}

const Decoding kDecodings[] = {
    {"Ascii1252", "docs\\a.txt", NameEncoding::CodePage1252, "docs\\a.txt"},
    {"Latin1252", "caf\xE9\\\xC4rger \xFF", NameEncoding::CodePage1252, "caf\xC3\xA9\\\xC3\x84rger \xC3\xBF"},
    {"High1252", "\x80\x8A\x8C\x9F", NameEncoding::CodePage1252, "\xE2\x82\xAC\xC5\xA0\xC5\x92\xC5\xB8"},
    // The five bytes the code page leaves out keep their value.
    {"Undefined1252", "\x81\x9D", NameEncoding::CodePage1252, "\xC2\x81\xC2\x9D"},
    {"Utf8", "\xC3\xBC" "ber/\xE2\x82\xAC", NameEncoding::Utf8, "\xC3\xBC" "ber/\xE2\x82\xAC"},
    {"Utf8FourBytes", "\xF0\x9F\x93\x84.txt", NameEncoding::Utf8, "\xF0\x9F\x93\x84.txt"},
    {"Latin1AsUtf8", "caf\xE9.txt", NameEncoding::Utf8, std::nullopt},
    {"CutSequence", "caf\xC3", NameEncoding::Utf8, std::nullopt},
    // An overlong '/' would pass for a plain character and then become a
    // separator wherever it is decoded loosely.
    {"OverlongSlash", "..\xC0\xAF" "x", NameEncoding::Utf8, std::nullopt},
    {"OverlongDot", "\xE0\x80\xAE", NameEncoding::Utf8, std::nullopt},
    {"Surrogate", "\xED\xA0\x80", NameEncoding::Utf8, std::nullopt},
    {"BeyondUnicode", "\xF4\x90\x80\x80", NameEncoding::Utf8, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, NameDecoding, ::testing::ValuesIn(kDecodings),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NameEncoding, CodePage1252RoundTripsAndRefusesWhatItCannotHold) {
    std::string out;
    EXPECT_TRUE(Utf8ToCodePage1252("na\xC3\xAFve/\xE2\x82\xAC\xC2\x81", &out));
    EXPECT_EQ(out, "na\xEFve/\x80\x81");
    EXPECT_FALSE(Utf8ToCodePage1252("\xE4\xB8\xAD", &out)) << "a character outside the code page";
    EXPECT_FALSE(Utf8ToCodePage1252("\xC2\x80", &out)) << "U+0080 is not the euro sign's byte";
    EXPECT_FALSE(Utf8ToCodePage1252("\xC0\xAF", &out)) << "malformed";
    EXPECT_EQ(EscapedBytes("bad\xE9\\ \x01"), "bad\\xE9\\ \\x01");
}

struct Folding {
    std::string a, b;
    bool same;  // one name on Windows
};

class WindowsFolding : public ::testing::TestWithParam<Folding> {};

TEST_P(WindowsFolding, ComparesAsWindowsDoes) {
    const Folding &c = GetParam();
    EXPECT_EQ(FoldedAsWindowsCompares(c.a) == FoldedAsWindowsCompares(c.b), c.same) << c.a << " / " << c.b;
}

INSTANTIATE_TEST_SUITE_P(Pairs, WindowsFolding,
                         ::testing::Values(Folding{"Docs/A.txt", "docs\\a.TXT", true},
                                           Folding{"\xC3\x89.txt", "\xC3\xA9.txt", true},   // E, e acute
                                           Folding{"\xC3\x98", "\xC3\xB8", true},           // O, o stroke
                                           Folding{"\xC3\x9E", "\xC3\xBE", true},           // thorn
                                           Folding{"\xC5\x92", "\xC5\x93", true},           // OE, oe
                                           Folding{"\xC5\xA0", "\xC5\xA1", true},           // S, s caron
                                           Folding{"\xC5\xBD", "\xC5\xBE", true},           // Z, z caron
                                           Folding{"\xC5\xB8", "\xC3\xBF", true},           // Y, y diaeresis
                                           Folding{"\xC3\x9F.txt", "SS.txt", false},        // sharp s
                                           Folding{"\xC3\x9F.txt", "ss.txt", false},
                                           Folding{"\xC3\x97", "\xC3\xB7", false},          // times, division
                                           Folding{"\xC2\xB5", "\xCE\x9C", true},           // micro, capital mu
                                           Folding{"e.txt", "\xC3\xA9.txt", false},
                                           Folding{"\xCF\x82/a", "\xCE\xA3/A", true},      // final sigma, Sigma
                                           Folding{"\xD0\xB6", "\xD0\x96", true},          // zhe
                                           Folding{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", false},  // emoji
                                           Folding{"e\xCC\x81", "\xC3\xA9", false}));    // e + acute, e acute

// The safe-name rule reads UTF-8 names: a superscript digit makes a
// port's name, and a character beyond code page 1252 is a plain letter.
TEST(NameRule, ReadsUtf8NamesAsTheEngineReadsThem) {
    EXPECT_FALSE(IsSafeItemName("COM\xC2\xB9.txt")) << "COM with superscript one opens COM1";
    EXPECT_FALSE(IsSafeItemName("a/..\\b"));
    EXPECT_FALSE(IsSafeItemName("caf\xE9.txt")) << "not UTF-8";
    EXPECT_FALSE(IsSafeItemName(std::string("a\0b", 3)));
    EXPECT_TRUE(IsSafeItemName("\xE4\xB8\xAD/caf\xC3\xA9.txt"));
    EXPECT_TRUE(IsSafeItemName("COM\xC2\xB9" "0.txt")) << "a port's name has one digit";
}

}  // namespace
