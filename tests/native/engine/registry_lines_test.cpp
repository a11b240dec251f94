// The registry lines of the script and of the uninstall record on their
// own, natively and under the sanitizers: each type's data read as the
// engine will write it, the faults refused with their line and a reason,
// and the lines trnx build composes read back as they were.
#include "engine/reference/install_script.h"
#include "engine/reference/registry_lines.h"
#include "engine/reference/uninstall_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A UTF-8 script with one file, then `lines`.
std::string Script(const std::string &lines) { return "encoding utf-8\nfile 1 1 00000001 a\n" + lines; }

// Parsed from a buffer of exactly its length, so that a read past the end
// is seen by AddressSanitizer.
int Parse(const std::string &text, InstallScript *s, char *why) {
    std::vector<char> exact(text.begin(), text.end());
    return ParseInstallScript(exact.data(), (long)exact.size(), s, why);
}

TEST(RegistryLines, ReadsEveryTypeAsWritten) {
    InstallScript s;
    char why[SCRIPT_WHY_ROOM] = "";
    std::string text = Script("registry HKLM Software\\Trnx Demo\n"
                              "registry-value string\tInstallPath\t%TARGET%\\bin\n"
                              "registry-value expand\t\t%SystemRoot%\\x  \r\n"
                              "registry-value dword\tCount\t4294967295\n"
                              "registry-value qword\tBig\t18446744073709551615\n"
                              "registry-value multi\tList\tone\ttwo words\n"
                              "registry-value multi\tEmpty List\n"
                              "registry hkcu Software\\Other\\Deeper\n"
                              "registry-value binary\t name with blanks \t00ff7A\n"
                              "registry-value binary\tNothing\t\n"
                              "registry-value string\tEmpty\t\n");
    ASSERT_EQ(Parse(text, &s, why), 0) << why;
    ASSERT_EQ(s.registry.size(), 9u);
    const std::vector<RegistryValue> &r = s.registry;
    EXPECT_EQ(r[0].root, REGISTRY_HKLM);
    EXPECT_EQ(r[0].key, "Software\\Trnx Demo");
    EXPECT_EQ(r[0].name, "InstallPath");
    EXPECT_EQ(r[0].type, REGISTRY_STRING);
    EXPECT_EQ(r[0].text, "%TARGET%\\bin");
    EXPECT_EQ(r[0].line, 3);
    // The default value; the data keeps its trailing blanks.
    EXPECT_EQ(r[1].name, "");
    EXPECT_EQ(r[1].type, REGISTRY_EXPAND);
    EXPECT_EQ(r[1].text, "%SystemRoot%\\x  ");
    EXPECT_EQ(r[2].type, REGISTRY_DWORD);
    // The largest values, 2^32-1 for dword and 2^64-1 for qword, are taken; one more is refused in
    // the next test.
    EXPECT_EQ(r[2].number, 4294967295ull);
    EXPECT_EQ(r[3].type, REGISTRY_QWORD);
    EXPECT_EQ(r[3].number, 18446744073709551615ull);
    // multi splits its data at each tab. With no tab after the name, as in r[5], the list is
    // empty, whereas a trailing tab with nothing after it is refused in the next test.
    EXPECT_EQ(r[4].texts, (std::vector<std::string>{"one", "two words"}));
    EXPECT_TRUE(r[5].texts.empty());
    EXPECT_EQ(r[6].root, REGISTRY_HKCU);
    EXPECT_EQ(r[6].key, "Software\\Other\\Deeper");
    EXPECT_EQ(r[6].name, " name with blanks ");
    // Binary data is hex pairs in either case, so 00ff7A gives 00 FF 7A; empty data gives no
    // bytes.
    EXPECT_EQ(r[6].bytes, (std::vector<unsigned char>{0x00, 0xFF, 0x7A}));
    EXPECT_EQ(r[6].line, 10);
    EXPECT_TRUE(r[7].bytes.empty());
    EXPECT_EQ(r[8].text, "");
}

