// The engine's text formatter: every conversion the engine uses, the cut
// at the buffer's end, and the length it returns.
#include "engine/reference/format_text.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>

namespace {

// Each case holds the formatter's output, already produced while the array is built, beside the
// text it must equal.
struct Case {
    std::string got;
    const char *expected;
};

// The attribute lets the compiler check each call's arguments against its literal format. That is
// why the last test builds its format at run time.
std::string Format(const char *format, ...) __attribute__((format(TRNX_FORMAT_ARCHETYPE, 1, 2)));
std::string Format(const char *format, ...) {
    // The longest expected result is the twenty digits of the largest %llu value, so 128 bytes
    // never cuts a case here.
    char out[128];
    va_list arguments;
    va_start(arguments, format);
    FormatTextV(out, sizeof out, format, arguments);
    va_end(arguments);
    return out;
}

TEST(FormatText, WritesTheConversionsTheEngineUses) {
    // Padding rules are traced in the cases: %0*d with 3 and 1234 pads nothing because four digits
    // already exceed the width; %05d of -42 puts the sign before the zeros; a star width of -4
    // left-justifies "7" in four columns.
    const Case cases[] = {
        {Format("plain text"), "plain text"},
        {Format("%s Setup", "Trnx Demo"), "Trnx Demo Setup"},
        {Format("[%s]", ""), "[]"},
        {Format("%d%%", 100), "100%"},
        {Format("%d", -2147483647 - 1), "-2147483648"},
        {Format("%i", 0), "0"},
        {Format("%u", 4294967295u), "4294967295"},
        {Format("%lu", 4294967295ul), "4294967295"},
        {Format("%ld", -7l), "-7"},
        {Format("%lld", -9223372036854775807ll - 1), "-9223372036854775808"},
        {Format("%llu", 18446744073709551615ull), "18446744073709551615"},
        {Format("%08lX", 0x5d2c9006ul), "5D2C9006"},
        {Format("%08lX", 0xAul), "0000000A"},
        {Format("%x", 0xbeefu), "beef"},
        {Format("%04u%02u%02u", 2026u, 12u, 4u), "20261204"},
        {Format("%s.%0*d", "setup", 3, 2), "setup.002"},
        {Format("%0*d", 3, 1234), "1234"},
        {Format("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042"},
        {Format("%-6s|%6s", "ab", "cd"), "ab    |    cd"},
        {Format("%c%c", 'o', 'k'), "ok"},
        {Format("%*d", -4, 7), "7   "},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(FormatText, ANullTextPrintsAsNull) {
    const char *none = nullptr;
    char out[16];
    // A null pointer for %s prints "(null)" and is not read.
    FormatText(out, sizeof out, "%s", none);
    EXPECT_STREQ(out, "(null)");
}

TEST(FormatText, CutsAtTheBufferAndReturnsTheWholeLength) {
    char out[8];
    memset(out, 'x', sizeof out);
    // "abcdef-12345" is 12 characters; the 8-byte buffer takes 7 of them and the NUL, yet the
    // return still counts all 12.
    EXPECT_EQ(FormatText(out, sizeof out, "%s-%d", "abcdef", 12345), 12);
    EXPECT_STREQ(out, "abcdef-");  // 7 characters and the NUL
    // A size of 1 leaves room only for the terminator.
    EXPECT_EQ(FormatText(out, 1, "abc"), 3);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(FormatText(out, sizeof out, "1234567"), 7);  // fits exactly
    EXPECT_STREQ(out, "1234567");
    // A null buffer with size 0 writes nothing; the return still gives the 3 characters "123"
    // would need.
    EXPECT_EQ(FormatText(nullptr, 0, "%u", 123u), 3);  // only measured
}

TEST(FormatText, LeavesAConversionItDoesNotKnowAsItStands) {
    char out[32];
    // Built by hand, not as a literal, so that the compiler's format check
    // (which would refuse these) does not see them.
    std::string format = std::string("a%") + "q b%" + "5.2f c%";
    // Unknown conversions %q and %5.2f, and a lone % at the end, are copied through as text, so
    // the 1.5 passed is not printed.
    FormatText(out, sizeof out, format.c_str(), 1.5);
    EXPECT_STREQ(out, "a%q b%5.2f c%");
}

}  // namespace
