// The shortcut lines of the script and of the uninstall record, natively
// and under the sanitizers: what sound lines yield, which lines are
// refused (and on which line, and why), and that a record without
// shortcut lines, as every record before them, still reads.  The
// shortcuts made under Wine: tests/win32/trnx_build/shortcuts_under_wine.sh.
#include "engine/reference/install_script.h"
#include "engine/reference/uninstall_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text in a buffer of exactly its length, so that a read past its end
// is seen by AddressSanitizer.
std::vector<char> ExactCopy(const std::string &text) { return std::vector<char>(text.begin(), text.end()); }

// The script mixes upper and lower case in keyword and place, doubles the blanks around the place,
// and ends the first name with a blank. The expectations show what is kept: keyword and place
// match regardless of case, and the name loses its outer blanks but keeps inner ones. Every '/'
// becomes '\\', and the target README.TXT is accepted against the file line readme.txt, so targets
// are matched to files without regard to case.
TEST(ScriptShortcuts, ReadsEveryAttributeAndTheDefaults) {
    const std::string text =
        "encoding utf-8\r\n"
        "file 1 1 00000001 readme.txt\r\n"
        "file 1 1 00000001 bin/demo.exe\r\n"
        "SHORTCUT  Start-Menu  Trnx Demo/Read me \r\n"
        "shortcut-target README.TXT\r\n"
        "shortcut desktop Demo \xE6\x97\xA5\xE6\x9C\xAC\r\n"
        "shortcut-target bin\\demo.exe\r\n"
        "shortcut-arguments --open \"a b\"\r\n"
        "shortcut-working-folder bin\r\n"
        "shortcut-icon bin/demo.exe\r\n"
        "shortcut-icon-index 65535\r\n"
        "shortcut-description Starts the demo\r\n"
        "shortcut-description Starts it\r\n";
    // One InstallScript serves all three parses below; the last parse shows that each call starts
    // from an empty shortcut list.
    InstallScript s;
    // The parser writes its reason for a refusal here, and each ASSERT streams it so a failing
    // parse prints why.
    char why[SCRIPT_WHY_ROOM] = "";
    std::vector<char> exact = ExactCopy(text);
    // Returns 0 for a sound script; a refusal returns the line of the fault, counting from 1, as
    // the next test checks.
    ASSERT_EQ(ParseInstallScript(exact.data(), (long)exact.size(), &s, why), 0) << why;
    ASSERT_EQ(s.shortcuts.size(), 2u);
    // Shortcuts keep the order of their shortcut lines, and each attribute line applies to the
    // nearest shortcut line above it.
    const ScriptShortcut &a = s.shortcuts[0], &b = s.shortcuts[1];
    EXPECT_EQ(a.place, SHORTCUT_START_MENU);
    EXPECT_EQ(a.name, "Trnx Demo\\Read me");
    EXPECT_EQ(a.target, "README.TXT");
    // The first shortcut names only its target, so its other text attributes are empty and its
    // icon index is 0.
    EXPECT_EQ(a.arguments, "");
    EXPECT_EQ(a.workingFolder, "");
    EXPECT_EQ(a.icon, "");
    EXPECT_EQ(a.iconIndex, 0ul);
    EXPECT_EQ(a.description, "");
    EXPECT_EQ(a.line, 4);
    EXPECT_EQ(b.place, SHORTCUT_DESKTOP);
    EXPECT_EQ(b.name, "Demo \xE6\x97\xA5\xE6\x9C\xAC");
    // The target is written with '\\' yet matches the file line bin/demo.exe, so both separators
    // name the same file.
    EXPECT_EQ(b.target, "bin\\demo.exe");
    EXPECT_EQ(b.arguments, "--open \"a b\"");
    EXPECT_EQ(b.workingFolder, "bin");
    EXPECT_EQ(b.icon, "bin\\demo.exe");
    // 65535 is the top of the accepted range; the next test refuses 65536.
    EXPECT_EQ(b.iconIndex, 65535ul);
    EXPECT_EQ(b.description, "Starts it") << "an attribute given twice takes its last value";
    EXPECT_EQ(b.line, 6);

    // Code page 1252: converted to UTF-8 as every value is.
    const std::string cp1252 = "file 1 1 00000001 a\nshortcut desktop Caf\xE9\nshortcut-target a\n"
                               "shortcut-description \xE9t\xE9";
    // This text has no encoding line, LF endings and no line ending after its last line, which is
    // still read.
    ASSERT_EQ(ParseInstallScript(cp1252.data(), (long)cp1252.size(), &s, why), 0) << why;
    ASSERT_EQ(s.shortcuts.size(), 1u);
    // The single byte 0xE9 in each value comes back as the two bytes C3 A9.
    EXPECT_EQ(s.shortcuts[0].name, "Caf\xC3\xA9");
    EXPECT_EQ(s.shortcuts[0].description, "\xC3\xA9t\xC3\xA9");
    const std::string none = "file 1 1 0 a";
    ASSERT_EQ(ParseInstallScript(none.data(), (long)none.size(), &s, why), 0) << why;
    EXPECT_TRUE(s.shortcuts.empty()) << "the record is reset";
}

