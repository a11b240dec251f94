// The reference engine's script reader on its own, natively and under the
// sanitizers: what a sound script yields, which faults refuse it (and on
// which line), and the name and folder rules that keep every file inside
// the target folder, the device names in every form among them, and the
// command tail's folder in each form that launchers pass it.  The engine in
// whole packages is tested under Wine (tests/win32/reference_engine).
#include "engine/reference/install_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text in a buffer of exactly its length, with no terminator behind
// it, so that a read past the end is seen by AddressSanitizer.
std::vector<char> ExactCopy(const std::string &text) { return std::vector<char>(text.begin(), text.end()); }

// Keywords match in any case and keep only the text after their blanks. CRLF and LF both end a
// line, and # and ; begin comments. Forward slashes in names become backslashes. Lines the script
// omits keep their defaults.
TEST(InstallScript, ReadsKeywordsAndDefaults) {
    const std::string text =
        "# comment\r\n\r\n  TITLE   My Product  \r\ntarget %ProgramFiles%\\My Product\r\n"
        "file 120 300 0A1B2C3D a.txt\nFile  2147483647\t4000000 ffffffff  sub/my b.txt \n"
        "file 0 0 00000000 empty\n; another comment\nmessage one\nmessage\nmessage three\nSplash  WAIT";
    InstallScript s;
    char why[SCRIPT_WHY_ROOM];
    // The return is 0 for an accepted script. Otherwise it is a line number, or -1 for faults
    // judged on the whole script, with the reason in why.
    ASSERT_EQ(ParseInstallScript(text.data(), (long)text.size(), &s, why), 0) << why;
    EXPECT_STREQ(s.szTitle, "My Product");
    EXPECT_STREQ(s.szTarget, "%ProgramFiles%\\My Product");
    ASSERT_EQ(s.files.size(), 3u);
    EXPECT_STREQ(s.files[0].szName, "a.txt");
    EXPECT_EQ(s.files[0].lPacked, 120);
    EXPECT_EQ(s.files[0].lUnpacked, 300);
    EXPECT_EQ(s.files[0].lCrc, 0x0A1B2C3Dul);
    EXPECT_STREQ(s.files[1].szName, "sub\\my b.txt");
    EXPECT_EQ(s.files[1].lPacked, 2147483647);
    EXPECT_EQ(s.files[1].lUnpacked, 4000000);
    EXPECT_EQ(s.files[1].lCrc, 0xFFFFFFFFul);
    EXPECT_STREQ(s.files[2].szName, "empty");
    EXPECT_EQ(s.files[2].lPacked, 0);
    // A message line with nothing after it adds an empty line, so the three lines join as "one",
    // "", "three".
    EXPECT_STREQ(s.szMessage, "one\n\nthree");
    EXPECT_STREQ(s.szLog, "install.log");
    EXPECT_TRUE(s.fSplashWaits);
    const std::string timer = "splash wait\nfile 1 1 00000001 a\nsplash timer";
    ASSERT_EQ(ParseInstallScript(timer.data(), (long)timer.size(), &s, why), 0) << why;
    EXPECT_FALSE(s.fSplashWaits) << "the last splash line wins";
    // The slice starts at offset 12, just past "splash wait\n", and is 44 - 25 = 19 bytes long,
    // exactly "file 1 1 00000001 a". No splash line is left, so the reset record's default must
    // show.
    ASSERT_EQ(ParseInstallScript(timer.data() + 12, (long)timer.size() - 25, &s, why), 0) << why;
    EXPECT_FALSE(s.fSplashWaits) << "the splash goes with its timer unless told";
}

// Scope and architecture: machine and x86 unless the script says; the
// last line of each wins, as for every single-valued keyword.
TEST(InstallScript, ReadsScopeAndArchitecture) {
    // perUser and x64 are the flags expected after parsing the text.
    struct Case {
        const char *text;
        bool perUser, x64;
    } cases[] = {
        {"file 1 1 00000001 a", false, false},
        {"scope user\nfile 1 1 00000001 a", true, false},
        {"SCOPE User\narchitecture X64\nfile 1 1 00000001 a", true, true},
        {"scope user\nscope machine\narchitecture x64\nfile 1 1 00000001 a", false, true},
    };
    for (const Case &c : cases) {
        InstallScript s;
        char why[SCRIPT_WHY_ROOM];
        // strlen gives the length here, since these texts are literals with no bytes after them.
        ASSERT_EQ(ParseInstallScript(c.text, (long)strlen(c.text), &s, why), 0) << c.text << ": " << why;
        EXPECT_EQ(s.fPerUser, c.perUser) << c.text;
        EXPECT_EQ(s.fX64, c.x64) << c.text;
    }
}

TEST(InstallScript, TakesAnyNumberOfFiles) {
    std::string text;
    // There are 5000 file lines spread over 50 folders; for i = 4999, i % 50 is 49, hence the last
    // name checked below.
    for (int i = 0; i < 5000; ++i) text += "file 10 20 00000001 dir" + std::to_string(i % 50) + "/f" + std::to_string(i) + "\n";
    InstallScript s;
    char why[SCRIPT_WHY_ROOM];
    ASSERT_EQ(ParseInstallScript(text.data(), (long)text.size(), &s, why), 0) << why;
    ASSERT_EQ(s.files.size(), 5000u);
    EXPECT_STREQ(s.files[4999].szName, "dir49\\f4999");
}

