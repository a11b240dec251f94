// trnx build's [pages] table: the keys refused with their line, and the
// script lines and `trnx info` lines of the pages a package shows.  The
// packages need a stub image and the reference engine (TRNX_STUB,
// TRNX_ENGINE, set when the Win32 tree runs these tests); without them
// those tests are skipped.
#include "tools/library/package_reader.h"
#include "tools/trnx/reference_items.h"
#include "tests/native/common/command_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace command_test;

// Fixture for the [pages] tests; each test gets its own scratch folder, where SetUp puts
// readme.txt and bin/app.exe under payload (the install source) and LICENSE.txt beside it, outside
// the installed files.
class TrnxPages : public ::testing::Test {
  protected:
    void SetUp() override {
        // An ASSERT in SetUp ends the test before its body runs, so every test here needs TRNX
        // even when it would otherwise be skipped.
        ASSERT_FALSE(Env("TRNX").empty()) << "TRNX must name the trnx command";
        WriteText(dir_ / "payload" / "readme.txt", "hello\n");
        WriteText(dir_ / "payload" / "bin" / "app.exe", "MZ");
        // The licence mixes a CRLF line ending with LF ones, has a blank line, a line with leading
        // spaces and a line of non-ASCII UTF-8 bytes. It is 7 + 2 + 17 + 6 = 32 bytes, the size
        // `trnx info` reports later.
        WriteText(dir_ / "LICENSE.txt", "Terms\r\n\r\n  1. Keep blanks\n\xc3\xa9t\xc3\xa9\n");
    }

    // Runs `trnx ARGS` in the scratch folder.
    Outcome Run(const std::string &args) {
        // Running from the scratch folder lets later calls such as `info setup.exe` name the
        // package by a relative path.
        return RunShell("cd " + ShellQuoted(dir_.string()) + " && " + ShellQuoted(Env("TRNX")) + " " + args, dir_);
    }

    // Builds `description` (written to package.toml) into setup.exe.
    Outcome Build(const std::string &description) {
        // Each call overwrites package.toml and writes to the same setup.exe, so a case sees only
        // its own description.
        WriteText(dir_ / "package.toml", description);
        std::string args = "build " + ShellQuoted((dir_ / "package.toml").string()) + " -q -o " +
                           ShellQuoted((dir_ / "setup.exe").string());
        // The stub and engine are passed only when set; the key refusals in the first test expect
        // exit 2 whether or not they are.
        if (!Env("TRNX_STUB").empty()) args += " --stub " + ShellQuoted(Env("TRNX_STUB"));
        if (!Env("TRNX_ENGINE").empty()) args += " --engine " + ShellQuoted(Env("TRNX_ENGINE"));
        return Run(args);
    }

    // The package's script (item 3) as text.
    std::string Script() {
        // Collects every chunk written for the chosen item into one string; returning true lets
        // the reader go on writing.
        struct Collect : trnx::lib::ItemSink {
            std::string bytes;
            bool Write(const uint8_t *b, size_t n) override {
                bytes.append((const char *)b, n);
                return true;
            }
        } sink;
        trnx::lib::PackageReader reader((dir_ / "setup.exe").string());
        reader.SetScriptItemsReader(trnx::ReferenceScriptItems);
        // Indexes count from zero, so index 2 is item 3, the script. Every other item gets no
        // sink, and the outcome callback ignores results, so a failed decode shows up only as
        // missing text in the checks.
        reader.Walk(
            trnx::lib::PackageReader::Decode::Always,
            [&](const trnx::lib::PackageItem &item) -> trnx::lib::ItemSink * { return item.index == 2 ? &sink : nullptr; },
            [](const trnx::lib::PackageItem &, const trnx::lib::ItemOutcome &) {});
        return sink.bytes;
    }

    // Building a package needs both the stub image and the reference engine.
    bool CanPackage() const { return !Env("TRNX_STUB").empty() && !Env("TRNX_ENGINE").empty(); }

    ScratchFolder scratch_;
    // Initialised from scratch_, which is declared first and so is constructed first.
    const fs::path dir_ = scratch_.path();
};

const char *kInstall = "[install]\nsource = \"payload\"\n";  // lines 1 and 2

struct Refusal {
    std::string description;
    const char *message;  // part of the message on standard error
    const char *where;    // the line it names
};

TEST_F(TrnxPages, RefusesFaultyKeysNamingKeyAndLine) {
    const std::string i = kInstall;
    const Refusal cases[] = {
        {"[pages]\nshow = [\"folder\"]\n", "[pages] are shown by the reference engine: they need [install]", "line 1"},
        {i + "[pages]\nshow = \"folder\"\n", "pages.show must be a list of", "line 4"},
        {i + "[pages]\nshow = [\"folder\", \"welcome\"]\n", "pages.show must be a list of", "line 4"},
        {i + "[pages]\nshow = [\"folder\", \"folder\"]\n", "pages.show must be a list of", "line 4"},
        {i + "[pages]\nshow = [1]\n", "pages.show must be a list of", "line 4"},
        {i + "[pages]\nshow = [\"licence\"]\n", "pages.show shows the licence page: name its file", "line 4"},
        {i + "[pages]\nshow = [\"folder\"]\nlicence = \"LICENSE.txt\"\n", "pages.licence names a licence that",
         "line 5"},
        {i + "[pages]\nshow = [\"folder\"]\nrun = \"bin/app.exe\"\n", "pages.run is offered on the final page",
         "line 5"},
        {i + "[pages]\nreadme = \"\"\n", "pages.readme must name a file", "line 4"},
        {i + "[pages]\nrun = 3\n", "pages.run must be", "line 4"},
        {i + "[pages]\nstart = \"bin/app.exe\"\n", "unknown key pages.start", "line 4"},
        {"pages = 1\n" + i, "pages must be a table", "line 1"},
    };
    // All cases share one folder and none may leave a setup.exe behind, so the existence check
    // also catches output left by an earlier case.
    for (const Refusal &c : cases) {
        Outcome o = Build(c.description);
        EXPECT_EQ(o.status, 2) << c.description << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.description << o.err;
        EXPECT_NE(o.err.find(c.where), std::string::npos) << c.description << o.err;
        EXPECT_FALSE(fs::exists(dir_ / "setup.exe")) << c.description;
    }
}

