// Reading the package header into the StubBlock.
#include "stub/package_header.h"
#include "tests/common/example_flags.h"
#include "tests/common/stub_state.h"
#include "tests/common/temp_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a header field by field, in file order.
std::vector<uint8_t> MakeHeader(uint8_t cbStrings, const std::string &strings, uint8_t flag3 = 0) {
    // Layout: 1 reserved byte, 4 flag bytes, HEADER_COLORS 16-bit colours, 8 extra bytes,
    // HEADER_SIZES 32-bit sizes, charset, point size, string length, then the strings themselves.
    std::vector<uint8_t> h;
    h.push_back(0);                                    // reserved
    for (uint8_t b : {EXAMPLE_FLAG0, EXAMPLE_FLAG1, EXAMPLE_FLAG2}) h.push_back(b);  // flag bytes 0..2
    h.push_back(flag3);                                // flag byte 3
    // 255 and -255 check that the reader keeps each colour's sign, so it must read the 16 bits as
    // signed.
    const int16_t colors[HEADER_COLORS] = {0, 0, 255, 0, 0, -255};
    // Each colour is stored low byte first, so -255 (0xFF01) is written as 0x01, 0xFF.
    for (int16_t c : colors) h.push_back((uint8_t)c), h.push_back((uint8_t)((uint16_t)c >> 8));
    for (uint8_t b : {0, 0, 0, 0, 0xAC, 0x18, 0, 0}) h.push_back(b);  // extra
    for (int i = 0; i < HEADER_SIZES; ++i) {
        // Entry i holds 1000 i + 7; for example, entry 2 is 2007, stored low byte first as 0xD7,
        // 0x07, 0, 0.
        uint32_t v = 1000u * (uint32_t)i + 7u;
        for (int k = 0; k < 4; ++k) h.push_back((uint8_t)(v >> (8 * k)));
    }
    h.push_back(0);  // bCharSet
    h.push_back(8);  // bPointSize
    h.push_back(cbStrings);
    h.insert(h.end(), strings.begin(), strings.end());
    return h;
}

class HeaderRead : public ::testing::Test {
  protected:
    void SetUp() override { ResetStubRecord(); }
    // Writes `bytes` behind 16 bytes that stand for the stub image, and
    // opens the file at the header.
    void Open(const std::vector<uint8_t> &bytes, const std::vector<uint8_t> &after = {}) {
        // The 0xEE bytes stand before the header, so a reader that started at offset 0 would get
        // wrong fields.
        std::vector<uint8_t> all(16, 0xEE);
        all.insert(all.end(), bytes.begin(), bytes.end());
        all.insert(all.end(), after.begin(), after.end());
        temp_ = std::make_unique<TempFile>(all);
        file_ = temp_->handle();
        _llseek(file_, 16, FILE_BEGIN);
    }
    // The result is measured from the start of the header, because the 16 leading bytes are
    // subtracted.
    LONG Position() { return _llseek(file_, 0, FILE_CURRENT) - 16; }

    std::unique_ptr<TempFile> temp_;
    HFILE file_ = -1;
    // cbStrings is one byte, so there are at most 255 string bytes plus a terminator.
    char strings_[256];
};