TEST(InstallScript, RefusesFaultyScriptsWithTheirLine) {
    struct Case {
        std::string text;
        int line;
    } cases[] = {
        {"file 1 1 0 a\nfile 1 1 0 ..\\b", 2},
        {"file 1 1 0 a/../../b", 1},
        {"file 1 1 0 C:\\b", 1},
        {"file 1 1 0 c:b", 1},
        {"file 1 1 0 \\b", 1},
        {"file 1 1 0 //server/share/b", 1},
        {"file 1 1 0 a\\\\b", 1},
        {"file 1 1 0 a\\.\\b", 1},
        {"file 1 1 0 .. ", 1},
        {"file 1 1 0 a\\...\\b", 1},
        {"file 1 1 0 nul.txt", 1},
        {"file 1 1 0 COM1", 1},
        {"file 1 1 0 a:stream", 1},
        {"file 1 1 0 a?b", 1},
        {"file 1 1 0 a\tb\nbogus x", 1},
        {"frobnicate now", 1},
        {"file 1 1 0 a\nsplash", 2},
        {"file 1 1 0 a\nsplash waiting", 2},
        {"file 1 1 0 a\nscope everyone", 2},
        {"file 1 1 0 a\nscope", 2},
        {"file 1 1 0 a\narchitecture arm64", 2},
        {"file 1 1 0 a\narchitecture x64 x86", 2},
        {"file", 1},
        {"title", 1},
        {std::string("file 1 1 0 a\0b", 14), 1},
        // The numbers: all three, decimal sizes within 31 bits, 8 hex digits.
        {"file a.txt", 1},
        {"file 1 a.txt", 1},
        {"file 1 1 a.txt", 1},
        {"file 1 1 0", 1},
        {"file -1 1 0 a.txt", 1},
        {"file 1 +1 0 a.txt", 1},
        {"file 2147483648 1 0 a.txt", 1},
        {"file 1 99999999999999999999 0 a.txt", 1},
        {"file 1 1 123456789 a.txt", 1},
        {"file 1 1 0x12 a.txt", 1},
        {"file 1 1 1g a.txt", 1},
        {"file ? ? ? a.txt", 1},
        // Only an empty item decodes to nothing, with CRC-32 0.
        {"file 0 5 0 a.txt", 1},
        {"file 5 0 0 a.txt", 1},
        {"file 0 0 1 a.txt", 1},
        {"# nothing", -1},
        {"", -1},
        {"file 1 1 0 a.txt\nfile 1 1 0 A.TXT", -1},
        {"file 1 1 0 a.txt\nlog a.txt", -1},
        {"file 1 1 0 a\nfile 1 1 0 A/b", -1},
        {"file 1 1 0 a.txt\nlog A.TXT\\install.log", -1},
        {"file 1 1 0 " + std::string(300, 'x'), 1},
        {std::string(2000, 'x'), 1},
        {"file 1 1 0 a\nmessage " + std::string(SCRIPT_LINE_LIMIT - 7, 'm'), 2},
        {"title " + std::string(SCRIPT_TITLE_ROOM, 't') + "\nfile 1 1 0 a", 1},
        {"target\nfile 1 1 0 a", 1},
        {"file 1 1 0 a\nmessage " + std::string(1000, 'm') + "\nmessage " + std::string(1000, 'm') + "\nmessage " +
             std::string(1000, 'm') + "\nmessage " + std::string(1000, 'm'),
         5},
        {"file 1 1 0 a\ntitleX", 2},
        {"file 1 1 0 a\nlog C:\\x.log", 2},
    };
    for (const Case &c : cases) {
        // The trace keeps only the first 60 characters, since some texts here are thousands of
        // bytes long.
        SCOPED_TRACE(c.text.substr(0, 60));
        InstallScript s;
        char why[SCRIPT_WHY_ROOM] = "";
        // An exact copy without a terminator, so a read past the given length is caught by the
        // sanitizer.
        std::vector<char> exact = ExactCopy(c.text);
        EXPECT_EQ(ParseInstallScript(exact.data(), (long)exact.size(), &s, why), c.line);
        // Every refusal must leave a reason, whatever its line.
        EXPECT_NE(why[0], '\0');
    }
}