// Each case names the refused line and a piece of the reason. A key path must be non-empty, within
// REGISTRY_KEY_LIMIT, and have no leading, trailing or doubled backslash. Fields must be split by
// tabs, not blanks, and string data may not hold a tab.
TEST(RegistryLines, RefusesFaultyLinesWithTheirLine) {
    struct Case {
        std::string lines;
        int line;  // in Script(lines): its own lines start at 3
        const char *why;
    } cases[] = {
        {"registry-value string\tA\tb", 3, "needs a registry line before it"},
        {"registry HKXX Software\\A", 3, "HKLM, HKCU or HKCR"},
        {"registry HKLM", 3, "path below its root"},
        {"registry HKLM \\Software", 3, "path below its root"},
        {"registry HKLM Software\\", 3, "path below its root"},
        {"registry HKLM Software\\\\A", 3, "path below its root"},
        {"registry HKLM " + std::string(REGISTRY_KEY_LIMIT + 1, 'k'), 3, "path below its root"},
        {"registry HKLM A\nregistry-value text\tA\tb", 4, "a type"},
        {"registry HKLM A\nregistry-value string A b", 4, "a type"},
        {"registry HKLM A\nregistry-value string\tA", 4, "needs a tab and its data"},
        {"registry HKLM A\nregistry-value dword\tA\t4294967296", 4, "0 to 4294967295"},
        {"registry HKLM A\nregistry-value dword\tA\t-1", 4, "0 to 4294967295"},
        {"registry HKLM A\nregistry-value dword\tA\t", 4, "0 to 4294967295"},
        {"registry HKLM A\nregistry-value qword\tA\t18446744073709551616", 4, "18446744073709551615"},
        {"registry HKLM A\nregistry-value qword\tA\t1x", 4, "18446744073709551615"},
        {"registry HKLM A\nregistry-value binary\tA\t0", 4, "two a byte"},
        {"registry HKLM A\nregistry-value binary\tA\t0g", 4, "two a byte"},
        {"registry HKLM A\nregistry-value multi\tA\tone\t\ttwo", 4, "empty text"},
        {"registry HKLM A\nregistry-value multi\tA\t", 4, "empty text"},
        {"registry HKLM A\nregistry-value string\tA\tb\tc", 4, "holds a tab"},
        // A per-user script writes to the user's hive only.
        {"scope user\nregistry HKLM A\nregistry-value dword\tA\t1", 4, "per-user installation"},
        {"registry HKCR A\nregistry-value dword\tA\t1\nscope user", 3, "per-user installation"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        InstallScript s;
        char why[SCRIPT_WHY_ROOM] = "";
        EXPECT_EQ(Parse(Script(c.lines), &s, why), c.line);
        // The reason is matched as a substring, so each case gives only a distinctive piece of it.
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
    }
    // Registry values need a UTF-8 script: they are written as they are.
    InstallScript s;
    char why[SCRIPT_WHY_ROOM] = "";
    std::string text = "file 1 1 00000001 a\nregistry HKLM A\nregistry-value dword\tA\t1";
    EXPECT_EQ(Parse(text, &s, why), 3);
    EXPECT_NE(std::string(why).find("utf-8"), std::string::npos) << why;
}

// Composes each value's key line and value line, parses them back as a script and compares every
// field but line, which stays 0. A CRLF follows the value line, so the outer blanks of " C:\x y "
// and " b " show that only the line ending is dropped. The initializers run root, key, name, type,
// text, texts, number, bytes, line.
TEST(RegistryLines, ComposedLinesReadBackAsTheyWere) {
    RegistryValue values[] = {
        {REGISTRY_HKCU, "Software\\A", "Path", REGISTRY_STRING, " C:\\x y ", {}, 0, {}, 0},
        {REGISTRY_HKCU, "Software\\A", "", REGISTRY_EXPAND, "%TARGET%", {}, 0, {}, 0},
        {REGISTRY_HKCU, "Software\\A", "N", REGISTRY_QWORD, "", {}, 1234567890123ull, {}, 0},
        {REGISTRY_HKCU, "Software\\A", "M", REGISTRY_MULTI, "", {"a", " b "}, 0, {}, 0},
        {REGISTRY_HKCU, "Software\\A", "B", REGISTRY_BINARY, "", {}, 0, {0xDE, 0xAD, 0x01}, 0},
    };
    for (const RegistryValue &v : values) {
        std::string line = ComposeRegistryValueLine(v);
        SCOPED_TRACE(line);
        InstallScript s;
        char why[SCRIPT_WHY_ROOM] = "";
        ASSERT_EQ(Parse(Script(ComposeRegistryKeyLine({v.root, v.key}) + "\n" + line + "\r\n"), &s, why), 0) << why;
        ASSERT_EQ(s.registry.size(), 1u);
        const RegistryValue &r = s.registry[0];
        EXPECT_EQ(r.root, v.root);
        EXPECT_EQ(r.key, v.key);
        EXPECT_EQ(r.name, v.name);
        EXPECT_EQ(r.type, v.type);
        EXPECT_EQ(r.text, v.text);
        EXPECT_EQ(r.texts, v.texts);
        EXPECT_EQ(r.number, v.number);
        EXPECT_EQ(r.bytes, v.bytes);
    }
    // Binary data is composed as upper-case hex with no separators.
    EXPECT_EQ(ComposeRegistryValueLine(values[4]), "registry-value binary\tB\tDEAD01");
}

// --- The uninstall record's registry lines ---------------------------------

const std::string kRecordHead = "trnx-uninstall-record 1\r\nproduct P\r\nversion 1.0\r\ntarget C:\\P\r\n";

// In the record, registry-key lines are listed on their own, while each registry-value line names
// a value under the last registry line. Its name is everything after the one separating blank, so
// "registry-value" and "registry-value " both give the default value, and " two blanks " keeps its
// blanks. architecture x64 sets x64.
TEST(RecordRegistryLines, ReadsScopeArchitectureKeysAndValues) {
    std::string text = kRecordHead + "scope user\r\narchitecture x64\r\n"
                                     "registry-key HKCU Software\\P\r\n"
                                     "registry HKCU Software\\P\r\n"
                                     "registry-value Path\r\n"
                                     "registry-value\r\n"
                                     "registry-value  two blanks \r\n"
                                     "registry HKCR .p\r\n"
                                     "registry-value \r\n";
    UninstallRecord r;
    char why[SCRIPT_WHY_ROOM] = "";
    ASSERT_EQ(ParseUninstallRecord(text.data(), (long)text.size(), &r, why), 0) << why;
    EXPECT_EQ(r.scope, RECORD_SCOPE_USER);
    EXPECT_TRUE(r.x64);
    ASSERT_EQ(r.registryKeys.size(), 1u);
    EXPECT_EQ(r.registryKeys[0].root, REGISTRY_HKCU);
    EXPECT_EQ(r.registryKeys[0].path, "Software\\P");
    ASSERT_EQ(r.registryValues.size(), 4u);
    EXPECT_EQ(r.registryValues[0].name, "Path");
    EXPECT_EQ(r.registryValues[1].name, "");
    EXPECT_EQ(r.registryValues[2].name, " two blanks ");
    EXPECT_EQ(r.registryValues[3].root, REGISTRY_HKCR);
    EXPECT_EQ(r.registryValues[3].key, ".p");
    EXPECT_EQ(r.registryValues[3].name, "");
}

// A record written before there were scopes and registry values still
// reads: no scope (both hives are looked in), the 32-bit view.
TEST(RecordRegistryLines, AnOldRecordReadsWithoutThem) {
    std::string text = kRecordHead + "folder C:\\P\r\nfile 1 00000001 a\r\n";
    UninstallRecord r;
    char why[SCRIPT_WHY_ROOM] = "";
    ASSERT_EQ(ParseUninstallRecord(text.data(), (long)text.size(), &r, why), 0) << why;
    EXPECT_EQ(r.scope, RECORD_SCOPE_UNKNOWN);
    EXPECT_FALSE(r.x64);
    EXPECT_TRUE(r.registryKeys.empty());
    EXPECT_TRUE(r.registryValues.empty());
}

TEST(RecordRegistryLines, RefusesFaultyLinesWithTheirLine) {
    struct Case {
        std::string lines;
        int line;  // the head takes lines 1 to 4
    } cases[] = {
        {"scope everyone", 5},
        {"architecture arm64", 5},
        {"registry-value A", 5},
        {"registry HKU S-1-5\r\nregistry-value A", 5},
        {"registry-key HKLM \\Software", 5},
        {"registry HKLM A\r\nregistry-value a\tb", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        std::string text = kRecordHead + c.lines + "\r\n";
        UninstallRecord r;
        char why[SCRIPT_WHY_ROOM] = "";
        EXPECT_EQ(ParseUninstallRecord(text.data(), (long)text.size(), &r, why), c.line);
        EXPECT_NE(why[0], '\0');
    }
}

// Composing writes scope and architecture, each registry-key line, then the values under registry
// lines. The two values under HKLM Software\P share one registry line, and the default name is
// written as "registry-value " with its blank.
TEST(RecordRegistryLines, WritesWhatItReads) {
    UninstallRecord r;
    r.productId = "P";
    r.version = "2.0";
    r.target = "C:\\P";
    r.scope = RECORD_SCOPE_MACHINE;
    r.x64 = true;
    r.registryKeys = {{REGISTRY_HKLM, "Software\\P"}, {REGISTRY_HKLM, "Software\\P\\Sub"}};
    r.registryValues = {{REGISTRY_HKLM, "Software\\P", ""}, {REGISTRY_HKLM, "Software\\P", " x "},
                        {REGISTRY_HKCR, ".p", "Content Type"}};
    std::string text = ComposeUninstallRecord(r, "P");
    EXPECT_NE(text.find("\r\nscope machine\r\narchitecture x64\r\nregistry-key HKLM Software\\P\r\n"
                        "registry-key HKLM Software\\P\\Sub\r\nregistry HKLM Software\\P\r\nregistry-value \r\n"
                        "registry-value  x \r\nregistry HKCR .p\r\nregistry-value Content Type\r\n"),
              std::string::npos)
        << text;
    // Reading the composed text back must give the same scope, architecture, keys and value names,
    // blanks included.
    UninstallRecord back;
    char why[SCRIPT_WHY_ROOM] = "";
    ASSERT_EQ(ParseUninstallRecord(text.data(), (long)text.size(), &back, why), 0) << why;
    EXPECT_EQ(back.scope, RECORD_SCOPE_MACHINE);
    EXPECT_TRUE(back.x64);
    ASSERT_EQ(back.registryKeys.size(), 2u);
    EXPECT_EQ(back.registryKeys[1].path, "Software\\P\\Sub");
    ASSERT_EQ(back.registryValues.size(), 3u);
    EXPECT_EQ(back.registryValues[1].name, " x ");
    EXPECT_EQ(back.registryValues[2].root, REGISTRY_HKCR);
    EXPECT_EQ(back.registryValues[2].name, "Content Type");
}

}  // namespace
