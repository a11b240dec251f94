// The command line: program name, blanks, the two switches and the
// redirect to another archive.
#include "stub/command_line.h"
#include "tests/common/stub_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Cases show their command line in failure messages and are named by their
// row number.
std::string Visible(const char *text) {
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p == '\t') out += "\\t";
        else if (*p == '\x7f') out += "<7F>";
        else out += *p;
    }
    return out;
}
template <class Case> std::string RowName(const ::testing::TestParamInfo<Case> &info) {
    return "row" + std::to_string(info.index);
}

struct TailCase {
    const char *line;
    const char *tail;
    int silent;
    int showBackground;
};

const TailCase kTailCases[] = {
    // A quoted name needs no blank after its closing quote.
    {"\"C:\\Program Files\\setup.exe\"/s", "/s", 1, 0},
    {"\"C:\\Program Files\\setup.exe\" /S rest", "/S rest", 1, 0},
    // All blanks are skipped; the tail keeps the switch and what follows.
    {"setup.exe    /M4 more text", "/M4 more text", 0, 1},
    {"setup.exe /m4x", "/m4x", 0, 1},
    {"setup.exe /Silent", "/Silent", 1, 0},
    // Near-misses set nothing.
    {"setup.exe /M5", "/M5", 0, 0},
    {"setup.exe /M", "/M", 0, 0},
    {"setup.exe /X", "/X", 0, 0},
    {"setup.exe -S", "-S", 0, 0},
    {"setup.exe foo /S", "foo /S", 0, 0},
    {"setup.exe /", "/", 0, 0},
    // Only 0x20 is a blank: a tab starts the tail, or belongs to the name.
    {"\"setup.exe\"\t/S", "\t/S", 0, 0},
    {"setup.exe\t/S", "", 0, 0},
    // Names without a tail, and a quote that never closes.
    {"setup.exe", "", 0, 0},
    {"\"setup.exe\"", "", 0, 0},
    {"\"setup.exe /S", "", 0, 0},
    {"", "", 0, 0},
};

class CommandTail : public ::testing::TestWithParam<TailCase> {
  protected:
    void SetUp() override { ResetStubRecord(); }
};

TEST_P(CommandTail, FindsTailAndSwitches) {
    const TailCase &c = GetParam();
    std::string line = c.line;
    LPSTR tail = FindCommandTail(line.data());
    ReadSwitches(tail);
    EXPECT_STREQ(tail, c.tail);
    EXPECT_EQ(gStub.fSilent, c.silent);
    EXPECT_EQ(gStub.fShowBackground, c.showBackground);
}

void PrintTo(const TailCase &c, std::ostream *os) { *os << "[" << Visible(c.line) << "]"; }

INSTANTIATE_TEST_SUITE_P(Table, CommandTail, ::testing::ValuesIn(kTailCases), RowName<TailCase>);

struct RedirectCase {
    const char *tail;        // the tail as found after the program name
    const char *engineTail;  // what the engine receives
    RedirectOutcome outcome;
    LONG offsetAdded;
    const char *archivePath;  // nullptr: the stub's own path stays
};

const RedirectCase kRedirectCases[] = {
    {"abc\x7f" "100 C:\\my dir\\pkg.exe", "abc", REDIRECT_APPLIED, 100, "C:\\my dir\\pkg.exe"},
    {"\x7f C:\\pkg.exe", "", REDIRECT_APPLIED, 0, "C:\\pkg.exe"},
    {"\x7f" "100 p", "", REDIRECT_APPLIED, 100, "p"},
    // Quotes are not removed and further blanks belong to the path.
    {"/S \x7f" "7 \"a b\"  c", "/S ", REDIRECT_APPLIED, 7, "\"a b\"  c"},
    // Characters of the number are not validated: '1' then 'a' (49).
    {"\x7f" "1a x", "", REDIRECT_APPLIED, 59, "x"},
    // 32-bit wrap-around: 4294967297 adds 1.
    {"\x7f" "4294967297 x", "", REDIRECT_APPLIED, 1, "x"},
    // A number that runs to the end names no path: the own file stays.
    {"go\x7f" "12", "go", REDIRECT_APPLIED, 12, nullptr},
    {"\x7f", "", REDIRECT_APPLIED, 0, nullptr},
    // Only the first marker counts; a second one is part of the path.
    {"a\x7f" "1 b\x7f" "2 c", "a", REDIRECT_APPLIED, 1, "b\x7f" "2 c"},
    {"no marker here", "no marker here", REDIRECT_NONE, 0, nullptr},
};

class Redirect : public ::testing::TestWithParam<RedirectCase> {
  protected:
    void SetUp() override { ResetStubRecord(); }
};

TEST_P(Redirect, CutsTailAddsOffsetAndTakesPath) {
    const RedirectCase &c = GetParam();
    std::string tail = c.tail;
    char path[STUB_PATH_SIZE] = "C:\\own\\setup.exe";
    LONG before = gPriv.lPayloadOffset = 0x7200;
    LPCSTR longPath = nullptr;
    EXPECT_EQ(ApplyRedirect(tail.data(), path, &longPath), c.outcome);
    EXPECT_STREQ(tail.c_str(), c.engineTail);
    EXPECT_EQ(gPriv.lPayloadOffset, (LONG)((DWORD)before + (DWORD)c.offsetAdded));
    EXPECT_STREQ(path, c.archivePath ? c.archivePath : "C:\\own\\setup.exe");
    EXPECT_EQ(longPath, nullptr);
}

void PrintTo(const RedirectCase &c, std::ostream *os) { *os << "[" << Visible(c.tail) << "]"; }

INSTANTIATE_TEST_SUITE_P(Table, Redirect, ::testing::ValuesIn(kRedirectCases), RowName<RedirectCase>);

TEST(RedirectPath, LongestPathThatFitsIsTaken) {
    ResetStubRecord();
    std::string path(STUB_PATH_SIZE - 1, 'p');
    std::string tail = "\x7f" "0 " + path;
    char buffer[STUB_PATH_SIZE] = "own";
    LPCSTR longPath = nullptr;
    EXPECT_EQ(ApplyRedirect(tail.data(), buffer, &longPath), REDIRECT_APPLIED);
    EXPECT_EQ(std::string(buffer), path);
}

TEST(RedirectPath, PathThatDoesNotFitIsRefusedUntouched) {
    ResetStubRecord();
    std::string path(STUB_PATH_SIZE, 'p');
    std::string tail = "x\x7f" "3 " + path;
    char buffer[STUB_PATH_SIZE + 8];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, "own");
    LPCSTR longPath = nullptr;
    LONG before = gPriv.lPayloadOffset = 0x7200;
    EXPECT_EQ(ApplyRedirect(tail.data(), buffer, &longPath), REDIRECT_PATH_TOO_LONG);
    EXPECT_STREQ(buffer, "own");
    EXPECT_EQ(buffer[STUB_PATH_SIZE], '#');  // nothing written past the buffer
    ASSERT_NE(longPath, nullptr);
    EXPECT_EQ(std::string(longPath), path);
    EXPECT_STREQ(tail.c_str(), "x");
    EXPECT_EQ(gPriv.lPayloadOffset, before + 3);
}

}  // namespace
