// The script's page lines (engine/reference/page_lines.h) through the
// script's reader: what sound lines yield, and which lines are refused,
// each by its line number.
#include "engine/reference/install_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns what ParseInstallScript returns: 0 when the script is taken, otherwise the number of the
// refused line, with its reason written to why.
int Parse(const std::string &text, InstallScript *s, char *why) {
    std::vector<char> exact(text.begin(), text.end());  // no terminator behind it
    return ParseInstallScript(exact.data(), (long)exact.size(), s, why);
}

// Each licence-line adds its text after one separating blank, and the lines are joined by CRLF
// with none after the last, so a bare licence-line gives an empty line and four blanks keep three.
// A licence-more line appends straight onto the line before, giving "kept  and continued". PAGE is
// read regardless of case, finish-run turns / into \, and finish-readme loses its outer blanks.
TEST(PageLines, ReadsPagesLicenceAndOffers) {
    const std::string text =
        "encoding utf-8\r\nfile 1 1 00000001 bin/app.exe\r\nfile 1 1 00000001 Read Me.txt\r\n"
        "PAGE finish\r\npage folder\r\npage licence\r\n"
        "licence-line Terms of use\r\nlicence-line\r\nlicence-line    1. Indented, blanks kept  \r\n"
        "licence-more and continued\r\nlicence-line \xc3\xa9t\xc3\xa9\r\n"
        "finish-run bin/app.exe\r\nfinish-readme  Read Me.txt \r\n";
    InstallScript s;
    char why[SCRIPT_WHY_ROOM];
    ASSERT_EQ(Parse(text, &s, why), 0) << why;
    EXPECT_TRUE(s.pages.fLicence);
    EXPECT_TRUE(s.pages.fFolder);
    EXPECT_TRUE(s.pages.fFinish);
    EXPECT_EQ(s.pages.licence, "Terms of use\r\n\r\n   1. Indented, blanks kept  and continued\r\n\xc3\xa9t\xc3\xa9");
    EXPECT_STREQ(s.pages.szRun, "bin\\app.exe");
    EXPECT_STREQ(s.pages.szReadme, "Read Me.txt");
}

TEST(PageLines, NoPageLinesShowNoPage) {
    InstallScript s;
    char why[SCRIPT_WHY_ROOM];
    ASSERT_EQ(Parse("file 1 1 00000001 a", &s, why), 0) << why;
    EXPECT_FALSE(s.pages.fLicence || s.pages.fFolder || s.pages.fFinish);
    EXPECT_EQ(s.pages.licence, "");
    EXPECT_STREQ(s.pages.szRun, "");
}

TEST(PageLines, RefusesFaultyLinesWithTheirLine) {
    const std::string head = "encoding utf-8\nfile 1 1 00000001 a.exe\n";  // lines 1 and 2
    struct Case {
        std::string text;
        int line;
    } cases[] = {
        {"file 1 1 00000001 a.exe\npage folder", 2},  // code page 1252 script
        {head + "page", 3},
        {head + "page welcome", 3},
        {head + "page folder finish", 3},
        {head + "licence-more x\npage licence", 3},
        {head + "page licence", 3},
        {head + "page folder\nlicence-line x", 4},
        {head + "finish-run a.exe", 3},
        {head + "page finish\nfinish-run b.exe", 4},
        {head + "page finish\nfinish-readme ..\\a.exe", 4},
        {head + "page finish\nfinish-readme C:\\a.exe", 4},
        {head + "page finish\nfinish-run", 4},
        {"encoding utf-8\nuninstall Demo\npage finish", 3},
        {head + "page licence\nlicence-line " + std::string(1000, 'x') + "\n" +
             [] {
                 std::string more;
                 for (int i = 0; i < 65; ++i) more += "licence-more " + std::string(1000, 'y') + "\n";
                 return more;
             }(),
         4 + 65},
    };
    for (const Case &c : cases) {
        InstallScript s;
        char why[SCRIPT_WHY_ROOM] = "";
        EXPECT_EQ(Parse(c.text, &s, why), c.line) << c.text.substr(0, 120) << ": " << why;
        // why starts empty, so this shows the parser wrote a reason for each refusal.
        EXPECT_NE(why[0], '\0') << c.text.substr(0, 120);
    }
}

}  // namespace