TEST_F(TrnxPages, RefusesFilesThatAreNotInstalledOrNotText) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    // The explicit length keeps the two NUL bytes, which a plain string literal would cut off.
    WriteText(dir_ / "binary.txt", std::string("MZ\0\0", 4));
    // A lone 0xE9 byte with no continuation byte is not valid UTF-8.
    WriteText(dir_ / "latin1.txt", "caf\xe9\n");
    const std::string i = kInstall;
    // readme.txt exists only under payload, so naming LICENSE.txt as the readme is refused.
    // Missing or non-text licences are reported by file name rather than by line.
    const Refusal cases[] = {
        {i + "[pages]\nrun = \"bin/other.exe\"\n", "pages.run names no file of install.source: bin\\other.exe",
         "line 3"},
        {i + "[pages]\nreadme = \"LICENSE.txt\"\n", "pages.readme names no file of install.source", "line 3"},
        {i + "[pages]\nlicence = \"missing.txt\"\n", "the licence (pages.licence) does not exist", "missing.txt"},
        {i + "[pages]\nlicence = \"binary.txt\"\n", "the licence holds a NUL byte", "binary.txt"},
        {i + "[pages]\nlicence = \"latin1.txt\"\n", "the licence is not UTF-8 text", "latin1.txt"},
    };
    for (const Refusal &c : cases) {
        Outcome o = Build(c.description);
        EXPECT_EQ(o.status, 2) << c.description << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.description << o.err;
        EXPECT_NE(o.err.find(c.where), std::string::npos) << c.description << o.err;
    }
}

TEST_F(TrnxPages, PagesBecomeScriptLinesAndInfoShowsThem) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    // Without [pages]: the folder and final pages.
    Outcome o = Build(kInstall);
    ASSERT_EQ(o.status, 0) << o.err;
    std::string script = Script();
    // With no [pages] table the script shows only the folder page and then the finish page.
    EXPECT_NE(script.find("\r\npage folder\r\npage finish\r\n"), std::string::npos) << script;
    EXPECT_EQ(script.find("page licence"), std::string::npos) << script;
    Outcome info = Run("info setup.exe");
    EXPECT_NE(info.out.find("pages             folder, finish\n"), std::string::npos) << info.out;

    // A licence named: its page too, its lines as written, blanks kept.
    o = Build(std::string(kInstall) + "[pages]\nlicence = \"LICENSE.txt\"\nrun = \"bin/app.exe\"\nreadme = \"readme.txt\"\n");
    ASSERT_EQ(o.status, 0) << o.err;
    script = Script();
    // The licence page comes first. The CRLF and LF endings both split lines, the blank line
    // becomes a bare licence-line, leading spaces are kept, and the run path's slash is written as
    // a backslash.
    EXPECT_NE(script.find("\r\npage licence\r\npage folder\r\npage finish\r\nlicence-line Terms\r\nlicence-line\r\n"
                          "licence-line   1. Keep blanks\r\nlicence-line \xc3\xa9t\xc3\xa9\r\n"
                          "finish-run bin\\app.exe\r\nfinish-readme readme.txt\r\n"),
              std::string::npos)
        << script;
    info = Run("info setup.exe");
    // The doubled backslashes in the C++ literal expect the quoted path in info to show its
    // backslash escaped.
    EXPECT_NE(info.out.find("pages             licence, folder, finish\n  licence         32 bytes\n"
                            "  run             \"bin\\\\app.exe\"\n  readme          \"readme.txt\"\n"),
              std::string::npos)
        << info.out;
    Outcome json = Run("info --json setup.exe");
    EXPECT_NE(json.out.find("\"shown\": [\n"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"run\": \"bin\\\\app.exe\""), std::string::npos) << json.out;

    // No page at all: the installation starts once the splash has gone.
    o = Build(std::string(kInstall) + "[pages]\nshow = []\n");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Script().find("page "), std::string::npos);
    info = Run("info setup.exe");
    EXPECT_NE(info.out.find("pages             none (installs once the splash has gone)\n"), std::string::npos)
        << info.out;

    // A line longer than a script line goes on in licence-more lines.
    WriteText(dir_ / "LICENSE.txt", std::string(1500, 'a') + "\n");
    o = Build(std::string(kInstall) + "[pages]\nlicence = \"LICENSE.txt\"\n");
    ASSERT_EQ(o.status, 0) << o.err;
    // The 1500-character line is split into 1000 characters on licence-line and the remaining 500
    // on licence-more.
    EXPECT_NE(Script().find("\r\nlicence-line " + std::string(1000, 'a') + "\r\nlicence-more " + std::string(500, 'a') +
                            "\r\n"),
              std::string::npos);
}

}  // namespace