TEST(ScriptShortcuts, RefusesFaultyLinesWithTheirLineAndWhy) {
    const std::string file = "file 1 1 0 a.txt\nfile 1 1 0 b\\c.exe\n";
    const std::string name = "the shortcut's name is not a plain relative name inside its folder";
    struct Case {
        std::string text;
        int line;
        std::string why;
    } cases[] = {
        {file + "shortcut start-menu", 3, "a shortcut's name is missing"},
        {file + "shortcut", 3, "a shortcut line needs its place, start-menu or desktop, before its name"},
        {file + "shortcut startmenu Demo", 3, "a shortcut line needs its place, start-menu or desktop, before its name"},
        {file + "shortcut quick-launch Demo", 3,
         "a shortcut line needs its place, start-menu or desktop, before its name"},
        {file + "shortcut desktop ..\\Demo", 3, name},
        {file + "shortcut desktop C:\\Demo", 3, name},
        {file + "shortcut desktop \\Demo", 3, name},
        {file + "shortcut desktop Demo\\", 3, name},
        {file + "shortcut desktop nul", 3, name},
        {file + "shortcut desktop a?b", 3, name},
        {file + "shortcut desktop a\\.\\b", 3, name},
        {file + "shortcut desktop " + std::string(SCRIPT_NAME_ROOM - 5, 'x'), 3, name},
        {file + "shortcut-target a.txt\nshortcut desktop D", 3, "a shortcut's attribute comes before any shortcut line"},
        {file + "shortcut desktop D\nshortcut-target", 4, "shortcut-target needs the name of a file inside the target folder"},
        {file + "shortcut desktop D\nshortcut-target ..\\a.txt", 4,
         "shortcut-target needs the name of a file inside the target folder"},
        {file + "shortcut desktop D\nshortcut-icon C:\\x.ico", 4,
         "shortcut-icon needs the name of a file inside the target folder"},
        {file + "shortcut desktop D\nshortcut-working-folder ..", 4,
         "shortcut-working-folder needs the name of a folder inside the target folder"},
        {file + "shortcut desktop D\nshortcut-icon-index 65536", 4, "shortcut-icon-index takes a number from 0 to 65535"},
        {file + "shortcut desktop D\nshortcut-icon-index -1", 4, "shortcut-icon-index takes a number from 0 to 65535"},
        {file + "shortcut desktop D\nshortcut-icon-index 1 2", 4, "shortcut-icon-index takes a number from 0 to 65535"},
        {file + "shortcut desktop D\nshortcut-icon-index", 4, "shortcut-icon-index takes a number from 0 to 65535"},
        {file + "shortcut desktop D\nshortcut-colour red", 4, "unknown keyword"},
        {file + "shortcuts desktop D", 3, "unknown keyword"},
        // Faults of the whole, named by the shortcut's line.
        {file + "shortcut desktop D\n", 3, "the shortcut D has no shortcut-target line"},
        {file + "shortcut desktop D\nshortcut-target d.txt", 3, "the shortcut's target is no file of the script: d.txt"},
        {file + "shortcut desktop D\nshortcut-target b", 3, "the shortcut's target is no file of the script: b"},
        {file + "shortcut desktop D\nshortcut-target a.txt\nshortcut-icon x.ico", 3,
         "the shortcut's icon is no file of the script: x.ico"},
        {file + "shortcut desktop D\nshortcut-target a.txt\nshortcut start-menu D\nshortcut-target a.txt\n"
                "shortcut desktop d\nshortcut-target a.txt",
         7, "two shortcuts have the same name in one place: d"},
        {"uninstall P\nshortcut desktop D\nshortcut-target a.txt", 2, "an uninstaller's script names no shortcut"},
    };
    // Each case gets a fresh InstallScript and an emptied why, so a message left by an earlier
    // case cannot pass; EXPECT rather than ASSERT lets every case report.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        InstallScript s;
        char why[SCRIPT_WHY_ROOM] = "";
        std::vector<char> exact = ExactCopy(c.text);
        EXPECT_EQ(ParseInstallScript(exact.data(), (long)exact.size(), &s, why), c.line);
        EXPECT_EQ(std::string(why), c.why);
    }
}

const std::string kRecordHead = "trnx-uninstall-record 1\r\nproduct P\r\nversion 1\r\ntarget C:\\P\r\n";

