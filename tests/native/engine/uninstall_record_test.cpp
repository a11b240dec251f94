// The uninstall record: what a sound record yields, that it reads back
// what was written, and that a damaged or forged record is refused by its
// line, never leading the uninstaller outside the installation.
#include "engine/reference/install_script.h"
#include "engine/reference/uninstall_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text in a buffer of exactly its length, so that a read past its end
// is seen by AddressSanitizer.
std::vector<char> ExactCopy(const std::string &text) { return std::vector<char>(text.begin(), text.end()); }

// A leading '#' line is skipped, and the folders run from the target's parent to a folder inside
// it. File names are relative to the target; one holds a blank, kept because the name is the rest
// of the line.
const std::string kSound =
    "# Uninstall record of Demo\r\n"
    "trnx-uninstall-record 1\r\n"
    "product TrnxDemo\r\n"
    "version 1.2.3\r\n"
    "target C:\\Programs\\Demo\r\n"
    "folder C:\\Programs\r\n"
    "folder C:\\Programs\\Demo\r\n"
    "folder C:\\Programs\\Demo\\docs\r\n"
    "file 1730 5C1D0F3A readme.txt\r\n"
    "file 0 00000000 docs\\my empty.txt\r\n";

TEST(UninstallRecord, ReadsASoundRecord) {
    UninstallRecord r;
    char why[SCRIPT_WHY_ROOM];
    std::vector<char> exact = ExactCopy(kSound);
    ASSERT_EQ(ParseUninstallRecord(exact.data(), (long)exact.size(), &r, why), 0) << why;
    EXPECT_EQ(r.productId, "TrnxDemo");
    EXPECT_EQ(r.version, "1.2.3");
    EXPECT_EQ(r.target, "C:\\Programs\\Demo");
    // Folders come back in the order they were written.
    EXPECT_EQ(r.folders, (std::vector<std::string>{"C:\\Programs", "C:\\Programs\\Demo", "C:\\Programs\\Demo\\docs"}));
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.files[0].name, "readme.txt");
    EXPECT_EQ(r.files[0].length, 1730ul);
    // The length reads as decimal and the CRC as hex.
    EXPECT_EQ(r.files[0].crc, 0x5C1D0F3Aul);
    EXPECT_EQ(r.files[1].name, "docs\\my empty.txt");
    EXPECT_EQ(r.files[1].length, 0ul);
}

// The extremes must round-trip: 4294967295 and FFFFFFFF as the largest length and CRC, a UNC
// target and a product id in braces. The second argument to ComposeUninstallRecord only names the
// product in the comment line.
TEST(UninstallRecord, WritesWhatItReads) {
    UninstallRecord r;
    r.productId = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    r.version = "2.0";
    r.target = "\\\\server\\share\\Demo";
    r.folders = {"\\\\server\\share\\Demo"};
    r.files = {{"a.txt", 4294967295ul, 0xFFFFFFFFul}, {"sub\\b c.txt", 3, 0x0000000Aul}};
    std::string text = ComposeUninstallRecord(r, "Demo");
    // Lines end in CRLF, and the CRC is padded to eight upper-case hex digits.
    EXPECT_EQ(text,
              "# Uninstall record of Demo\r\n"
              "trnx-uninstall-record 1\r\n"
              "product {6F9619FF-8B86-D011-B42D-00C04FC964FF}\r\n"
              "version 2.0\r\n"
              "target \\\\server\\share\\Demo\r\n"
              "folder \\\\server\\share\\Demo\r\n"
              "file 4294967295 FFFFFFFF a.txt\r\n"
              "file 3 0000000A sub\\b c.txt\r\n");
    UninstallRecord back;
    char why[SCRIPT_WHY_ROOM];
    ASSERT_EQ(ParseUninstallRecord(text.data(), (long)text.size(), &back, why), 0) << why;
    EXPECT_EQ(back.files[1].name, "sub\\b c.txt");
    EXPECT_EQ(back.files[0].length, 4294967295ul);
}

TEST(UninstallRecord, RefusesDamagedRecordsByLine) {
    const std::string head = "trnx-uninstall-record 1\nproduct P\nversion 1\ntarget C:\\P\n";
    struct Case {
        std::string text;
        int line;
    } cases[] = {
        {"", -1},
        {"# only a comment\n", -1},
        {"trnx-uninstall-record 2\n", 1},
        {"product P\ntrnx-uninstall-record 1\n", 1},
        {"trnx-uninstall-record 1\nproduct P\nversion 1\n", -1},
        {"trnx-uninstall-record 1\nproduct P\ntarget C:\\P\n", -1},
        {"trnx-uninstall-record 1\nversion 1\ntarget C:\\P\n", -1},
        {"trnx-uninstall-record 1\nproduct two words\n", 2},
        {"trnx-uninstall-record 1\nproduct P\nversion 1.x\n", 3},
        {"trnx-uninstall-record 1\nproduct P\nversion 1\ntarget relative\n", 4},
        {head + "file 1 0 ..\\outside.txt\n", 5},
        {head + "file 1 0 C:\\Windows\\x.dll\n", 5},
        {head + "file 1 0 \\x\n", 5},
        {head + "file 1 0 nul\n", 5},
        {head + "file 1 a.txt\n", 5},
        {head + "file x 0 a.txt\n", 5},
        {head + "file 4294967296 0 a.txt\n", 5},
        {head + "file 1 123456789 a.txt\n", 5},
        {head + "file 1 0\n", 5},
        {head + "folder D:\\P\n", -1},
        {head + "folder C:\\Px\n", -1},
        {head + "folder C:\\P\\..\\Windows\n", 5},
        {head + "folder here\n", 5},
        {head + "frobnicate\n", 5},
        {head + std::string("file 1 0 a\0b\n", 13), 5},
        {head + "file 1 0 " + std::string(2000, 'x') + "\n", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        UninstallRecord r;
        char why[SCRIPT_WHY_ROOM] = "";
        std::vector<char> exact = ExactCopy(c.text);
        EXPECT_EQ(ParseUninstallRecord(exact.data(), (long)exact.size(), &r, why), c.line);
        // Every refusal, -1 included, leaves a reason in why.
        EXPECT_NE(why[0], '\0');
    }
}

// A folder is accepted when it is the target (even in other letter case or with '/' for '\\'), a
// folder inside it, or one of its ancestors up to the drive root. Demo2 and Dem share the target's
// leading characters but are refused, so only whole components count.
TEST(UninstallRecord, FoldersOfTheTargetAreItItsInsideAndAbove) {
    struct Case {
        const char *folder;
        bool good;
    } cases[] = {
        {"C:\\P\\Demo", true},
        {"c:/p/demo", true},
        {"C:\\P\\Demo\\docs\\deep", true},
        {"C:\\P", true},
        {"C:\\", true},
        {"C:\\P\\Demo2", false},
        {"C:\\P\\Dem", false},
        {"C:\\Q", false},
        {"D:\\P\\Demo", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(IsFolderOfTarget(c.folder, "C:\\P\\Demo"), c.good);
    }
}

}  // namespace