// Names that would lose a file on Windows are refused with a reason that
// names them, the log among them: a log where a file needs its folder
// fails every installation, so it must fail the script.
TEST(InstallScript, RefusesNamesThatClashAndNamesThem) {
    // why is the exact reason text the parser must write.
    struct Case {
        std::string text, why;
    } cases[] = {
        {"file 1 1 0 docs/a.txt\nlog docs", "the file docs\\a.txt needs as a folder the name of the log: docs"},
        {"file 1 1 0 Docs\\a.txt\nlog DOCS", "the file Docs\\a.txt needs as a folder the name of the log: DOCS"},
        {"file 1 1 0 a\nfile 1 1 0 A/b", "the file A\\b needs as a folder the name of the file: a"},
        {"file 1 1 0 notes\nlog notes\\install.log",
         "the log notes\\install.log needs as a folder the name of the file: notes"},
        {"file 1 1 0 a.txt\nfile 1 1 0 A.TXT", "two files have the same name: a.txt and A.TXT"},
        {"file 1 1 0 a.txt\nlog A.TXT", "the log has the name of a file: A.TXT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        InstallScript s;
        char why[SCRIPT_WHY_ROOM] = "";
        std::vector<char> exact = ExactCopy(c.text);
        // Clashes are judged across all lines, so each of these returns -1 rather than a line.
        EXPECT_EQ(ParseInstallScript(exact.data(), (long)exact.size(), &s, why), -1);
        EXPECT_EQ(std::string(why), c.why);
    }
    // A folder of the log's own that no file needs is fine.
    const std::string fine = "file 1 1 0 docs/a.txt\nlog logs\\install.log";
    InstallScript s;
    char why[SCRIPT_WHY_ROOM] = "";
    // Files in docs and the log in logs do not overlap, so no clash is found.
    EXPECT_EQ(ParseInstallScript(fine.data(), (long)fine.size(), &s, why), 0) << why;
}

// Empty folders: each `folder` line named with the file lines' rules; one
// that a file also holds, or that two lines name, is redundant and taken.
TEST(InstallScript, ReadsFolderLines) {
    // "FOLDER  a/b/c " is trimmed and its slashes turned into backslashes. "folder docs" is kept
    // although docs\x also makes it. "folder Logs" is kept after "logs", and "my data" shows a
    // blank inside a name is allowed.
    const std::string text = "file 1 1 0 a.txt\nfolder logs\nFOLDER  a/b/c \nfolder docs\nfile 1 1 0 docs/x\n"
                             "folder Logs\nfolder my data\n";
    InstallScript s;
    char why[SCRIPT_WHY_ROOM] = "";
    ASSERT_EQ(ParseInstallScript(text.data(), (long)text.size(), &s, why), 0) << why;
    ASSERT_EQ(s.folders.size(), 5u);
    EXPECT_STREQ(s.folders[0].szName, "logs");
    EXPECT_STREQ(s.folders[1].szName, "a\\b\\c");
    EXPECT_STREQ(s.folders[2].szName, "docs");
    EXPECT_STREQ(s.folders[3].szName, "Logs");
    EXPECT_STREQ(s.folders[4].szName, "my data");
    // Folder lines add no entry to files, so only the two file lines count.
    EXPECT_EQ(s.files.size(), 2u) << "folders take no item";
    const std::string none = "file 1 1 0 a.txt";
    ASSERT_EQ(ParseInstallScript(none.data(), (long)none.size(), &s, why), 0) << why;
    // Parsing into the same record again must clear the folders of the last script.
    EXPECT_TRUE(s.folders.empty()) << "the record is reset";
}

// Each case gives the line returned and the exact reason. A trailing separator or dot is refused,
// as is a device name. A name of SCRIPT_NAME_ROOM characters is too long. In the last case the
// reason names the folder in lower case, as written there.
TEST(InstallScript, RefusesFaultyFolderLines) {
    struct Case {
        std::string text;
        int line;
        std::string why;
    } cases[] = {
        {"file 1 1 0 a\nfolder", 2, "a folder name is missing"},
        {"file 1 1 0 a\nfolder ..\\up", 2, "the folder name is not a plain relative name inside the target folder"},
        {"file 1 1 0 a\nfolder C:\\x", 2, "the folder name is not a plain relative name inside the target folder"},
        {"file 1 1 0 a\nfolder logs\\", 2, "the folder name is not a plain relative name inside the target folder"},
        {"file 1 1 0 a\nfolder con", 2, "the folder name is not a plain relative name inside the target folder"},
        {"file 1 1 0 a\nfolder x.", 2, "the folder name is not a plain relative name inside the target folder"},
        {"file 1 1 0 a\nfolder " + std::string(SCRIPT_NAME_ROOM, 'x'), 2, "the folder name is too long"},
        {"folder logs", -1, "the script names no file to install"},
        {"file 1 1 0 logs\nfolder LOGS", -1, "the folder LOGS has the name of a file: logs"},
        {"file 1 1 0 a\nlog logs\nfolder logs", -1, "the folder logs has the name of the log"},
        {"file 1 1 0 a\nfolder A\\b", -1, "the folder A\\b needs as a folder the name of the file: a"},
        {"file 1 1 0 a\nlog out\nfolder out/x/y", -1, "the folder out\\x\\y needs as a folder the name of the log: out"},
        {"product P\nfile 1 1 0 a\nfolder Uninstall.exe", -1,
         "the folder name uninstall.exe belongs to the uninstaller of a product"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        InstallScript s;
        char why[SCRIPT_WHY_ROOM] = "";
        std::vector<char> exact = ExactCopy(c.text);
        EXPECT_EQ(ParseInstallScript(exact.data(), (long)exact.size(), &s, why), c.line);
        EXPECT_EQ(std::string(why), c.why);
    }
}

// "file 1 1 0 a.txt\n" is 17 bytes and "file 1 1 0 b.tx" is 15, so a length of 32 ends just before
// the two 0xFF bytes and the NUL of the array.
TEST(InstallScript, NeverReadsPastTheGivenLength) {
    // The script ends inside a line; what follows in memory is not read.
    const char text[] = "file 1 1 0 a.txt\nfile 1 1 0 b.tx\xFF\xFF";
    InstallScript s;
    char why[SCRIPT_WHY_ROOM];
    // The second name stops where the given length stops, at "b.tx".
    ASSERT_EQ(ParseInstallScript(text, 32, &s, why), 0) << why;
    EXPECT_STREQ(s.files[1].szName, "b.tx");
    // A null text or a negative length is refused as a whole-script fault, -1.
    EXPECT_EQ(ParseInstallScript(nullptr, 100, &s, why), -1);
    EXPECT_EQ(ParseInstallScript(text, -5, &s, why), -1);
}

TEST(InstallScript, AbsoluteFolders) {
    for (const char *ok : {"C:\\", "c:/x", "D:\\Program Files\\Thing", "\\\\server\\share\\x", "C:\\a\\\\b\\"})
        EXPECT_TRUE(IsAbsoluteFolder(ok)) << ok;
    for (const char *bad : {"", "x", "relative\\x", "C:", "C:x", "\\x", "C:\\a\\..\\b", "\\\\?\\C:\\x",
                            "\\\\.\\pipe\\x", "C:\\a|b", "C:\\nul", "1:\\x", "\\\\", "\\\\\\x",
                            "C:\\a\\.", "C:\\a:b"})
        EXPECT_FALSE(IsAbsoluteFolder(bad)) << bad;
    EXPECT_FALSE(IsAbsoluteFolder(nullptr));
    // The folder and its terminator fit MAX_PATH, 260 UTF-16 units.
    EXPECT_TRUE(IsAbsoluteFolder(("C:\\" + std::string(256, 'a')).c_str()));
    EXPECT_FALSE(IsAbsoluteFolder(("C:\\" + std::string(257, 'a')).c_str()));
    std::string japanese;  // three bytes, one unit each
    // The 256 three-byte characters are 768 bytes but only 256 UTF-16 units, so the folder is 259
    // units and fits. One more character makes it too long.
    for (int i = 0; i < 256; ++i) japanese += "\xE6\x97\xA5";
    EXPECT_TRUE(IsAbsoluteFolder(("C:\\" + japanese).c_str()));
    EXPECT_FALSE(IsAbsoluteFolder(("C:\\" + japanese + "\xE6\x97\xA5").c_str()));
    EXPECT_FALSE(IsAbsoluteFolder("C:\\caf\xE9")) << "not UTF-8";
}

// The same record is parsed twice: every field the second script leaves out must return to its
// default, not keep the first script's value.
TEST(InstallScript, NamesTheLogAndResetsTheRecordForEachScript) {
    InstallScript s;
    char why[SCRIPT_WHY_ROOM];
    std::vector<char> first = ExactCopy("title A\ntarget C:\\x\nmessage m\nlog setup.log\nfile 1 1 0 a\nfile 1 1 0 b");
    ASSERT_EQ(ParseInstallScript(first.data(), (long)first.size(), &s, why), 0) << why;
    EXPECT_STREQ(s.szLog, "setup.log");
    std::vector<char> second = ExactCopy("file 1 2 FFFFFFFF x");
    ASSERT_EQ(ParseInstallScript(second.data(), (long)second.size(), &s, why), 0) << why;
    EXPECT_STREQ(s.szTitle, "");
    EXPECT_STREQ(s.szTarget, "");
    EXPECT_STREQ(s.szMessage, "");
    EXPECT_STREQ(s.szLog, "install.log");
    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_STREQ(s.files[0].szName, "x");
    // why may be null when the caller does not want the reason.
    EXPECT_EQ(ParseInstallScript(second.data(), (long)second.size(), &s, nullptr), 0) << "no reason wanted";
}

// Each field is filled to its room less one. The title is SCRIPT_TITLE_ROOM - 1 characters, while
// SCRIPT_TITLE_ROOM is refused above. "message " plus SCRIPT_LINE_LIMIT - 8 bytes makes a line of
// exactly SCRIPT_LINE_LIMIT. The name is ITEM_NAME_UNITS - 1 characters.
TEST(InstallScript, TakesFieldsUpToTheirRoom) {
    const std::string name(ITEM_NAME_UNITS - 1, 'n');
    const std::string text = "title " + std::string(SCRIPT_TITLE_ROOM - 1, 't') + "\nmessage " +
                             std::string(SCRIPT_LINE_LIMIT - 8, 'm') + "\nfile 1 1 0 " + name;
    InstallScript s;
    char why[SCRIPT_WHY_ROOM];
    std::vector<char> exact = ExactCopy(text);
    ASSERT_EQ(ParseInstallScript(exact.data(), (long)exact.size(), &s, why), 0) << why;
    EXPECT_EQ(s.szTitle, std::string(SCRIPT_TITLE_ROOM - 1, 't'));
    EXPECT_EQ(s.files[0].szName, name);
}

// safe is the answer IsSafeRelativeName must give for name.
struct NameCase {
    const char *name;
    bool safe;
};

class RelativeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(RelativeName, StaysInsideTheFolder) {
    EXPECT_EQ(IsSafeRelativeName(GetParam().name), GetParam().safe) << GetParam().name;
}

// Names only starting or containing a device stem, such as console.txt and com10, pass. A blank
// before the extension ("aux .log") still names the device. A trailing dot or blank, or a leading
// blank, is refused. A null name is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, RelativeName,
    ::testing::Values(NameCase{"readme.txt", true}, NameCase{"docs\\a b.txt", true}, NameCase{"docs/sub/x", true},
                      NameCase{".hidden", true}, NameCase{"a..b", true}, NameCase{"console.txt", true},
                      NameCase{"com10", true}, NameCase{"", false}, NameCase{"..", false}, NameCase{".", false},
                      NameCase{"a\\", false}, NameCase{"/a", false}, NameCase{"a<b", false},
                      NameCase{"a|b", false}, NameCase{"a*", false}, NameCase{"a\"b", false},
                      NameCase{"a\x7f", false}, NameCase{"a.", false}, NameCase{"a ", false}, NameCase{" a", false},
                      NameCase{"CON", false}, NameCase{"docs\\Nul", false}, NameCase{"aux .log", false},
                      NameCase{"lpt9.x", false}, NameCase{"conin$", false}, NameCase{"CONOUT$.txt", false},
                      NameCase{nullptr, false}));

// Windows counts 260 UTF-16 units with the NUL: a character of three
// bytes is one, an emoji (four bytes) two.
TEST(RelativeNameLength, TheNameAndItsTerminatorFitTheRoom) {
    // 259 ASCII characters and the NUL are 260 units; one more character is refused.
    EXPECT_TRUE(IsSafeRelativeName(std::string(259, 'a').c_str()));
    EXPECT_FALSE(IsSafeRelativeName(std::string(260, 'a').c_str()));
    std::string japanese, emoji;
    for (int i = 0; i < 259; ++i) japanese += "\xE6\x97\xA5";
    // Each four-byte character is a surrogate pair, two units, so 129 of them make 258 units. One
    // more "a" makes 259, and "ab" would make 260 without the NUL.
    for (int i = 0; i < 129; ++i) emoji += "\xF0\x9F\x98\x80";
    EXPECT_TRUE(IsSafeRelativeName(japanese.c_str()));
    EXPECT_FALSE(IsSafeRelativeName((japanese + "a").c_str()));
    EXPECT_TRUE(IsSafeRelativeName((emoji + "a").c_str())) << "129 pairs and one: 259 units";
    EXPECT_FALSE(IsSafeRelativeName((emoji + "ab").c_str()));
}

// There are 4 stems, 7 digits and 4 tails, 112 names in all. Each is refused on its own and as a
// middle folder of "sub\...\x", so every component of a path is checked.
TEST(EngineNames, DeviceNamesAreRefusedInEveryForm) {
    // Every port digit 0 to 9 and the superscript one, two and three
    // (U+00B9, U+00B2, U+00B3), which the system folds to digits.
    for (const char *stem : {"COM", "LPT", "com", "Lpt"}) {
        for (const char *digit : {"0", "1", "5", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
            for (const char *tail : {"", ".txt", " .log", ".tar.gz"}) {
                std::string name = std::string(stem) + digit + tail;
                EXPECT_FALSE(IsSafeRelativeName(name.c_str())) << name;
                EXPECT_FALSE(IsSafeRelativeName(("sub\\" + name + "\\x").c_str())) << name;
            }
        }
    }
    // The other device names, refused with or without an extension and in any case.
    for (const char *name : {"CON", "prn.txt", "Aux", "NUL.tar.gz", "conin$", "CONOUT$.x"})
        EXPECT_FALSE(IsSafeRelativeName(name)) << name;
}

// Only a single digit, or one of the three superscripts, directly after COM or LPT makes a device.
// Other characters after the stem, a doubled superscript, a longer word or a device stem inside a
// longer component all pass.
TEST(EngineNames, NamesThatOnlyLookLikeDevicesAreFine) {
    for (const char *name : {"COM10", "LPT", "COMA", "com1x.txt", "xcom1", "CONSOLE", "nul_", "COM\xC2\xB4",
                             "COM\xC2\xBC", "COM\xC2\xB9\xC2\xB9", "COM\xE2\x81\xB4", "a\\COM1b\\c", "readme.txt", "sub dir\\file name.txt"})
        EXPECT_TRUE(IsSafeRelativeName(name)) << name;
}

// The target folder's components follow the same device rules: LPT0 and the superscript form are
// refused, while LPT10 passes.
TEST(EngineNames, FoldersOnTheWayFollowTheSameRules) {
    EXPECT_FALSE(IsAbsoluteFolder("C:\\ports\\COM\xC2\xB9"));
    EXPECT_FALSE(IsAbsoluteFolder("C:\\LPT0\\x"));
    EXPECT_TRUE(IsAbsoluteFolder("C:\\LPT10\\x"));
}

// given tells whether a /D= switch appeared; folder is the text it must yield.
struct TailCase {
    const char *tail;
    bool silent;
    bool given;
    const char *folder;
};

// Switches match in any case, with / or -, alone or quoted whole. A quote around the folder alone
// lets another switch follow it. Trailing blanks are trimmed, and an unclosed quote runs to the
// end. An empty /D= still counts as given, while /Silent and /DD= are not recognised.
TEST(EngineTail, ReadsTheFolderInEveryForm) {
    const TailCase cases[] = {
        {"", false, false, ""},
        {"/S", true, false, ""},
        {"/s /D=C:\\Apps\\My Product", true, true, "C:\\Apps\\My Product"},
        {"/D=C:\\Apps\\My Product  \t", false, true, "C:\\Apps\\My Product"},
        {"/D=\"C:\\Apps\\My Product\" /S", true, true, "C:\\Apps\\My Product"},
        // Quoted whole, as Wine and many launchers pass a word with blanks.
        {"\"/D=C:\\Apps\\My Product\"", false, true, "C:\\Apps\\My Product"},
        {"/S \"/D=C:\\Apps\\My Product\"", true, true, "C:\\Apps\\My Product"},
        {"\"/D=C:\\Apps\\My Product\" /S", true, true, "C:\\Apps\\My Product"},
        {"\"/S\" -d=D:\\x", true, true, "D:\\x"},
        {"\"/D=C:\\unclosed", false, true, "C:\\unclosed"},
        {"/D=", false, true, ""},
        {"/Silent /X /DD=C:\\no", false, false, ""},
        {"\t/S\t", true, false, ""},
    };
    for (const TailCase &c : cases) {
        SCOPED_TRACE(c.tail);
        EngineTail t;
        ReadEngineTail(c.tail, &t);
        EXPECT_EQ(t.silent, c.silent);
        EXPECT_EQ(t.folderGiven, c.given);
        // None of these folders exceeds the room, so the overflow flag stays clear.
        EXPECT_FALSE(t.folderTooLong);
        EXPECT_STREQ(t.folder, c.folder);
    }
}

TEST(EngineTail, AFolderTooLongIsMarkedNotCut) {
    // "C:\" plus SCRIPT_NAME_ROOM characters is more than the folder can hold.
    std::string tail = "/D=C:\\" + std::string(SCRIPT_NAME_ROOM, 'x');
    EngineTail t;
    ReadEngineTail(tail.c_str(), &t);
    EXPECT_TRUE(t.folderGiven);
    EXPECT_TRUE(t.folderTooLong);
    // A folder that does not fit is left empty and flagged, never cut to a shorter path.
    EXPECT_STREQ(t.folder, "");
    // The same record is reused: a null tail must clear folderGiven from the call before.
    ReadEngineTail(nullptr, &t);
    EXPECT_FALSE(t.folderGiven);
}

// The encoding line: only as the first line that is not a comment, only
// utf-8; without it the script is code page 1252.  Either way the reader
// hands on UTF-8.
TEST(ScriptEncoding, TheLineSaysUtf8OrTheScriptIsCodePage1252) {
    // name and title are compared only when line is 0.
    struct Case {
        const char *label;
        std::string text;
        int line;                 // 0: accepted
        std::string name, title;  // what an accepted script yields, in UTF-8
    } cases[] = {
        {"Utf8", "encoding utf-8\nfile 1 1 0 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt\ntitle \xCE\xA3\xCF\x8D",
         0, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "\xCE\xA3\xCF\x8D"},
        {"AfterComments", "# made by hand\n\n; still a comment\n  ENCODING  UTF-8 \r\nfile 1 1 0 \xC3\xA9", 0,
         "\xC3\xA9", ""},
        {"EmojiPair", "encoding utf-8\nfile 1 1 0 \xF0\x9F\x98\x80/x", 0, "\xF0\x9F\x98\x80\\x", ""},
        // Without the line, each byte is a character of code page 1252.
        {"Legacy1252", "file 1 1 0 caf\xE9\\\xC4rger \x80\ntitle Gr\xFC\xDF", 0,
         "caf\xC3\xA9\\\xC3\x84rger \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F"},
        {"LegacyUndefinedByte", "file 1 1 0 a\x81", 0, "a\xC2\x81", ""},
        {"Unknown", "encoding latin-1\nfile 1 1 0 a", 1, "", ""},
        {"Utf16", "encoding utf-16\nfile 1 1 0 a", 1, "", ""},
        {"Empty", "encoding\nfile 1 1 0 a", 1, "", ""},
        {"NotFirst", "file 1 1 0 a\nencoding utf-8", 2, "", ""},
        {"Twice", "encoding utf-8\nencoding utf-8\nfile 1 1 0 a", 2, "", ""},
        {"AfterTitle", "title x\nencoding utf-8\nfile 1 1 0 a", 2, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        InstallScript s;
        char why[SCRIPT_WHY_ROOM] = "";
        std::vector<char> exact = ExactCopy(c.text);
        ASSERT_EQ(ParseInstallScript(exact.data(), (long)exact.size(), &s, why), c.line) << why;
        if (c.line != 0) {
            // Every encoding refusal names the encoding in its reason.
            EXPECT_NE(std::string(why).find("encoding"), std::string::npos) << why;
            continue;
        }
        ASSERT_EQ(s.files.size(), 1u);
        EXPECT_EQ(std::string(s.files[0].szName), c.name);
        EXPECT_EQ(std::string(s.szTitle), c.title);
    }
}

// After "encoding utf-8" every line is checked, comments too: a malformed
// sequence refuses the script naming the line and the kind of fault.
TEST(ScriptEncoding, RefusesMalformedUtf8NamingTheLineAndTheFault) {
    // fault is the ending the reason must have for that kind of malformed sequence.
    struct Case {
        const char *label;
        std::string line;
        const char *fault;
    } cases[] = {
        {"Latin1Byte", "file 1 1 0 caf\xE9.txt", "a character cut short"},
        {"LoneContinuation", "file 1 1 0 a\x80", "a byte that begins no character"},
        {"ByteF8", "file 1 1 0 a\xF8\x88\x80\x80\x80", "a byte that begins no character"},
        {"CutAtLineEnd", "file 1 1 0 a\xE6\x97", "a character cut short"},
        {"OverlongSlash", "file 1 1 0 a\xC0\xAF" "b", "an overlong form"},
        {"OverlongDot", "file 1 1 0 \xE0\x80\xAE\xE0\x80\xAE", "an overlong form"},
        {"OverlongFour", "file 1 1 0 \xF0\x8F\xBF\xBF", "an overlong form"},
        {"Surrogate", "file 1 1 0 \xED\xA0\xBD\xED\xB8\x80", "a surrogate (U+D800-U+DFFF)"},
        {"Beyond", "file 1 1 0 \xF4\x90\x80\x80", "a code point past U+10FFFF"},
        {"InAComment", "# caf\xE9", "a character cut short"},
        {"InTheMessage", "message \xC3", "a character cut short"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<char> exact = ExactCopy("encoding utf-8\nfile 1 1 0 ok\n" + c.line + "\nfile 1 1 0 z");
        InstallScript s;
        char why[SCRIPT_WHY_ROOM] = "";
        EXPECT_EQ(ParseInstallScript(exact.data(), (long)exact.size(), &s, why), 3);
        EXPECT_EQ(std::string(why), std::string("the script says encoding utf-8, but the line holds ") + c.fault);
    }
}

// Two names are one file when Windows' upper case makes them equal, in
// any alphabet; what its one-for-one table cannot join stays apart.
TEST(ScriptNames, RefusesNamesWindowsHoldsAsOneInAnyAlphabet) {
    // clash says whether the two names must be refused as one file.
    struct Case {
        const char *label;
        std::string a, b;
        bool clash;
    } cases[] = {
        {"GreekSigma", "\xCF\x83.txt", "\xCE\xA3.txt", true},        // σ Σ
        {"GreekFinalSigma", "\xCF\x82.txt", "\xCE\xA3.txt", true},   // ς Σ
        {"GreekTonos", "\xCE\xAC", "\xCE\x86", true},                // ά Ά
        {"CyrillicFolders", "\xD0\xB6/a", "\xD0\x96/b", false},      // ж/a, Ж/b: one folder, two files
        {"CyrillicIo", "\xD1\x91", "\xD0\x81", true},                // ё Ё
        {"LatinDoubleAcute", "\xC5\x91", "\xC5\x90", true},          // ő Ő
        {"FullWidth", "\xEF\xBD\x81", "\xEF\xBC\xA1", true},         // ａ Ａ
        {"Georgian", "\xE1\x83\x90", "\xE1\xB2\x90", true},          // ა Ა (Mtavruli)
        {"Armenian", "\xD5\xA1", "\xD4\xB1", true},                  // ա Ա
        {"Titlecase", "\xC7\x85", "\xC7\x84", true},                 // ǅ Ǆ
        {"SharpS", "\xC3\x9F", "SS", false},
        {"EmojiOtherLowSurrogate", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", false},
        {"CombiningMark", "e\xCC\x81", "\xC3\xA9", false},           // e + U+0301, é
        {"DotlessI", "\xC4\xB1", "I", true},                         // ı I
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<char> exact = ExactCopy("encoding utf-8\nfile 1 1 0 " + c.a + "\nfile 1 1 0 " + c.b);
        InstallScript s;
        char why[SCRIPT_WHY_ROOM] = "";
        int result = ParseInstallScript(exact.data(), (long)exact.size(), &s, why);
        if (c.clash) {
            EXPECT_EQ(result, -1);
            // The test accepts the pair named in either order.
            EXPECT_TRUE(std::string(why) == "two files have the same name: " + c.a + " and " + c.b ||
                        std::string(why) == "two files have the same name: " + c.b + " and " + c.a)
                << why;
        } else {
            EXPECT_EQ(result, 0) << why;
        }
    }
    // A file named with the upper-case letter clashes with a later file that needs the lower-case
    // letter as its folder.
    std::vector<char> folders = ExactCopy("encoding utf-8\nfile 1 1 0 \xD0\x96\nfile 1 1 0 \xD0\xB6/b");
    InstallScript s;
    char why[SCRIPT_WHY_ROOM] = "";
    EXPECT_EQ(ParseInstallScript(folders.data(), (long)folders.size(), &s, why), -1);
    EXPECT_EQ(std::string(why), "the file \xD0\xB6\\b needs as a folder the name of the file: \xD0\x96");
}

// The table itself, row by row: code points written out.
TEST(WindowsUpperCaseTable, MapsOneCodePointToOne) {
    // upper is the single code point WindowsUpperCase must return. Characters with no one-for-one
    // upper case, surrogate halves, and code points above 0xFFFF come back unchanged.
    struct Row {
        unsigned long code, upper;
    } rows[] = {
        {'a', 'A'},       {'z', 'Z'},       {'A', 'A'},       {'0', '0'},       {0xE9, 0xC9},
        {0xF7, 0xF7},     {0xFF, 0x178},    {0xB5, 0x39C},    {0xDF, 0xDF},     {0x3C3, 0x3A3},
        {0x3C2, 0x3A3},   {0x3AC, 0x386},   {0x3A3, 0x3A3},   {0x436, 0x416},   {0x451, 0x401},
        {0x151, 0x150},   {0x150, 0x150},   {0x101, 0x100},   {0x17F, 'S'},     {0x131, 'I'},
        {0xFF41, 0xFF21}, {0xFF5A, 0xFF3A}, {0x10D0, 0x1C90}, {0x561, 0x531},   {0x586, 0x556},
        {0x1C5, 0x1C4},   {0x1C6, 0x1C4},   {0x1C4, 0x1C4},   {0x3B0, 0x3B0},   {0x1E9E, 0x1E9E},
        {0x2170, 0x2160}, {0x24D0, 0x24B6}, {0xD83D, 0xD83D}, {0xDE00, 0xDE00}, {0x1F600, 0x1F600},
        {0x10428, 0x10428}, {0xFFFF, 0xFFFF}, {0x65E5, 0x65E5},
    };
    for (const Row &r : rows) EXPECT_EQ(WindowsUpperCase(r.code), r.upper) << std::hex << "U+" << r.code;
}

}  // namespace

namespace {

// The product identity keeps its text. The version is also split into numbered parts, and slashes
// in the icon become backslashes.
TEST(InstallScriptProduct, ReadsTheIdentityAndItsDefaults) {
    const std::string text =
        "product TrnxDemo\nversion 1.2.3\npublisher Trnx Team\nurl https://example.org/demo\n"
        "icon bin/demo.exe\nfile 1 1 00000001 bin\\demo.exe\n";
    InstallScript s;
    char why[SCRIPT_WHY_ROOM];
    ASSERT_EQ(ParseInstallScript(text.data(), (long)text.size(), &s, why), 0) << why;
    EXPECT_STREQ(s.szProductId, "TrnxDemo");
    EXPECT_STREQ(s.szVersion, "1.2.3");
    // "1.2.3" gives three parts, the third being 3.
    EXPECT_EQ(s.version.count, 3);
    EXPECT_EQ(s.version.parts[2], 3u);
    EXPECT_STREQ(s.szPublisher, "Trnx Team");
    EXPECT_STREQ(s.szUrl, "https://example.org/demo");
    EXPECT_STREQ(s.szIcon, "bin\\demo.exe");
    EXPECT_FALSE(s.fUninstall);

    // Parsing a plain script into the same record resets the identity; the version then defaults
    // to "1.0".
    const std::string plain = "file 1 1 00000001 a";
    ASSERT_EQ(ParseInstallScript(plain.data(), (long)plain.size(), &s, why), 0) << why;
    EXPECT_STREQ(s.szProductId, "") << "a script without product registers nothing";
    EXPECT_STREQ(s.szVersion, "1.0");
    EXPECT_STREQ(s.szPublisher, "");
    EXPECT_STREQ(s.szIcon, "");

    // An uninstaller script names its product and may name no file at all, while any other script
    // without a file line is refused.
    const std::string uninstaller = "title Demo\nuninstall {AB-12}\nproduct {AB-12}\nversion 2\n";
    ASSERT_EQ(ParseInstallScript(uninstaller.data(), (long)uninstaller.size(), &s, why), 0) << why;
    EXPECT_TRUE(s.fUninstall);
    EXPECT_STREQ(s.szProductId, "{AB-12}");
    EXPECT_TRUE(s.files.empty());
}

// A product must be one word, may not start with a dot and may not be 101 characters long. A
// version of five parts, or a part of 65536, is refused. A second product line is refused, though
// other single-valued keywords let the last line win. An identity line without a product fails on
// the first such line. With a product, a file or log taking the uninstaller's names is refused
// only once all lines are read, -1.
TEST(InstallScriptProduct, RefusesMalformedIdentityByLine) {
    struct Case {
        std::string text;
        int line;
    } cases[] = {
        {"product\nfile 1 1 0 a", 1},
        {"product Two Words\nfile 1 1 0 a", 1},
        {"product .x\nfile 1 1 0 a", 1},
        {"product " + std::string(101, 'p') + "\nfile 1 1 0 a", 1},
        {"product P\nversion 1.2.3.4.5\nfile 1 1 0 a", 2},
        {"product P\nversion 65536\nfile 1 1 0 a", 2},
        {"product P\nversion\nfile 1 1 0 a", 2},
        {"product P\npublisher\nfile 1 1 0 a", 2},
        {"product P\nurl\nfile 1 1 0 a", 2},
        {"product P\nurl " + std::string(SCRIPT_NAME_ROOM, 'u') + "\nfile 1 1 0 a", 2},
        {"product P\nicon ..\\x.ico\nfile 1 1 0 a", 2},
        {"product P\nicon C:\\x.ico\nfile 1 1 0 a", 2},
        {"product P\nproduct Q\nfile 1 1 0 a", 2},
        // The identity without a product is named by its first line.
        {"file 1 1 0 a\nversion 1.2\npublisher X", 2},
        {"file 1 1 0 a\nicon a", 2},
        // An uninstaller names its product once and no file.
        {"uninstall P\nfile 1 1 0 a", 2},
        {"uninstall P\nproduct Q", 2},
        {"uninstall", 1},
        // The uninstaller's names are not a file's nor the log's.
        {"product P\nfile 1 1 0 UNINSTALL.EXE", -1},
        {"product P\nfile 1 1 0 a\nlog uninstall.dat", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        InstallScript s;
        char why[SCRIPT_WHY_ROOM] = "";
        std::vector<char> exact = ExactCopy(c.text);
        EXPECT_EQ(ParseInstallScript(exact.data(), (long)exact.size(), &s, why), c.line);
        EXPECT_NE(why[0], '\0');
    }
    // Without a product, the names are a package's like any other.
    const std::string plain = "file 1 1 0 uninstall.exe";
    InstallScript s;
    char why[SCRIPT_WHY_ROOM];
    // Without a product, the same name is an ordinary file and is accepted.
    EXPECT_EQ(ParseInstallScript(plain.data(), (long)plain.size(), &s, why), 0) << why;
}

// pipe is the number /UNINSTALL-COPY= must give, and copy whether it was accepted. A value past
// 4294967295, a non-digit or an empty value leaves both unset. An unquoted /D= takes the rest of
// the tail, so a switch after it becomes part of the folder.
TEST(EngineTail, ReadsTheUpgradeAndUninstallerSwitches) {
    struct Case {
        const char *tail;
        bool silent, allowDowngrade, copy;
        unsigned long pipe;
        const char *folder;
    } cases[] = {
        {"/S /ALLOWDOWNGRADE", true, true, false, 0, ""},
        {"-allowdowngrade", false, true, false, 0, ""},
        {"/ALLOWDOWNGRADEX", false, false, false, 0, ""},
        {"/UNINSTALL-COPY=1234 /S /D=C:\\My Folder", true, false, true, 1234, "C:\\My Folder"},
        {"\"/uninstall-copy=4294967295\"", false, false, true, 4294967295ul, ""},
        {"/UNINSTALL-COPY=4294967296", false, false, false, 0, ""},
        {"/UNINSTALL-COPY=12a", false, false, false, 0, ""},
        {"/UNINSTALL-COPY=", false, false, false, 0, ""},
        {"/D=C:\\x /ALLOWDOWNGRADE", false, false, false, 0, "C:\\x /ALLOWDOWNGRADE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tail);
        EngineTail t;
        ReadEngineTail(c.tail, &t);
        EXPECT_EQ(t.silent, c.silent);
        EXPECT_EQ(t.allowDowngrade, c.allowDowngrade);
        EXPECT_EQ(t.uninstallCopy, c.copy);
        EXPECT_EQ(t.resultPipe, c.pipe);
        EXPECT_STREQ(t.folder, c.folder);
    }
}

}  // namespace