// A shortcut-folder line gives scope, place and name. A shortcut line gives scope, place, length
// in decimal, CRC-32 as eight hex digits and then the name, which may hold blanks.
TEST(RecordShortcuts, ReadsAndWritesShortcutLines) {
    const std::string text = kRecordHead +
                             "shortcut-folder machine start-menu Trnx Demo\r\n"
                             "shortcut-folder user desktop a/b\r\n"
                             "shortcut machine start-menu 1580 5C1D0F3A Trnx Demo\\Read me\r\n"
                             "SHORTCUT user desktop 0 00000000 Demo\r\n";
    UninstallRecord r;
    char why[SCRIPT_WHY_ROOM] = "";
    std::vector<char> exact = ExactCopy(text);
    ASSERT_EQ(ParseUninstallRecord(exact.data(), (long)exact.size(), &r, why), 0) << why;
    ASSERT_EQ(r.shortcuts.folders.size(), 2u);
    EXPECT_FALSE(r.shortcuts.folders[0].perUser);
    EXPECT_EQ(r.shortcuts.folders[0].place, SHORTCUT_START_MENU);
    EXPECT_EQ(r.shortcuts.folders[0].name, "Trnx Demo");
    EXPECT_TRUE(r.shortcuts.folders[1].perUser);
    EXPECT_EQ(r.shortcuts.folders[1].place, SHORTCUT_DESKTOP);
    // The '/' of a/b is stored as '\\'.
    EXPECT_EQ(r.shortcuts.folders[1].name, "a\\b");
    ASSERT_EQ(r.shortcuts.shortcuts.size(), 2u);
    EXPECT_EQ(r.shortcuts.shortcuts[0].spot.name, "Trnx Demo\\Read me");
    EXPECT_EQ(r.shortcuts.shortcuts[0].length, 1580ul);
    EXPECT_EQ(r.shortcuts.shortcuts[0].crc, 0x5C1D0F3Aul);
    EXPECT_TRUE(r.shortcuts.shortcuts[1].spot.perUser);
    EXPECT_EQ(r.shortcuts.shortcuts[1].spot.place, SHORTCUT_DESKTOP);

    // The shortcut lines come after the head, none of whose lines contains "shortcut", so
    // everything from the first "shortcut" on is compared.
    std::string written = ComposeUninstallRecord(r, "Demo");
    // Lines are written in lower case whatever case was read, folders before shortcuts, with '\\'
    // separators and the CRC as eight upper-case hex digits.
    EXPECT_EQ(written.substr(written.find("shortcut")),
              "shortcut-folder machine start-menu Trnx Demo\r\n"
              "shortcut-folder user desktop a\\b\r\n"
              "shortcut machine start-menu 1580 5C1D0F3A Trnx Demo\\Read me\r\n"
              "shortcut user desktop 0 00000000 Demo\r\n");
    UninstallRecord back;
    // The composed text parses again to the same name, inner blank included.
    ASSERT_EQ(ParseUninstallRecord(written.data(), (long)written.size(), &back, why), 0) << why;
    EXPECT_EQ(back.shortcuts.shortcuts[0].spot.name, "Trnx Demo\\Read me");
}

// A record with no shortcut lines reads with both lists empty, and composing it writes no text
// containing "shortcut".
TEST(RecordShortcuts, ARecordWithoutShortcutsHasNone) {
    const std::string text = kRecordHead + "file 3 0000000A a.txt\r\n";
    UninstallRecord r;
    char why[SCRIPT_WHY_ROOM] = "";
    ASSERT_EQ(ParseUninstallRecord(text.data(), (long)text.size(), &r, why), 0) << why;
    EXPECT_TRUE(r.shortcuts.shortcuts.empty());
    EXPECT_TRUE(r.shortcuts.folders.empty());
    EXPECT_EQ(ComposeUninstallRecord(r, "P").find("shortcut"), std::string::npos);
}

// A damaged or forged line never leads the uninstaller outside the
// place's folder.
TEST(RecordShortcuts, RefusesDamagedLinesByLine) {
    // Scope and place are checked first, then the two numbers, then the name. A length of
    // 4294967296 is one past the 32-bit range. Folder lines share the name message for a missing
    // name, a .. step or a \\server\share path.
    const std::string scopeAndPlace =
        "a shortcut line needs its scope (machine or user) and place (start-menu or desktop)";
    const std::string numbers = "a shortcut line needs the shortcut's length and CRC-32 before its name";
    const std::string name = "a shortcut's name is not a plain relative name inside its folder";
    struct Case {
        std::string line;
        std::string why;
    } cases[] = {
        {"shortcut start-menu 1 0 Demo", scopeAndPlace},
        {"shortcut everyone start-menu 1 0 Demo", scopeAndPlace},
        {"shortcut machine taskbar 1 0 Demo", scopeAndPlace},
        {"shortcut machine desktop Demo", numbers},
        {"shortcut machine desktop 1 Demo", numbers},
        {"shortcut machine desktop 4294967296 0 Demo", numbers},
        {"shortcut machine desktop 1 0", name},
        {"shortcut machine desktop 1 0 ..\\..\\Windows\\x", name},
        {"shortcut machine desktop 1 0 C:\\Windows\\x", name},
        {"shortcut machine desktop 1 0 com1", name},
        {"shortcut-folder machine desktop", name},
        {"shortcut-folder machine desktop ..", name},
        {"shortcut-folder user start-menu \\\\server\\share", name},
        {"shortcut-folders machine desktop x", "unknown keyword"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::string text = kRecordHead + c.line + "\r\n";
        UninstallRecord r;
        char why[SCRIPT_WHY_ROOM] = "";
        std::vector<char> exact = ExactCopy(text);
        EXPECT_EQ(ParseUninstallRecord(exact.data(), (long)exact.size(), &r, why), 5);
        EXPECT_EQ(std::string(why), c.why);
    }
}

}  // namespace