TEST_F(HeaderRead, FieldsLandInFileOrder) {
    // The sizes are 14 + 6 + 5 = 25 bytes, so the strings begin at offsets 0, 14 and 20.
    std::string s("MS Sans Serif\0Title\0Text\0", 25);
    // The two bytes after the strings must stay unread, and the Position check below proves this.
    Open(MakeHeader(25, s), {0x55, 0x66});
    ReadPackageHeader(file_, strings_);
    EXPECT_EQ(Position(), PACKAGE_HEADER_FIXED_SIZE + 25);
    const BYTE flags[4] = {EXAMPLE_FLAG0, EXAMPLE_FLAG1, EXAMPLE_FLAG2, 0};
    EXPECT_EQ(0, std::memcmp(gStub.abHeaderFlags, flags, 4));
    EXPECT_EQ(gStub.aColors[2], 255);
    EXPECT_EQ(gStub.aColors[5], -255);
    EXPECT_EQ(gStub.abHeaderExtra[4], 0xAC);
    EXPECT_EQ(gStub.abHeaderExtra[5], 0x18);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gStub.alSizes[i], 1000 * i + 7) << i;
    EXPECT_EQ(gStub.bCharSet, 0);
    EXPECT_EQ(gStub.bPointSize, 8);
    EXPECT_EQ(gStub.cbStrings, 25);
    // The record points into the caller's buffer; it does not hold a copy.
    EXPECT_EQ(gStub.pszStrings, strings_);
    EXPECT_STREQ(strings_, "MS Sans Serif");
    EXPECT_STREQ(strings_ + 14, "Title");
    EXPECT_STREQ(strings_ + 20, "Text");
    EXPECT_EQ(gStub.fShowBackground, 0);
}

TEST_F(HeaderRead, LengthFollowsTheStringsBlock) {
    // These values are the empty block, a middle length, and the largest length a byte can hold.
    for (int cb : {0, 100, 255}) {
        SCOPED_TRACE(cb);
        ResetStubRecord();
        Open(MakeHeader((uint8_t)cb, std::string((size_t)cb, 'a')), {1, 2, 3, 4});
        ReadPackageHeader(file_, strings_);
        EXPECT_EQ(Position(), PACKAGE_HEADER_FIXED_SIZE + cb);  // the first item begins here
        // Even with cb 255 the terminator falls inside the 256-byte buffer.
        EXPECT_EQ(strings_[cb], 0);      // always terminated
        EXPECT_EQ(strings_[255], 0);
    }
}

TEST_F(HeaderRead, FlagByteThreeBitSixShowsBackground) {
    Open(MakeHeader(0, "", HF3_SHOW_BACKGROUND));
    ReadPackageHeader(file_, strings_);
    EXPECT_EQ(gStub.fShowBackground, 1);
    EXPECT_EQ(gStub.fSilent, 0);
}

TEST_F(HeaderRead, FileEndingInsideHeaderLeavesUnreadFieldsZero) {
    std::vector<uint8_t> h = MakeHeader(50, std::string(50, 'z'));
    // Cut inside alSizes: entry 3 is partly read, entries 4 and on are not.
    h.resize(HEADER_SIZES_AT + 14);
    Open(h);
    ReadPackageHeader(file_, strings_);
    EXPECT_EQ(gStub.alSizes[0], 7);
    EXPECT_EQ(gStub.alSizes[2], 2007);
    // These fields stay at the zeros that ResetStubRecord in SetUp left, because nothing was read
    // into them.
    for (int i = 4; i < 16; ++i) EXPECT_EQ(gStub.alSizes[i], 0) << i;
    EXPECT_EQ(gStub.cbStrings, 0);
    EXPECT_EQ(gStub.bPointSize, 0);
    EXPECT_EQ(strings_[0], 0);
}

TEST_F(HeaderRead, StringsCutByEndOfFileStayTerminated) {
    std::string s = "Face\0Title";
    // The header claims 200 string bytes, but the file ends after 8 of them.
    Open(MakeHeader(200, std::string("Face\0Tit", 8)));  // 192 bytes missing
    // The 'Q' fill shows any byte of the buffer that the reader leaves unset.
    std::memset(strings_, 'Q', sizeof strings_);
    ReadPackageHeader(file_, strings_);
    EXPECT_EQ(gStub.cbStrings, 200);
    EXPECT_STREQ(strings_, "Face");
    EXPECT_STREQ(strings_ + 5, "Tit");
    // Every byte after the ones actually read is zeroed, and cbStrings still reports the header's
    // 200.
    for (int i = 8; i < 256; ++i) ASSERT_EQ(strings_[i], 0) << i;
}

}  // namespace
