// trnx build, run as a user runs it: descriptions and folders made in a
// temporary folder, the command's exit status and message checked.
//
// TRNX names the command.  The tests that put a package together need a
// stub image and the reference engine (TRNX_STUB, TRNX_ENGINE, set when the
// Win32 tree runs these tests); without them they are skipped.  TRNX_EXAMPLE
// names the worked example's description, TRNX_EXAMPLE_PNG its splash.
#include "tools/library/bitmap.h"
#include "tools/library/execution_level.h"
#include "tools/library/icon.h"
#include "package/bytes.h"
#include "package/format.h"
#include "tools/library/package_reader.h"
#include "tools/trnx/reference_items.h"
#include "tests/native/common/command_test.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace command_test;

// The fixture every test here derives from. It checks once per test that the trnx command is
// named, and gives each test a scratch folder of its own, so files one test writes never meet
// another's. Build, Run, RunHere and ShellHere all start a shell command in the same way. They
// differ only in what they put before trnx and in which arguments they add.
class TrnxBuild : public ::testing::Test {
  protected:
    // This runs before each test body. An ASSERT here ends that test at once, so no test runs with
    // an empty command name and then fails with a confusing shell error instead of this message.
    void SetUp() override {
        trnx_ = Env("TRNX");
        ASSERT_FALSE(trnx_.empty()) << "TRNX must name the trnx command";
    }

    // Runs `trnx ARGS`, with `environment` ("NAME=value ...") in front.
    Outcome Run(const std::string &args, const std::string &environment = "") {
        // The environment text goes before the quoted command. It may be variable settings
        // ("SOURCE_DATE_EPOCH=..."), a wrapper ("timeout -s KILL 20", "setpriv ...", "env -u
        // NAME") or "cd FOLDER &&". With none given, the line just starts with a blank. The
        // command path is quoted so that a path with blanks stays one word.
        return RunShell(environment + " " + ShellQuoted(trnx_) + " " + args, dir_);
    }

    // Builds `description` (written to package.toml) into setup.exe.
    Outcome Build(const std::string &description, const std::string &extra = "") {
        WriteText(dir_ / "package.toml", description);
        // Every call overwrites package.toml and aims at the same setup.exe, so a test that builds
        // twice sees only the second build's output. The -q flag quiets standard output. `extra`
        // comes before the stub and engine options, so it can carry any further flag, such as
        // --jobs, --force or --volume-size.
        std::string args = "build " + ShellQuoted((dir_ / "package.toml").string()) + " -q -o " +
                           ShellQuoted((dir_ / "setup.exe").string()) + " " + extra;
        // The stub and engine are passed only when the environment names them. Without them, trnx
        // still reads and checks the description and the folder. That is why the refusal tests run
        // anywhere, while whole packages need CanPackage.
        if (!Env("TRNX_STUB").empty()) args += " --stub " + ShellQuoted(Env("TRNX_STUB"));
        if (!Env("TRNX_ENGINE").empty()) args += " --engine " + ShellQuoted(Env("TRNX_ENGINE"));
        return Run(args);
    }

    // Runs `trnx ARGS` in the scratch folder, so that ARGS may name its
    // files as they are named there.
    Outcome RunHere(const std::string &args) { return Run(args, "cd " + ShellQuoted(dir_.string()) + " &&"); }
    // Runs a shell command in the scratch folder.
    int ShellHere(const std::string &command) {
        // Only the exit status is kept. Callers use it to prepare files (mkfifo, truncate, ln -s)
        // or to compare folders with diff, where 0 means the command worked or found no
        // difference.
        return RunShell("cd " + ShellQuoted(dir_.string()) + " && " + command, dir_).status;
    }

    // This is true only when both TRNX_STUB and TRNX_ENGINE are set. The package-building tests
    // skip themselves otherwise. NamesWindowsHoldsApartAreTaken uses it to choose which of two
    // outcomes to expect.
    bool CanPackage() const { return !Env("TRNX_STUB").empty() && !Env("TRNX_ENGINE").empty(); }

    // This is filled in SetUp rather than at construction, so the assertion on it runs inside a
    // test.
    std::string trnx_;
    // scratch_ must stay declared before dir_. Members are constructed in declaration order, and
    // dir_ is initialised from scratch_.path(). Swapping the two lines would read the path of a
    // ScratchFolder not yet constructed.
    ScratchFolder scratch_;
    // This is a const copy of the scratch path. Every helper and test builds its paths from this
    // one folder.
    const fs::path dir_ = scratch_.path();
};

// A small folder to install, and a description of it.
const char *kFolderDescription = "[install]\nsource = \"payload\"\n";

// --- Refusals that need nothing but the description -----------------------

struct DescriptionCase {
    // The name generator of INSTANTIATE_TEST_SUITE_P uses this as the case's test name. It must
    // therefore be unique in the table and made only of letters, digits and underscores.
    const char *name;
    const char *description;
    const char *message;  // part of the message on standard error
    const char *where;    // the line it names
};

// One test body runs once per row of kDescriptionCases. The scratch folder and Build come from
// TrnxBuild; the row comes from GetParam.
class DescriptionRefusal : public TrnxBuild, public ::testing::WithParamInterface<DescriptionCase> {};

// Every description refusal must exit with status 2, put both the message and the place on
// standard error, start that error with "trnx: ", and leave no setup.exe behind.
TEST_P(DescriptionRefusal, ExitsTwoNamingKeyAndLine) {
    // StringsTooLong shows a refusal that no single key triggers. Its title and its text are each
    // 130 characters, under the header's 255 on their own. Together they pass it, so only
    // "package.toml" is named as the place.
    const DescriptionCase &c = GetParam();
    // The payload holds readme.txt so that the folder exists and holds a file. A refusal of the
    // folder then cannot hide the refusal of the description. Shortcuts aimed at "readme.txt" name
    // a real file, and LogUnderAFile has a file whose name the log would need as a folder.
    WriteText(dir_ / "payload" / "readme.txt", "hello\n");
    Outcome o = Build(c.description);
    EXPECT_EQ(o.status, 2) << o.err;
    // Both parts are searched as substrings, so a row may give only the start of a long message.
    // For the empty message of SyntaxError, find matches at position 0, so only the line is
    // checked.
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(c.where), std::string::npos) << o.err;
    // rfind with a start position of 0 can only match at the very beginning, so this is a
    // starts-with check. Standard error must begin with trnx's own prefix, not with text from
    // elsewhere.
    EXPECT_EQ(o.err.rfind("trnx: ", 0), 0u) << o.err;
    EXPECT_FALSE(fs::exists(dir_ / "setup.exe"));
}

// Each row gives a name, a description, part of the message, and a place. The place is "line N"
// where trnx names a line. It is just "package.toml" for refusals that name no line, such as
// BothForms, the target and log checks, and StringsTooLong. Most descriptions carry an [install]
// of payload only so that "nothing to install" is not reported ahead of the fault each row is
// about.
const DescriptionCase kDescriptionCases[] = {
    {"UnknownKey", "[install]\nsource = \"payload\"\n[window]\ncolour = 3\n", "unknown key window.colour",
     "package.toml line 4"},
    {"UnknownTable", "[pakage]\ntitle = \"x\"\n", "unknown key pakage", "line 1"},
    {"LevelOutOfRange", "[package]\nlevel = 13\n[install]\nsource = \"payload\"\n", "package.level must be 1 to 12",
     "line 2"},
    {"LevelNotANumber", "[package]\nlevel = \"best\"\n[install]\nsource = \"payload\"\n",
     "package.level must be a whole number", "line 2"},
    {"PlacementUnknown", "[install]\nsource = \"payload\"\n[window]\nplacement = \"sideways\"\n",
     "window.placement must be", "line 4"},
    {"PlacementNumberOutOfRange", "[install]\nsource = \"payload\"\n[window]\nplacement = 4\n",
     "window.placement must be 0 to 3", "line 4"},
    {"GradientTooShort", "[window]\ngradient_start = [0, 0]\n[install]\nsource = \"payload\"\n",
     "window.gradient_start must be a list of 3", "line 2"},
    {"GradientOutOfRange", "[window]\ngradient_change = [0, 0, -256]\n[install]\nsource = \"payload\"\n",
     "window.gradient_change must be a list of 3", "line 2"},
    {"PointSizeZero", "[font]\npoints = 0\n[install]\nsource = \"payload\"\n", "font.points must be 1 to 255",
     "line 2"},
    {"CharsetTooLarge", "[font]\ncharset = 256\n[install]\nsource = \"payload\"\n", "font.charset must be 0 to 255",
     "line 2"},
    {"FramingUnknown", "[package]\nframing = \"tar\"\n[install]\nsource = \"payload\"\n",
     "package.framing must be \"trailer\" or \"zip\"", "line 2"},
    {"FlagNotBoolean", "[window]\nframed = 1\n[install]\nsource = \"payload\"\n", "window.framed must be true or false",
     "line 2"},
    {"SplashPaletteNotBoolean", "[package]\nsplash = \"s.png\"\nsplash_palette = \"yes\"\n[install]\nsource = \"payload\"\n",
     "package.splash_palette must be true or false", "line 3"},
    {"SplashPaletteANumber", "[install]\nsource = \"payload\"\n[package]\nsplash_palette = 1\n",
     "package.splash_palette must be true or false", "line 4"},
    {"SplashPaletteInTheWrongTable", "[install]\nsource = \"payload\"\n[window]\nsplash_palette = true\n",
     "unknown key window.splash_palette", "line 4"},
    {"TitleOutsideCodePage", "[package]\ntitle = \"\xE4\xB8\xAD\"\n[install]\nsource = \"payload\"\n",
     "package.title holds a character that code page 1252 cannot show", "line 2"},
    {"HeaderFlagsWrongLength", "[engine]\nlibrary = \"e.dll\"\nscript = \"s.txt\"\nheader_flags = [1, 2, 3]\n",
     "engine.header_flags must be a list of 4", "line 4"},
    {"EngineWithoutScript", "[engine]\nlibrary = \"e.dll\"\n", "engine.script is missing", "line 1"},
    {"InstallWithoutSource", "[install]\ntarget = \"C:\\\\x\"\n", "install.source is missing", "line 1"},
    {"ScopeUnknown", "[install]\nsource = \"payload\"\nscope = \"everyone\"\n",
     "install.scope must be \"machine\" or \"user\"", "line 3"},
    {"ArchitectureUnknown", "[install]\nsource = \"payload\"\narchitecture = \"arm64\"\n",
     "install.architecture must be \"x86\" or \"x64\"", "line 3"},
    {"BothForms", "[install]\nsource = \"payload\"\n[engine]\nlibrary = \"e.dll\"\nscript = \"s.txt\"\n",
     "not both", "package.toml"},
    {"NothingToInstall", "[package]\ntitle = \"x\"\n", "nothing to install", "package.toml"},
    {"SyntaxError", "[package]\ntitle = \"unterminated\n", "", "line 2"},
    {"ExecutionLevelUnknown", "[package]\nexecution_level = \"administrator\"\n[install]\nsource = \"payload\"\n",
     "package.execution_level must be \"asInvoker\", \"highestAvailable\" or \"requireAdministrator\"", "line 2"},
    {"ExecutionLevelWithBlanks", "[install]\nsource = \"payload\"\n[package]\nexecution_level = \"asInvoker \"\n",
     "package.execution_level must be \"asInvoker\"", "line 4"},
    {"ExecutionLevelNotText", "[package]\nexecution_level = 1\n[install]\nsource = \"payload\"\n",
     "package.execution_level must be a text in quotes", "line 2"},
    {"IconEmpty", "[package]\nicon = \"\"\n[install]\nsource = \"payload\"\n", "package.icon must name a file",
     "line 2"},
    {"StringsTooLong",
     "[package]\ntitle = \"" /* 130 characters */
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
     "xxxxxxxxxxxxxxxxxxxxxx\"\ntext = \""
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
     "xxxxxxxxxxxxxxxxxxxxxx\"\n[install]\nsource = \"payload\"\n",
     "the header holds 255", "package.toml"},
    {"TargetNotAbsolute", "[install]\nsource = \"payload\"\ntarget = \"relative\\\\folder\"\n",
     "install.target must be an absolute Windows folder", "package.toml"},
    // What the engine's own script reader refuses is named by its key.
    {"LogOnADrive", "[install]\nsource = \"payload\"\nlog = \"C:\\\\x.log\"\n",
     "install.log is refused by the reference engine: ", "package.toml"},
    {"LogUnderAFile", "[install]\nsource = \"payload\"\nlog = \"readme.txt/install.log\"\n",
     "install.log is refused by the reference engine: the log readme.txt\\install.log needs as a folder the name "
     "of the file: readme.txt",
     "package.toml"},
    {"NulInMessage", "[install]\nsource = \"payload\"\nmessage = \"a\\u0000b\"\n",
     "install.message holds a NUL character", "package.toml line 3"},
    // The product's identity, by key and line.
    {"ProductIdMalformed", "[install]\nsource = \"payload\"\n[product]\nid = \"two words\"\n",
     "product.id must be 1 to 100 letters", "line 4"},
    {"ProductIdNotText", "[install]\nsource = \"payload\"\n[product]\nid = 7\n",
     "product.id must be a text in quotes", "line 4"},
    {"ProductVersionFiveParts", "[install]\nsource = \"payload\"\n[product]\nid = \"P\"\nversion = \"1.2.3.4.5\"\n",
     "product.version must be 1 to 4 dotted numbers", "line 5"},
    {"ProductVersionPartTooLarge", "[install]\nsource = \"payload\"\n[product]\nid = \"P\"\nversion = \"1.65536\"\n",
     "product.version must be 1 to 4 dotted numbers", "line 5"},
    {"ProductVersionANumber", "[install]\nsource = \"payload\"\n[product]\nid = \"P\"\nversion = 1.5\n",
     "product.version must be a text in quotes", "line 5"},
    {"ProductUnknownKey", "[install]\nsource = \"payload\"\n[product]\nid = \"P\"\nvendor = \"x\"\n",
     "unknown key product.vendor", "line 5"},
    {"ProductWithoutInstall", "[engine]\nlibrary = \"e.dll\"\nscript = \"s.txt\"\n[product]\nid = \"P\"\n",
     "[product] registers what the reference engine installs: it needs [install]", "line 4"},
    {"ProductNoNameToMakeAnId", "[install]\nsource = \"payload\"\n[product]\npublisher = \"Me\"\n",
     "product.id is missing", "line 3"},
    {"ProductUrlWithLineBreak", "[install]\nsource = \"payload\"\n[product]\nid = \"P\"\nurl = \"a\\nb\"\n",
     "product.url holds a line break", "line 5"},
    {"ProductIconOutside", "[install]\nsource = \"payload\"\n[product]\nid = \"P\"\nicon = \"../x.ico\"\n",
     "product.icon must be a relative name", "line 5"},
    {"ProductIconNotInTheFolder", "[install]\nsource = \"payload\"\n[product]\nid = \"P\"\nicon = \"x.ico\"\n",
     "product.icon names no file of install.source: x.ico", "line 3"},
    // Shortcuts, by key and line: the table's line for what lies in the
    // folder, the key's own for the rest.
    {"ShortcutLocationUnknown",
     "[install]\nsource = \"payload\"\n[[shortcut]]\nname = \"Demo\"\ntarget = \"readme.txt\"\n"
     "location = \"taskbar\"\n",
     "shortcut.location must be \"start-menu\" or \"desktop\"", "line 6"},
    {"ShortcutTargetNotInTheFolder",
     "[install]\nsource = \"payload\"\n[[shortcut]]\nname = \"Demo\"\ntarget = \"bin/demo.exe\"\n",
     "shortcut.target names no file of install.source: bin\\demo.exe", "line 3"},
    {"ShortcutIconNotInTheFolder",
     "[install]\nsource = \"payload\"\n[[shortcut]]\nname = \"Demo\"\ntarget = \"readme.txt\"\n"
     "icon = \"demo.ico\"\n",
     "shortcut.icon names no file of install.source: demo.ico", "line 3"},
    {"ShortcutTwiceInOneLocation",
     "[install]\nsource = \"payload\"\n[[shortcut]]\nname = \"Demo/Read me\"\ntarget = \"readme.txt\"\n"
     "[[shortcut]]\nname = \"Demo/Read me\"\ntarget = \"readme.txt\"\nlocation = \"desktop\"\n"
     "[[shortcut]]\ntarget = \"readme.txt\"\nname = \"demo\\\\READ ME\"\n",
     "shortcut.name is the name of another shortcut in the same location (package.toml line 3)", "line 12"},
    {"ShortcutNameOutside",
     "[install]\nsource = \"payload\"\n[[shortcut]]\nname = \"../Demo\"\ntarget = \"readme.txt\"\n",
     "shortcut.name must be a relative name", "line 4"},
    {"ShortcutNameADevice",
     "[install]\nsource = \"payload\"\n[[shortcut]]\nname = \"Demo/nul\"\ntarget = \"readme.txt\"\n",
     "shortcut.name must be a relative name", "line 4"},
    {"ShortcutWithoutName", "[install]\nsource = \"payload\"\n[[shortcut]]\ntarget = \"readme.txt\"\n",
     "shortcut.name is missing", "line 3"},
    {"ShortcutWithoutTarget", "[install]\nsource = \"payload\"\n[[shortcut]]\nname = \"Demo\"\n",
     "shortcut.target is missing", "line 3"},
    {"ShortcutUnknownKey",
     "[install]\nsource = \"payload\"\n[[shortcut]]\nname = \"Demo\"\ntarget = \"readme.txt\"\nhotkey = \"F1\"\n",
     "unknown key shortcut.hotkey", "line 6"},
    {"ShortcutIconIndexOutOfRange",
     "[install]\nsource = \"payload\"\n[[shortcut]]\nname = \"Demo\"\ntarget = \"readme.txt\"\n"
     "icon = \"readme.txt\"\nicon_index = 65536\n",
     "shortcut.icon_index must be 0 to 65535", "line 7"},
    {"ShortcutArgumentsWithLineBreak",
     "[install]\nsource = \"payload\"\n[[shortcut]]\nname = \"Demo\"\ntarget = \"readme.txt\"\n"
     "arguments = \"a\\nb\"\n",
     "shortcut.arguments holds a line break", "line 6"},
    {"ShortcutAsATable", "[install]\nsource = \"payload\"\n[shortcut]\nname = \"Demo\"\n",
     "shortcut must be tables, each headed [[shortcut]]", "line 3"},
    {"ShortcutWithoutInstall",
     "[engine]\nlibrary = \"e.dll\"\nscript = \"s.txt\"\n[[shortcut]]\nname = \"Demo\"\ntarget = \"x\"\n",
     "[[shortcut]] points at what the reference engine installs: it needs [install]", "line 4"},
    {"ProductLogTakesTheRecordsName", "[install]\nsource = \"payload\"\nlog = \"Uninstall.dat\"\n[product]\nid = \"P\"\n",
     "install.log is refused by the reference engine: the log's name uninstall.dat belongs to the uninstaller", "package.toml"},
    // Registry values, by key, the value's key and line.
    {"RegistryRootUnknown", "[install]\nsource = \"payload\"\n[[registry]]\nroot = \"HKU\"\nkey = \"K\"\nvalue = \"v\"\n",
     "registry.root must be \"HKLM\", \"HKCU\", \"HKCR\" or \"scope\"", "line 4"},
    {"RegistryTypeUnknown", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"Software\\\\T\"\ntype = \"text\"\nvalue = \"v\"\n",
     "registry.type of key Software\\T must be", "line 5"},
    {"RegistryKeyEmpty", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"\"\nvalue = \"v\"\n", "registry.key \"\" must be a path", "line 4"},
    {"RegistryKeyLeadingSeparator", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"\\\\Software\"\nvalue = \"v\"\n",
     "registry.key \"\\Software\" must be a path", "line 4"},
    {"RegistryKeyTrailingSeparator", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"Software\\\\\"\nvalue = \"v\"\n",
     "registry.key \"Software\\\" must be a path", "line 4"},
    {"RegistryKeyMissing", "[install]\nsource = \"payload\"\n[[registry]]\nvalue = \"v\"\n", "registry.key is missing", "line 3"},
    {"RegistryValueMissing", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"K\"\n", "registry.value is missing for key K", "line 3"},
    {"RegistryDwordAText", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"K\"\ntype = \"dword\"\nvalue = \"1\"\n",
     "registry.value of key K must be a whole number for type dword", "line 6"},
    {"RegistryDwordTooLarge", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"K\"\ntype = \"dword\"\nvalue = 4294967296\n",
     "registry.value of key K must be 0 to 4294967295", "line 6"},
    {"RegistryQwordNegative", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"K\"\ntype = \"qword\"\nvalue = -1\n",
     "registry.value of key K must be 0 to 9223372036854775807", "line 6"},
    {"RegistryStringANumber", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"K\"\nvalue = 5\n",
     "registry.value of key K must be a text in quotes for type string", "line 5"},
    {"RegistryStringWithTab", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"K\"\nvalue = \"a\\tb\"\n",
     "registry.value of key K holds a tab", "line 5"},
    {"RegistryMultiNotAList", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"K\"\ntype = \"multi\"\nvalue = \"a\"\n",
     "registry.value of key K must be a list of texts for type multi", "line 6"},
    {"RegistryMultiEmptyText", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"K\"\ntype = \"multi\"\nvalue = [\"a\", \"\"]\n",
     "registry.value of key K must be a list of texts, none empty", "line 6"},
    {"RegistryBinaryOddDigits", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"K\"\ntype = \"binary\"\nvalue = \"abc\"\n",
     "registry.value of key K must be hexadecimal digits, two a byte", "line 6"},
    {"RegistryBinaryNotHex", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"K\"\ntype = \"binary\"\nvalue = \"0x12\"\n",
     "registry.value of key K must be hexadecimal digits", "line 6"},
    {"RegistryNameWithLineBreak", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"K\"\nname = \"a\\nb\"\nvalue = \"v\"\n",
     "registry.name of key K holds a tab or a line break", "line 5"},
    {"RegistryHklmPerUser", "[install]\nsource = \"payload\"\nscope = \"user\"\n[[registry]]\nroot = \"HKLM\"\nkey = \"K\"\nvalue = \"v\"\n",
     "registry.root is HKLM in a per-user package", "line 5"},
    {"RegistryUnknownKey", "[install]\nsource = \"payload\"\n[[registry]]\nkey = \"K\"\nvalue = \"v\"\ndata = 1\n", "unknown key registry.data", "line 6"},
    {"RegistryNotAList", "registry = 3\n[install]\nsource = \"payload\"\n", "registry must be a list of tables ([[registry]])", "line 1"},
    {"RegistryWithoutInstall", "[engine]\nlibrary = \"e.dll\"\nscript = \"s.txt\"\n[[registry]]\nkey = \"K\"\nvalue = \"v\"\n",
     "[[registry]] values are written by the reference engine: they need [install]", "package.toml"},
};

// The lambda turns each row's name into the test name. A failure then reads as
// Cases/DescriptionRefusal.ExitsTwoNamingKeyAndLine/UnknownKey, and --gtest_filter can pick out a
// single case.
INSTANTIATE_TEST_SUITE_P(Cases, DescriptionRefusal, ::testing::ValuesIn(kDescriptionCases),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Refusals of the folder and the files it names -------------------------

struct FolderCase {
    const char *name;
    std::vector<std::string> files;  // relative names to create; ending in '/', an empty folder
    // This is a substring of standard error, as in DescriptionCase.
    const char *message;
    const char *where;               // part of the path named
};

class FolderRefusal : public TrnxBuild, public ::testing::WithParamInterface<FolderCase> {};

// The row's files are created under payload, and the folder is built with the fixed description.
// The build must exit with status 2 and name both what is wrong and where.
TEST_P(FolderRefusal, NamesTheFileTheEngineCannotInstall) {
    const FolderCase &c = GetParam();
    for (const std::string &f : c.files) {
        // A trailing '/' marks an empty folder to create. Every other entry becomes a one-byte
        // file holding "x". No entry in the table is empty, so back() always has a character to
        // read.
        if (f.back() == '/') fs::create_directories(dir_ / "payload" / f);
        else WriteText(dir_ / "payload" / f, "x");
    }
    // All rows share kFolderDescription, so payload is always the folder checked and no row needs
    // keys of its own.
    Outcome o = Build(kFolderDescription);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    // A `where` ending in "\n" must match the end of a line, so the path is the last thing on it.
    // For the case twins, "/payload\n" means the message ends with the folder to install rather
    // than with either file.
    EXPECT_NE(o.err.find(c.where), std::string::npos) << o.err;
}

// Names Windows refuses are refused with the name and what is wrong with
// it; two names Windows holds as one are refused with both names, compared
// by Windows' upper-case table beyond ASCII (package/item_names.h,
// WindowsUpperCase).  Files are sorted by the bytes of their UTF-8 names,
// so the name whose bytes are lower comes first.
const FolderCase kFolderCases[] = {
    {"DeviceName", {"ok.txt", "docs/CON.txt"}, "names a device (CON.txt", "docs/CON.txt"},
    {"DeviceNameWithoutExtension", {"nul"}, "names a device", "payload/nul"},
    {"ForbiddenCharacter", {"what?.txt"}, "holds the character ?, which Windows refuses in a name", "what?.txt"},
    {"Colon", {"x:y"}, "a file name that holds the character :, which Windows refuses in a name", "payload/x:y\n"},
    {"Backslash", {"a\\b"}, "a file name that holds a backslash, which Windows takes for a folder separator",
     "payload/a\\b\n"},
    {"ControlCharacter", {"bell\x07.txt"}, "holds the control character 0x07", "payload/bell\x07.txt\n"},
    {"TrailingDot", {"trailing."}, "a file name that ends in a dot, which Windows drops", "payload/trailing.\n"},
    {"TrailingDotFolder", {"sub./x.txt"}, "ends in a dot", "sub./x.txt"},
    {"TrailingBlank", {"name "}, "ends in a blank, which Windows drops", "name "},
    {"NotUtf8", {"caf\xE9.txt"}, "a file name that is not UTF-8 (caf\\xE9.txt)", "payload/caf\xE9.txt\n"},
    {"GreekCaseTwins", {"\xCF\x83.txt", "\xCE\xA3.txt"},  // sigma and Sigma
     "the file \xCE\xA3.txt and the file \xCF\x83.txt are one name on Windows", "/payload\n"},
    {"CyrillicFolderTwins", {"\xD0\xB6/a", "\xD0\x96/b"},  // folders zhe and Zhe
     "the folder \xD0\x96 and the folder \xD0\xB6 are one name on Windows", "/payload\n"},
    {"CaseTwins", {"docs/Readme.txt", "docs/README.TXT"},
     "the file docs/README.TXT and the file docs/Readme.txt are one name on Windows, which does not tell upper from "
     "lower case: ",
     "/payload\n"},
    {"AccentedCaseTwins", {"\xC3\xA9.txt", "\xC3\x89.txt"},  // e and E with acute accents
     "the file \xC3\x89.txt and the file \xC3\xA9.txt are one name on Windows", "/payload\n"},
    {"LigatureCaseTwins", {"\xC5\x93.txt", "\xC5\x92.txt"},  // oe and OE (0x9C and 0x8C)
     "the file \xC5\x92.txt and the file \xC5\x93.txt are one name on Windows", "/payload\n"},
    {"CaronCaseTwins", {"\xC5\xA1/a", "\xC5\xA0/b"},  // folders s and S with carons (0x9A and 0x8A)
     "the folder \xC5\xA0 and the folder \xC5\xA1 are one name on Windows", "/payload\n"},
    {"YDiaeresisCaseTwins", {"\xC3\xBF", "\xC5\xB8"},  // y and Y with diaereses (U+00FF and U+0178)
     "the file \xC3\xBF and the file \xC5\xB8 are one name on Windows", "/payload\n"},
    {"FolderCaseTwins", {"Docs/a", "docs/a"}, "the folder Docs and the folder docs are one name on Windows",
     "/payload\n"},
    {"FileAndFolder", {"docs", "Docs/a"}, "the folder Docs and the file docs are one name on Windows", "/payload\n"},
    {"TooLong", {std::string(120, 'd') + "/" + std::string(150, 'f')}, "a file name of 271 characters", "payload/"},
    // Empty folders are packed, so their names meet the same rules.
    {"EmptyFolderDeviceName", {"ok.txt", "logs/aux/"}, "a folder name that names a device (aux", "payload/logs/aux\n"},
    {"EmptyFolderTrailingDot", {"ok.txt", "cache./"}, "a folder name that ends in a dot", "payload/cache.\n"},
    {"EmptyFolderCaseTwins", {"ok.txt", "Logs/", "logs/"},
     "the folder Logs and the folder logs are one name on Windows", "/payload\n"},
    {"EmptyFolderAndFile", {"logs", "Logs/"}, "the file logs and the folder Logs are one name on Windows",
     "/payload\n"},
    {"EmptyFolderUnderAFilesTwin", {"data", "Data/x/"}, "the file data and the folder Data are one name on Windows",
     "/payload\n"},
};

// In CaseTwins, README.TXT is named first because 'E' (0x45) sorts below 'e' (0x65). In
// FileAndFolder, the folder Docs comes first because 'D' sorts below 'd'. The empty-folder rows
// expect the file first ("the file logs and the folder Logs") even where the folder's bytes are
// lower. TooLong's name is 120 + 1 + 150 = 271 characters, the number its message gives.
INSTANTIATE_TEST_SUITE_P(Cases, FolderRefusal, ::testing::ValuesIn(kFolderCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Sharp s has no one-character capital in Windows' table, so "\xDF.txt"
// and "SS.txt" are two files there, and the build takes both; so are a
// name and the same name with an accent.  Without a stub image the build
// stops after the names, at the missing stub or engine; a tree where the
// Win32 build has put the engine beside trnx builds the package.
TEST_F(TrnxBuild, NamesWindowsHoldsApartAreTaken) {
    // These are six names in three pairs, each pair two files for Windows. Every file holds its
    // own name as content, so no two files are alike.
    for (const char *name : {"\xC3\x9F.txt", "SS.txt", "e.txt", "\xC3\xA9.txt", "\xC2\xB5.txt", "M.txt"})
        WriteText(dir_ / "payload" / name, name);
    Outcome o = Build(kFolderDescription);
    // This is checked in either branch. Even where no package can be made, the names have been
    // compared by the time the build stops, so a false "one name" refusal would show up here.
    EXPECT_EQ(o.err.find("one name on Windows"), std::string::npos) << o.err;
    if (CanPackage() || o.status == 0) {
        EXPECT_EQ(o.status, 0) << o.err;
    } else {
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_NE(o.err.find("no reference engine"), std::string::npos) << o.err;
    }
}

// A log named like a folder that a file of the folder needs would make
// every installation fail and roll back: the build refuses it, naming both.
TEST_F(TrnxBuild, RefusesALogWhereTheFolderNeedsAFolder) {
    WriteText(dir_ / "payload" / "docs" / "a.txt", "x");
    // The log is named "docs" while payload holds docs/a.txt, so the installed file needs docs as
    // a folder. The whole of standard error is compared: the wording, the backslash form
    // docs\a.txt, and the place "package.toml" are all pinned.
    Outcome o = Build("[install]\nsource = \"payload\"\nlog = \"docs\"\n");
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err, "trnx: install.log is refused by the reference engine: the file docs\\a.txt needs as a folder "
                     "the name of the log: docs: package.toml\n");
    EXPECT_FALSE(fs::exists(dir_ / "setup.exe"));
}

// This covers refusals of the command line itself: a description that does not exist, a folder
// given as the description, and bad options. Each gives status 2 and writes no installer.
TEST_F(TrnxBuild, RefusesAMissingDescriptionAFolderInItsPlaceAndBadUsage) {
    // This output option is shared by all runs here. Run is used rather than Build, because Build
    // writes package.toml first and would hide the missing-description case.
    const std::string out = " -o " + ShellQuoted((dir_ / "setup.exe").string());
    Outcome missing = Run("build " + ShellQuoted((dir_ / "none.toml").string()) + out);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("the description does not exist: "), std::string::npos) << missing.err;
    Outcome folder = Run("build " + ShellQuoted(dir_.string()) + out);
    EXPECT_EQ(folder.status, 2);
    EXPECT_NE(folder.err.find("a folder, not a description file"), std::string::npos) << folder.err;
    WriteText(dir_ / "package.toml", kFolderDescription);
    // The level must be 1 to 12, so 0 and 13 lie just outside it. " --unknown" is an option trnx
    // does not know. The empty entry leaves out -o, the output.
    for (const char *usage : {" --level 0", " --level 13", " --unknown", ""}) {
        std::string args = "build " + ShellQuoted((dir_ / "package.toml").string()) + usage;
        if (*usage) args += out;  // the last one lacks -o
        EXPECT_EQ(Run(args).status, 2) << usage;
    }
    // None of the six refused runs may have created the installer.
    EXPECT_FALSE(fs::exists(dir_ / "setup.exe"));
}

// Three builds aim at the same payload path, each set up by the step before. First the folder does
// not exist. Then it holds only an empty folder. Then a plain file is named as the source instead.
TEST_F(TrnxBuild, RefusesAMissingOrEmptyFolderAndAFileGivenAsTheFolder) {
    Outcome missing = Build(kFolderDescription);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;

    // An empty folder on its own is refused as holding no file. Empty folders are packed, as
    // EmptyFoldersAreListedAndExtracted shows, but only beside at least one file.
    fs::create_directories(dir_ / "payload" / "empty");
    Outcome empty = Build(kFolderDescription);
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("holds no file"), std::string::npos) << empty.err;

    WriteText(dir_ / "file", "x");
    // The source names the plain file "file", so trnx must see that it is not a folder rather than
    // fail when trying to list it.
    Outcome file = Build("[install]\nsource = \"file\"\n");
    EXPECT_EQ(file.status, 2);
    EXPECT_NE(file.err.find("a file, not a folder"), std::string::npos) << file.err;
}

TEST_F(TrnxBuild, RefusesSomethingOtherThanAFileInTheFolder) {
    WriteText(dir_ / "payload" / "a.txt", "x");
    // This is an ASSERT, not an EXPECT: without the pipe, the build would succeed and measure
    // nothing. Opening a pipe for reading waits for a writer that never comes here, so the refusal
    // has to come from the pipe's type.
    ASSERT_EQ(mkfifo((dir_ / "payload" / "pipe").c_str(), 0600), 0);
    Outcome o = Build(kFolderDescription);
    EXPECT_EQ(o.status, 2);
    // The whole error is compared. It names the kind of file and ends with the pipe's full path.
    EXPECT_EQ(o.err, "trnx: a pipe (FIFO) in the folder to install, not a regular file, so it cannot be installed: " +
                         (dir_ / "payload" / "pipe").string() + "\n");
}

// Runs as an unprivileged user when the tests run as root (as in CI), so
// that a folder without permissions cannot be read; the scratch folder is
// opened to that user.  Empty when not root.
std::string Unprivileged(const fs::path &dir) {
    // Only root needs this, because root ignores permission bits. The locked folder would still be
    // read, and the build would pass.
    if (geteuid() != 0) return "";
    // The owner keeps all rights; group and others may list and enter the scratch folder. The
    // other user can then reach package.toml and payload. No write right is given to them; the
    // build must stop before it writes anything.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // setpriv, from util-linux, sets the real and effective user and group ids and clears the
    // supplementary groups before starting trnx. Run places this text in front of the command.
    return "setpriv --reuid=65534 --regid=65534 --clear-groups";
}

// A folder that cannot be read stops the build with its name: the files
// after it are never left out without a word.
TEST_F(TrnxBuild, AnUnreadableFolderStopsTheBuildNamingIt) {
    // a.txt and z.txt sort before and after "locked". A build that quietly skipped the unreadable
    // folder would still find files on both sides of it and could succeed.
    WriteText(dir_ / "payload" / "a.txt", "a");
    WriteText(dir_ / "payload" / "locked" / "b.txt", "b");
    WriteText(dir_ / "payload" / "z.txt", "z");
    WriteText(dir_ / "package.toml", kFolderDescription);
    // With every permission bit removed, the folder can be read only by root, and Unprivileged
    // handles the root case.
    fs::permissions(dir_ / "payload" / "locked", fs::perms::none);
    // Run is used, not Build, so no --stub or --engine is added. The folder must be refused
    // without them.
    Outcome o = Run("build " + ShellQuoted((dir_ / "package.toml").string()) + " -q -o " +
                        ShellQuoted((dir_ / "setup.exe").string()),
                    Unprivileged(dir_));
    // Permissions are restored right after the run, before any expectation. Nothing later in the
    // test then meets a folder it cannot open.
    fs::permissions(dir_ / "payload" / "locked", fs::perms::owner_all);
    EXPECT_EQ(o.status, 2) << o.err;
    // The system's reason appears in parentheses, and the message ends with the locked folder's
    // full path.
    EXPECT_EQ(o.err, "trnx: cannot read the folder (Permission denied): " + (dir_ / "payload" / "locked").string() +
                         "\n");
    EXPECT_FALSE(fs::exists(dir_ / "setup.exe"));
}

// Symbolic links in the folder: refused unless the description asks for
// them to be followed, and then never out of the folder nor round a loop.
struct LinkCase {
    const char *name;
    const char *description;  // after kFolderDescription
    const char *link;         // under payload/
    const char *target;       // what the link holds
    const char *message;
};

class LinkRefusal : public TrnxBuild, public ::testing::WithParamInterface<LinkCase> {};

// Each row makes a link under payload to the row's target and builds with kFolderDescription plus
// the row's keys. Every case must be refused with status 2, with the link's own path at the end of
// standard error.
TEST_P(LinkRefusal, NamesTheLink) {
    const LinkCase &c = GetParam();
    WriteText(dir_ / "payload" / "a.txt", "a");
    // outside/secret.txt exists so that links leading out of payload reach a real file. The
    // refusal must then come from where the link leads, not from a dead end.
    WriteText(dir_ / "outside" / "secret.txt", "not to be packed");
    // Links such as "docs/more" sit in a subfolder, which must exist before create_symlink. For a
    // link directly under payload, the folder already exists and nothing is made.
    fs::create_directories((dir_ / "payload" / c.link).parent_path());
    // The target is stored as written and is read relative to the link's folder. "../../outside"
    // from payload/docs climbs to the scratch folder's outside. "." from payload is payload
    // itself.
    fs::create_symlink(c.target, dir_ / "payload" / c.link);
    // The row's keys follow kFolderDescription, whose last table is [install], so follow_links
    // becomes install.follow_links.
    Outcome o = Build(std::string(kFolderDescription) + c.description);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    // Standard error must end with ": " and the link's full path. Checking the size first keeps
    // compare's starting position inside the string.
    const std::string where = ": " + (dir_ / "payload" / c.link).string() + "\n";
    EXPECT_TRUE(o.err.size() > where.size() && o.err.compare(o.err.size() - where.size(), where.size(), where) == 0)
        << o.err;
    EXPECT_FALSE(fs::exists(dir_ / "setup.exe"));
}

// FileInsideNotFollowed shows that even a link to a file within the folder is refused when
// follow_links is false. In LoopToAFolderAbove, ".." from payload/docs reaches payload a second
// time. LeadsNowhere's target names nothing that exists.
const LinkCase kLinkCases[] = {
    {"FileNotFollowed", "", "pw", "../outside/secret.txt",
     "a symbolic link in the folder to install; links are packed only when the description says "
     "install.follow_links = true"},
    {"FolderNotFollowed", "", "docs/more", "../../outside", "a symbolic link in the folder to install"},
    {"FileInsideNotFollowed", "follow_links = false\n", "copy.txt", "a.txt", "a symbolic link in the folder"},
    {"FileOutOfTheFolder", "follow_links = true\n", "pw", "../outside/secret.txt",
     "a symbolic link that leads out of the folder to install, to "},
    {"FolderOutOfTheFolder", "follow_links = true\n", "docs/more", "../../outside",
     "a symbolic link that leads out of the folder to install, to "},
    {"LoopToItsOwnFolder", "follow_links = true\n", "loop", ".",
     "a folder reached a second time through symbolic links (a loop, or a second way into "},
    {"LoopToAFolderAbove", "follow_links = true\n", "docs/up", "..", "a folder reached a second time"},
    {"LeadsNowhere", "follow_links = true\n", "gone", "no such file", "a symbolic link that leads nowhere"},
};

// Rows are named as in the other suites, so each link case can be run alone.
INSTANTIATE_TEST_SUITE_P(Cases, LinkRefusal, ::testing::ValuesIn(kLinkCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TrnxBuild, FollowLinksMustBeTrueOrFalse) {
    WriteText(dir_ / "payload" / "a.txt", "a");
    Outcome o = Build(std::string(kFolderDescription) + "follow_links = \"yes\"\n");
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err, "trnx: install.follow_links must be true or false: package.toml line 3\n");
}

// The description and the splash are read only when they are regular files
// and within their bounds: a pipe or a device never hangs the build nor
// fills memory.  Each run is bounded by `timeout`, so a regression fails
// instead of hanging.
struct InputFileCase {
    const char *name;
    const char *setup;        // shell commands run in the scratch folder first
    const char *description;  // the description file given to trnx build
    const char *message;
    const char *where;
};

class InputFileRefusal : public TrnxBuild, public ::testing::WithParamInterface<InputFileCase> {};

// The folder and package.toml are valid, and the rows differ only in the description given or the
// splash it names. Each refusal is therefore about how an input file is read, not about what it
// says.
TEST_P(InputFileRefusal, NamesTheFileAndWhatIsWrong) {
    const InputFileCase &c = GetParam();
    WriteText(dir_ / "payload" / "a.txt", "a");
    WriteText(dir_ / "package.toml", std::string(kFolderDescription));
    // splashed.toml names splash.bmp, which a row's setup turns into a pipe or an oversized file.
    // zero.toml names /dev/zero, a character device that never ends.
    WriteText(dir_ / "splashed.toml", "[package]\nsplash = \"splash.bmp\"\n" + std::string(kFolderDescription));
    WriteText(dir_ / "zero.toml", "[package]\nsplash = \"/dev/zero\"\n" + std::string(kFolderDescription));
    // The setup is asserted. If mkfifo or truncate failed, the build would meet a missing file and
    // the row would test another refusal. "true" is the setup that does nothing, used for the
    // device rows.
    ASSERT_EQ(ShellHere(c.setup), 0) << c.setup;
    // An absolute description, such as /dev/zero, is used as it stands. Any other is taken from
    // the scratch folder.
    std::string description = c.description[0] == '/' ? c.description : (dir_ / c.description).string();
    // timeout sends SIGKILL after 20 seconds. A trnx that waited on a pipe or read a device
    // without end then returns a status other than 2, instead of stalling the whole run.
    Outcome o = Run("build " + ShellQuoted(description) + " -q -o " + ShellQuoted((dir_ / "setup.exe").string()),
                    "timeout -s KILL 20");
    EXPECT_EQ(o.status, 2) << o.err;
    // An absolute `where` is expected as it stands. A relative one is joined to the scratch
    // folder, matching the full path trnx prints.
    EXPECT_EQ(o.err, std::string("trnx: ") + c.message + ": " +
                         (c.where[0] == '/' ? std::string(c.where) : (dir_ / c.where).string()) + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "setup.exe"));
}

// truncate makes sparse files, so neither large file fills the disk. DescriptionTooLarge is
// 1048577 bytes, one past 1 MiB. SplashTooLarge is 2147483662 bytes, one past 2147483661, which is
// 2^31 - 1 = 2147483647 bytes of bitmap plus the 14-byte file header.
const InputFileCase kInputFileCases[] = {
    {"DescriptionIsAPipe", "mkfifo pipe.toml", "pipe.toml", "the description is a pipe (FIFO), not a regular file",
     "pipe.toml"},
    {"DescriptionIsADevice", "true", "/dev/zero", "the description is a device, not a regular file", "/dev/zero"},
    {"DescriptionTooLarge", "truncate -s 1048577 big.toml", "big.toml",
     "the description of 1048577 bytes; a description is at most 1 MiB (1048576 bytes)", "big.toml"},
    {"SplashIsAPipe", "mkfifo splash.bmp", "splashed.toml", "the splash is a pipe (FIFO), not a regular file",
     "splash.bmp"},
    {"SplashIsADevice", "true", "zero.toml", "the splash is a device, not a regular file", "/dev/zero"},
    {"SplashTooLarge", "truncate -s 2147483662 splash.bmp", "splashed.toml",
     "the splash of 2147483662 bytes; a splash file is at most 2 GiB + 13 bytes (2147483661): a bitmap of at most "
     "2 GiB - 1 bytes, the most the stub takes, and its 14-byte file header",
     "splash.bmp"},
};

// Rows are named as in the other suites.
INSTANTIATE_TEST_SUITE_P(Cases, InputFileRefusal, ::testing::ValuesIn(kInputFileCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The low-level form: an engine, a script and items of one's own.
const char *kEngineDescription =
    "[engine]\nlibrary = \"engine.dll\"\nscript = \"script.txt\"\nitems = [\"one.bin\", \"two.bin\"]\n";

TEST_F(TrnxBuild, RefusesAFolderGivenAsAnItemAndAMissingItem) {
    WriteText(dir_ / "engine.dll", "MZ");
    // The script's two "file ? ? ?" lines match the two items, so the only fault left is the item
    // itself.
    WriteText(dir_ / "script.txt", "file ? ? ? one\nfile ? ? ? two\n");
    WriteText(dir_ / "one.bin", "1");
    // two.bin is made as a folder, which an item may not be. The second build removes it and so
    // meets a missing item.
    fs::create_directories(dir_ / "two.bin");
    Outcome folder = Build(kEngineDescription);
    EXPECT_EQ(folder.status, 2);
    EXPECT_NE(folder.err.find("an item is a folder, not a file: "), std::string::npos) << folder.err;
    EXPECT_NE(folder.err.find("two.bin"), std::string::npos) << folder.err;

    fs::remove(dir_ / "two.bin");
    Outcome missing = Build(kEngineDescription);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("an item does not exist"), std::string::npos) << missing.err;
}

TEST_F(TrnxBuild, RefusesAnItemOfTwoGibibytes) {
    WriteText(dir_ / "engine.dll", "MZ");
    WriteText(dir_ / "script.txt", "file ? ? ? one\nfile ? ? ? two\n");
    WriteText(dir_ / "one.bin", "1");
    // A sparse file: one byte past the largest size the package can say.
    { std::ofstream(dir_ / "two.bin", std::ios::binary); }
    // 0x80000000 is 2147483648, or 2^31, one past the 2^31 - 1 that the message calls "2 GiB - 1".
    // The ofstream inside the braces creates the file and closes it before it is resized.
    fs::resize_file(dir_ / "two.bin", 0x80000000ull);
    Outcome o = Build(kEngineDescription);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("of 2147483648 bytes"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("2 GiB - 1"), std::string::npos) << o.err;
}

TEST_F(TrnxBuild, RefusesAScriptNamingMoreOrFewerFilesThanItems) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "engine.dll", "MZ");
    WriteText(dir_ / "one.bin", "1");
    WriteText(dir_ / "two.bin", "2");
    // Counting the script's "file ? ? ?" lines needs the stub and engine, unlike the checks above.
    // One line and three lines are both wrong for two items, and both give the same message.
    for (const char *script : {"file ? ? ? one\n", "file ? ? ? a\nfile ? ? ? b\nfile ? ? ? c\n"}) {
        WriteText(dir_ / "script.txt", script);
        Outcome o = Build(kEngineDescription);
        EXPECT_EQ(o.status, 2) << script;
        EXPECT_NE(o.err.find("`file ? ? ?` lines where the package has 2 items"), std::string::npos) << o.err;
    }
    // The check is off for an engine with a script format of its own.
    WriteText(dir_ / "script.txt", "file ? ? ? one\n");
    // check_script follows kEngineDescription, whose last table is [engine], so the key belongs
    // there. With it, the one-line script refused above is built.
    Outcome own = Build(std::string(kEngineDescription) + "check_script = false\n");
    EXPECT_EQ(own.status, 0) << own.err;
}

// --- Splash bitmaps ---------------------------------------------------------

// A bitmap file of `width` x `height` pixels at `bits` per pixel, with
// `compression`, a full colour table of black and rows of zeros; a
// `headerSize` other than 40 is written into the header's size field.
std::string BitmapFile(int width, int height, int bits, uint32_t compression, uint32_t headerSize = DIB_HEADER_BYTES) {
    // The bitmap is made with the library's own writer, and only afterwards is the header's size
    // field changed. A wrong header size can then be tested with colour table and rows that are
    // otherwise valid.
    trnx::lib::DibFormat format;
    format.width = width;
    format.height = height;
    format.bitCount = (uint16_t)bits;
    format.compression = compression;
    // The colour table has 2^bits entries at 1, 4 and 8 bits (2, 16 and 256). There is none at 16
    // or 24 bits.
    std::vector<uint32_t> colours(bits <= 8 ? (size_t)1 << bits : 0, 0);
    // The rows take DibRowBytes for one row times the height, all zero.
    std::vector<uint8_t> rows(trnx::lib::DibRowBytes((uint32_t)width, (uint16_t)bits) * (size_t)height, 0);
    std::vector<uint8_t> f = trnx::lib::BitmapFile(trnx::lib::PackedDib(format, colours, rows));
    // The size field lies DIB_AT_SIZE bytes into the header, after the file header. With 12, the
    // header claims a small form while the bytes after it stay laid out for the full one; that is
    // the CoreHeader row.
    trnx::StoreLe32(&f[BMP_FILE_HEADER_BYTES + DIB_AT_SIZE], headerSize);
    return std::string(f.begin(), f.end());
}

struct SplashCase {
    const char *name;
    std::string file;
    const char *message;
};

class SplashRefusal : public TrnxBuild, public ::testing::WithParamInterface<SplashCase> {};

// The splash is named in [package]. Each row must be refused with status 2, its message, and the
// name of the splash file.
TEST_P(SplashRefusal, SaysWhyTheStubCouldNotShowIt) {
    WriteText(dir_ / "payload" / "a.txt", "x");
    WriteText(dir_ / "splash.bmp", GetParam().file);
    Outcome o = Build("[package]\nsplash = \"splash.bmp\"\n[install]\nsource = \"payload\"\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(GetParam().message), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("splash.bmp"), std::string::npos) << o.err;
}

// RowsCutShort keeps both headers and 100 bytes of pixels, while 16 x 16 pixels at 24 bits need at
// least 16 * 16 * 3 = 768. Compressions 1 and 2 are paired with 8 and 4 bits, the depths their row
// names give. NotABitmap is long text, so it is refused as the wrong kind of file rather than as a
// file too short.
const SplashCase kSplashCases[] = {
    {"Rle8", BitmapFile(16, 16, 8, 1), "compressed splash bitmap (compression 1)"},
    {"Rle4", BitmapFile(16, 16, 4, 2), "compressed splash bitmap (compression 2)"},
    {"SixteenBits", BitmapFile(16, 16, 16, 0), "16 bits per pixel; the stub draws 1, 4, 8 or 24"},
    {"CoreHeader", BitmapFile(16, 16, 8, 0, 12), "header of 12 bytes"},
    {"RowsCutShort", BitmapFile(16, 16, 24, 0).substr(0, BMP_FILE_HEADER_BYTES + DIB_HEADER_BYTES + 100),
     "run past its end"},
    {"NotABitmap", "GIF89a, a picture of another kind, long enough for a header of sorts........",
     "not a bitmap file"},
};

// Rows are named as in the other suites.
INSTANTIATE_TEST_SUITE_P(Cases, SplashRefusal, ::testing::ValuesIn(kSplashCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A folder named splash.bmp must be recognised as a folder, not read as a splash.
TEST_F(TrnxBuild, RefusesAFolderGivenAsTheSplash) {
    WriteText(dir_ / "payload" / "a.txt", "x");
    fs::create_directories(dir_ / "splash.bmp");
    Outcome o = Build("[package]\nsplash = \"splash.bmp\"\n[install]\nsource = \"payload\"\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("a folder, not a splash file"), std::string::npos) << o.err;
}

// Both runs give --engine and --stub, so the stub is the input being checked. The first run names
// a path with no file. The second names engine.dll, a file that exists but has no stub marker.
TEST_F(TrnxBuild, RefusesAMissingStubImageSayingHowToGetOne) {
    WriteText(dir_ / "payload" / "a.txt", "x");
    WriteText(dir_ / "package.toml", kFolderDescription);
    WriteText(dir_ / "engine.dll", "MZ");
    Outcome o = Run("build " + ShellQuoted((dir_ / "package.toml").string()) + " -o " + ShellQuoted((dir_ / "s.exe").string()) +
                    " --engine " + ShellQuoted((dir_ / "engine.dll").string()) + " --stub " +
                    ShellQuoted((dir_ / "nothing.exe").string()));
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("no stub image"), std::string::npos) << o.err;

    // A file that is not a stub: no marker.
    Outcome wrong = Run("build " + ShellQuoted((dir_ / "package.toml").string()) + " -o " +
                        ShellQuoted((dir_ / "s.exe").string()) + " --engine " + ShellQuoted((dir_ / "engine.dll").string()) +
                        " --stub " + ShellQuoted((dir_ / "engine.dll").string()));
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("not a stub image"), std::string::npos) << wrong.err;
    // Neither refused run may leave s.exe.
    EXPECT_FALSE(fs::exists(dir_ / "s.exe"));
}

// --- Whole packages (with a stub image and the reference engine) -----------

// Reads every item of `package`: the decoded bytes by item number.
std::map<int, std::vector<uint8_t>> DecodeItems(const fs::path &package, std::map<int, std::string> *names = nullptr) {
    // This sink appends each chunk it is handed, so an item decoded in several pieces comes out
    // whole. It never reports a failure.
    struct Collect : trnx::lib::ItemSink {
        std::vector<uint8_t> bytes;
        bool Write(const uint8_t *b, size_t n) override {
            bytes.insert(bytes.end(), b, b + n);
            return true;
        }
    };
    // std::map keeps each element at one address while others are added. The pointer handed out
    // for one item therefore stays good while later items create their sinks.
    std::map<int, Collect> sinks;
    // The result is keyed by item index. As the assertions below read them, item 1 is the splash,
    // 2 the script, 3 the engine, and the folder's files follow from 4 in name order.
    std::map<int, std::vector<uint8_t>> out;
    trnx::lib::PackageReader reader(package.string());
    reader.SetScriptItemsReader(trnx::ReferenceScriptItems);
    // The first callback supplies the sink for an item. The second receives the item with its
    // outcome, and copies out the bytes gathered for it.
    reader.Walk(
        trnx::lib::PackageReader::Decode::Always, [&](const trnx::lib::PackageItem &item) { return &sinks[item.index]; },
        [&](const trnx::lib::PackageItem &item, const trnx::lib::ItemOutcome &outcome) {
            // A failed item is reported with its index but still stored, so a test sees both the
            // failure and whatever bytes came through.
            EXPECT_TRUE(outcome.Ok()) << "item " << item.index;
            out[item.index] = sinks[item.index].bytes;
            if (names) (*names)[item.index] = item.name;
        });
    return out;
}

// The same folder is built once per framing, and names, contents and script lines are checked
// through DecodeItems.
TEST_F(TrnxBuild, FolderBecomesOneItemAFileWithTheScriptNamingThem) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "readme.txt", "read me\n");
    // The 5000-byte file and the name with a blank check that long contents and names with blanks
    // come through unchanged. deep/empty is a file of no bytes, not a folder.
    WriteText(dir_ / "payload" / "docs" / "with blanks.txt", std::string(5000, 'b'));
    WriteText(dir_ / "payload" / "docs" / "deep" / "one", "1");
    WriteText(dir_ / "payload" / "docs" / "deep" / "empty", "");
    // The splash is 4 x 4 at 24 bits, uncompressed, one of the depths the stub draws.
    WriteText(dir_ / "s.bmp", BitmapFile(4, 4, 24, 0));
    for (const char *framing : {"trailer", "zip"}) {
        // Keys after kFolderDescription land in [install]: target, a list of two messages,
        // splash_wait, scope and architecture. Each is checked below as a script line.
        Outcome o = Build(std::string("[package]\nsplash = \"s.bmp\"\nframing = \"") + framing + "\"\n" +
                          kFolderDescription +
                          "target = \"C:\\\\Example\"\nmessage = [\"Done.\", \"%TARGET%\"]\nsplash_wait = true\n" +
                          "scope = \"user\"\narchitecture = \"x64\"\n");
        ASSERT_EQ(o.status, 0) << o.err;
        std::map<int, std::string> names;
        auto items = DecodeItems(dir_ / "setup.exe", &names);
        // Four files plus splash, script and engine make 7 items.
        ASSERT_EQ(items.size(), 7u) << framing;
        // Sorted by name, '\' as the separator.
        EXPECT_EQ(names[4], "docs\\deep\\empty");
        EXPECT_EQ(names[5], "docs\\deep\\one");
        EXPECT_EQ(names[6], "docs\\with blanks.txt");
        EXPECT_EQ(names[7], "readme.txt");
        // The empty file still gets an item of its own, with no bytes.
        EXPECT_TRUE(items[4].empty());
        EXPECT_EQ(items[5], std::vector<uint8_t>{'1'});
        EXPECT_EQ(items[6], std::vector<uint8_t>(5000, 'b'));
        // Script lines end in CRLF. Each find below pins a line, or a run of lines in order.
        std::string script(items[2].begin(), items[2].end());
        EXPECT_NE(script.find("target C:\\Example\r\n"), std::string::npos) << script;
        // The empty file's line is pinned whole, with fields 0, 0 and 00000000. For docs\deep\one
        // only the end is pinned, starting at the blank before 1, so the field ahead of it is left
        // free.
        EXPECT_NE(script.find("file 0 0 00000000 docs\\deep\\empty\r\n"), std::string::npos) << script;
        EXPECT_NE(script.find(" 1 83DCEFB7 docs\\deep\\one\r\n"), std::string::npos) << script;
        EXPECT_NE(script.find("message Done.\r\nmessage %TARGET%\r\n"), std::string::npos) << script;
        EXPECT_NE(script.find("\r\nsplash wait\r\n"), std::string::npos) << script;
        EXPECT_NE(script.find("\r\nscope user\r\narchitecture x64\r\n"), std::string::npos) << script;
        // The engine item holds the engine file's bytes exactly as they are on disk.
        EXPECT_EQ(items[3], trnx::ReadWholeFile(Env("TRNX_ENGINE")));
    }
}

// [[registry]] tables become the script's registry lines, a registry line
// wherever the key changes; "scope" is the scope's hive, and HKCR of a
// per-user package its per-user part.  `info` shows the scope, the
// architecture and every value; a per-user target in the
// programs folder is built with a warning.
TEST_F(TrnxBuild, RegistryTablesBecomeScriptLinesByScope) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "readme.txt", "read me\n");
    // There are three values: a named string, a nameless multi under the same key, and a binary
    // under HKCR. With no root given, the first two take the scope's hive.
    const std::string values =
        "[[registry]]\nkey = \"Software\\\\T\"\nname = \"Path\"\nvalue = \"%TARGET%\\\\bin\"\n"
        "[[registry]]\nkey = \"Software\\\\T\"\ntype = \"multi\"\nvalue = [\"a\", \"b c\"]\n"
        "[[registry]]\nroot = \"HKCR\"\nkey = \".t\"\ntype = \"binary\"\nvalue = \"0aFF\"\n";
    Outcome o = Build(std::string(kFolderDescription) + values);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    auto items = DecodeItems(dir_ / "setup.exe");
    std::string script(items[2].begin(), items[2].end());
    // The first two values share one registry line, and HKCR opens a new one. A missing name is an
    // empty field between two tabs, and "0aFF" is written upper-cased as 0AFF.
    EXPECT_NE(script.find("\r\nregistry HKLM Software\\T\r\nregistry-value string\tPath\t%TARGET%\\bin\r\n"
                          "registry-value multi\t\ta\tb c\r\nregistry HKCR .t\r\nregistry-value binary\t\t0AFF\r\n"),
              std::string::npos)
        << script;
    Outcome info = RunHere("info setup.exe");
    ASSERT_EQ(info.status, 0) << info.err;
    // With no scope given the package is machine-wide and x86. Inside quotes, info's text form
    // doubles each backslash, and it shows a nameless value as (default).
    EXPECT_NE(info.out.find("\nscope             machine (every user: programs folder and HKLM)\n"
                            "architecture      x86\nregistry values   3\n"
                            "  \"HKLM\\\\Software\\\\T\"\n    \"Path\" string = \"%TARGET%\\\\bin\"\n"
                            "  \"HKLM\\\\Software\\\\T\"\n    (default) multi = \"a\" \"b c\"\n"
                            "  \"HKCR\\\\.t\"\n    (default) binary = 0AFF\n"),
              std::string::npos)
        << info.out;

    // scope, architecture and target follow kFolderDescription, so they land in [install], ahead
    // of the values' own tables.
    o = Build(std::string(kFolderDescription) + "scope = \"user\"\narchitecture = \"x64\"\n"
              "target = \"%ProgramFiles%\\\\T\"\n" + values);
    ASSERT_EQ(o.status, 0) << o.err;
    // This is a warning, not a refusal: the status stays 0 and standard error holds the note.
    EXPECT_NE(o.err.find("trnx: warning: install.target %ProgramFiles%\\T is in the programs folder, but "
                         "install.scope is \"user\""),
              std::string::npos)
        << o.err;
    items = DecodeItems(dir_ / "setup.exe");
    script.assign(items[2].begin(), items[2].end());
    EXPECT_NE(script.find("\r\nregistry HKCU Software\\T\r\nregistry-value string\tPath\t%TARGET%\\bin\r\n"),
              std::string::npos)
        << script;
    // In a per-user package, the HKCR value moves under HKCU\Software\Classes.
    EXPECT_NE(script.find("\r\nregistry HKCU Software\\Classes\\.t\r\nregistry-value binary\t\t0AFF\r\n"),
              std::string::npos)
        << script;
    Outcome json = RunHere("info --json setup.exe");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"architecture\": \"x64\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"scope\": \"user\""), std::string::npos) << json.out;
    // The JSON gives each value's root after the scope has been applied, an empty name as "", and
    // multi data as a list.
    EXPECT_NE(json.out.find("\"registry_values\": [\n"
                            "      {\n        \"root\": \"HKCU\",\n        \"key\": \"Software\\\\T\",\n"
                            "        \"name\": \"Path\",\n        \"type\": \"string\",\n"
                            "        \"data\": \"%TARGET%\\\\bin\"\n      },\n"
                            "      {\n        \"root\": \"HKCU\",\n        \"key\": \"Software\\\\T\",\n"
                            "        \"name\": \"\",\n        \"type\": \"multi\",\n"
                            "        \"data\": [\n          \"a\",\n          \"b c\"\n        ]\n      },\n"
                            "      {\n        \"root\": \"HKCU\",\n        \"key\": \"Software\\\\Classes\\\\.t\",\n"
                            "        \"name\": \"\",\n        \"type\": \"binary\",\n"
                            "        \"data\": \"0AFF\"\n      }\n    ]"),
              std::string::npos)
        << json.out;
}

// [product] becomes the script's identity lines, after the title that
// names the product; `info` shows them, in text and JSON.  Without
// [product] the script has none and the package registers nothing.
TEST_F(TrnxBuild, ProductIdentityGoesIntoTheScriptAndInfoShowsIt) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "readme.txt", "read me\n");
    WriteText(dir_ / "payload" / "bin" / "demo.exe", "MZ");
    // No id is given, so it is made from the title: "Trnx Demo" becomes TrnxDemo, without the
    // blank. The icon bin/demo.exe is a file of the folder, and the script writes it with a
    // backslash.
    Outcome o = Build("[package]\ntitle = \"Trnx Demo\"\n" + std::string(kFolderDescription) +
                      "[product]\nversion = \"2.1\"\npublisher = \"Trnx Team\"\nurl = \"https://example.org/d\"\n"
                      "icon = \"bin/demo.exe\"\n");
    ASSERT_EQ(o.status, 0) << o.err;
    auto items = DecodeItems(dir_ / "setup.exe");
    std::string script(items[2].begin(), items[2].end());
    // The identity lines directly follow the title line, in the order shown.
    EXPECT_NE(script.find("\r\ntitle Trnx Demo\r\nproduct TrnxDemo\r\nversion 2.1\r\npublisher Trnx Team\r\n"
                          "url https://example.org/d\r\nicon bin\\demo.exe\r\n"),
              std::string::npos)
        << script;
    Outcome info = RunHere("info setup.exe");
    ASSERT_EQ(info.status, 0) << info.err;
    // info's text form shows the id and version on one line, then the name and publisher.
    EXPECT_NE(info.out.find("product           TrnxDemo, version 2.1\n  name            \"Trnx Demo\"\n"
                            "  publisher       \"Trnx Team\"\n"),
              std::string::npos)
        << info.out;
    Outcome json = RunHere("info --json setup.exe");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"id\": \"TrnxDemo\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"icon\": \"bin\\\\demo.exe\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"uninstaller\": false"), std::string::npos) << json.out;

    // An id given as such, and the default version.
    o = Build(std::string(kFolderDescription) + "[product]\nid = \"{AB-12}\"\nname = \"Other\"\n");
    // name = "Other" shows up as the script's title line, and the version defaults to 1.0. The
    // scope and architecture lines, machine and x86 here, come before the first file line.
    ASSERT_EQ(o.status, 0) << o.err;
    items = DecodeItems(dir_ / "setup.exe");
    script.assign(items[2].begin(), items[2].end());
    EXPECT_NE(script.find("\r\ntitle Other\r\nproduct {AB-12}\r\nversion 1.0\r\nscope machine\r\narchitecture x86\r\nfile "), std::string::npos) << script;

    o = Build(kFolderDescription);
    ASSERT_EQ(o.status, 0) << o.err;
    items = DecodeItems(dir_ / "setup.exe");
    script.assign(items[2].begin(), items[2].end());
    // Without [product], not even the word "product" occurs in the script, and the JSON gives
    // "product": null.
    EXPECT_EQ(script.find("product"), std::string::npos) << script;
    json = RunHere("info --json setup.exe");
    EXPECT_NE(json.out.find("\"product\": null"), std::string::npos) << json.out;
}

// Each [[shortcut]] becomes a `shortcut` line and its attribute lines,
// after the files; `info` shows them, in text and JSON.
TEST_F(TrnxBuild, ShortcutsGoIntoTheScriptAndInfoShowsThem) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "readme.txt", "read me\n");
    WriteText(dir_ / "payload" / "bin" / "demo.exe", "MZ");
    // Left without a location, the first shortcut takes the start menu. The TOML escapes \" give
    // arguments in which a b sits inside quotes.
    Outcome o = Build(std::string(kFolderDescription) +
                      "[[shortcut]]\nname = \"Trnx Demo/Read me\"\ntarget = \"readme.txt\"\n"
                      "[[shortcut]]\nname = \"Demo\"\nlocation = \"desktop\"\ntarget = \"bin/demo.exe\"\n"
                      "arguments = \"--open \\\"a b\\\"\"\nworking_folder = \"bin\"\nicon = \"bin/demo.exe\"\n"
                      "icon_index = 2\ndescription = \"Starts the demo\"\n");
    ASSERT_EQ(o.status, 0) << o.err;
    auto items = DecodeItems(dir_ / "setup.exe");
    std::string script(items[2].begin(), items[2].end());
    // The first shortcut has only its target line. The second lists every attribute in the order
    // shown. '/' in names and paths becomes '\'.
    EXPECT_NE(script.find("\r\nshortcut start-menu Trnx Demo\\Read me\r\nshortcut-target readme.txt\r\n"
                          "shortcut desktop Demo\r\nshortcut-target bin\\demo.exe\r\n"
                          "shortcut-arguments --open \"a b\"\r\nshortcut-working-folder bin\r\n"
                          "shortcut-icon bin\\demo.exe\r\nshortcut-icon-index 2\r\n"
                          "shortcut-description Starts the demo\r\n"),
              std::string::npos)
        << script;
    Outcome info = RunHere("info setup.exe");
    ASSERT_EQ(info.status, 0) << info.err;
    // info counts the shortcuts, then lists each with its location and target, indenting the
    // attributes beneath.
    EXPECT_NE(info.out.find("shortcuts         2\n"
                            "  start-menu      \"Trnx Demo\\\\Read me\" -> \"readme.txt\"\n"
                            "  desktop         \"Demo\" -> \"bin\\\\demo.exe\"\n"
                            "    arguments     \"--open \\\"a b\\\"\"\n"
                            "    working in    \"bin\"\n"
                            "    icon          \"bin\\\\demo.exe\", 2\n"
                            "    description   \"Starts the demo\"\n"),
              std::string::npos)
        << info.out;
    Outcome json = RunHere("info --json setup.exe");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"name\": \"Trnx Demo\\\\Read me\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"location\": \"desktop\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"icon_index\": 2"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"working_folder\": \"bin\""), std::string::npos) << json.out;

    o = Build(kFolderDescription);
    ASSERT_EQ(o.status, 0) << o.err;
    info = RunHere("info setup.exe");
    // With no [[shortcut]], info says none and the JSON list is empty.
    EXPECT_NE(info.out.find("shortcuts         none\n"), std::string::npos) << info.out;
    json = RunHere("info --json setup.exe");
    EXPECT_NE(json.out.find("\"shortcuts\": []"), std::string::npos) << json.out;
}

// Empty folders (a nested one, and one that holds only an empty folder)
// are packed as `folder` lines, one per leaf; list, test and --json show
// them with a trailing separator, and extract makes them, all of them or
// one by name, so that the folder extracted is the folder built.
TEST_F(TrnxBuild, EmptyFoldersAreListedAndExtracted) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "readme.txt", "read me\n");
    // "a/b/c" also makes a and a/b, but they hold a folder and are not empty. Only c, logs and
    // only/inner are leaves, giving three folder lines. "only" holds just an empty folder.
    for (const char *folder : {"logs", "a/b/c", "only/inner"}) fs::create_directories(dir_ / "payload" / folder);
    for (const char *framing : {"trailer", "zip"}) {
        SCOPED_TRACE(framing);
        Outcome o = Build(std::string("[package]\nframing = \"") + framing + "\"\n" + kFolderDescription);
        ASSERT_EQ(o.status, 0) << o.err;
        auto items = DecodeItems(dir_ / "setup.exe");
        // readme.txt plus splash, script and engine make 4 items; the folders add none.
        ASSERT_EQ(items.size(), 4u) << "folders take no item";
        std::string script(items[2].begin(), items[2].end());
        // The folder lines follow the last file line, sorted, with '\' as the separator.
        EXPECT_NE(script.find(" readme.txt\r\nfolder a\\b\\c\r\nfolder logs\r\nfolder only\\inner\r\n"),
                  std::string::npos)
            << script;

        Outcome list = RunHere("list setup.exe");
        EXPECT_EQ(list.status, 0) << list.err;
        // list shows an empty folder with dashes in its columns, a size of 0, and a trailing '\'.
        EXPECT_NE(list.out.find("readme.txt\n"
                                "    -           -           -           0  -         a\\b\\c\\\n"
                                "    -           -           -           0  -         logs\\\n"
                                "    -           -           -           0  -         only\\inner\\\n"),
                  std::string::npos)
            << list.out;
        Outcome json = RunHere("list --json setup.exe");
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_NE(json.out.find("\"folders\": [\n"
                                "    {\n      \"name\": \"a\\\\b\\\\c\\\\\",\n      \"folder\": true,\n"
                                "      \"unpacked\": 0\n    },\n"
                                "    {\n      \"name\": \"logs\\\\\","),
                  std::string::npos)
            << json.out;
        Outcome tested = RunHere("test -q setup.exe");
        EXPECT_EQ(tested.status, 0) << tested.err;
        // Even with -q, test prints one line per empty folder and then the summary of 4 items.
        EXPECT_EQ(tested.out, "empty folder a\\b\\c\\\nempty folder logs\\\nempty folder only\\inner\\\n"
                              "all 4 items OK\n");
        Outcome testedJson = RunHere("test --json setup.exe");
        EXPECT_NE(testedJson.out.find("\"name\": \"only\\\\inner\\\\\",\n      \"folder\": true"),
                  std::string::npos)
            << testedJson.out;

        // out is cleared for each framing, so the second extract does not meet the first one's
        // files.
        fs::remove_all(dir_ / "out");
        Outcome extract = RunHere("extract setup.exe -o out");
        ASSERT_EQ(extract.status, 0) << extract.out << extract.err;
        EXPECT_NE(extract.out.find("out/logs/\n"), std::string::npos) << extract.out;
        EXPECT_NE(extract.out.find("4 items and 3 empty folders extracted to out\n"), std::string::npos) << extract.out;
        // The splash, script and engine are extracted beside the folder's files. Once they are
        // removed, diff -r must find out equal to payload, empty folders included.
        for (const char *first : {"splash.bmp", "script", "engine.dll"}) fs::remove(dir_ / "out" / first);
        EXPECT_EQ(ShellHere("diff -r payload out"), 0);

        // One folder by name, with or without its trailing separator.
        for (const char *name : {"logs/", "only\\inner"}) {
            // out is cleared before each name. "logs/" uses a trailing '/', and "only\\inner" is
            // only\inner with a backslash; both forms name a folder item.
            fs::remove_all(dir_ / "out");
            extract = RunHere(std::string("extract -q setup.exe -o out ") + ShellQuoted(name));
            ASSERT_EQ(extract.status, 0) << name << extract.out << extract.err;
            // find lists everything under out, sort orders it, tr joins it into one line, and grep
            // -qx matches that whole line. logs alone gives "out/logs ". only\inner brings its
            // parent along. The first character of the name picks the expected text.
            EXPECT_EQ(ShellHere("find out -mindepth 1 | sort | tr '\\n' ' ' | grep -qx '" +
                                std::string(name[0] == 'l' ? "out/logs " : "out/only out/only/inner ") + "'"),
                      0)
                << name;
        }
    }
}

// Names beyond ASCII (UTF-8 in the script and in ZIP names) come back on
// Linux in UTF-8: `list` and `--json` show them, `extract`
// writes files and folders under them, either separator naming an item,
// and the extracted folder is the folder built, byte for byte.
TEST_F(TrnxBuild, NamesBeyondAsciiComeBackInUtf8) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    // These names carry bytes beyond ASCII. The aerger file sits inside the naive folder, so a
    // nested name is covered too.
    const std::string cafe = "caf\xC3\xA9.txt", naive = "na\xC3\xAFve", aerger = "\xC3\x84rger.txt",
                      euro = "\xE2\x82\xACuro.txt";  // 0x80 in code page 1252
    WriteText(dir_ / "payload" / cafe, "caf\xC3\xA9\n");
    WriteText(dir_ / "payload" / naive / aerger, "\xC3\x84rger\n");
    WriteText(dir_ / "payload" / euro, "euro\n");
    for (const char *framing : {"trailer", "zip"}) {
        SCOPED_TRACE(framing);
        Outcome built = Build(std::string("[package]\nframing = \"") + framing + "\"\n" + kFolderDescription);
        ASSERT_EQ(built.status, 0) << built.err;
        Outcome list = RunHere("list setup.exe");
        EXPECT_EQ(list.status, 0) << list.err;
        // list prints each name after two blanks, with '\' between folder and file.
        for (const std::string &name : {cafe, naive + "\\" + aerger, euro})
            EXPECT_NE(list.out.find("  " + name + "\n"), std::string::npos) << name << "\n" << list.out;
        Outcome json = RunHere("list --json setup.exe");
        ASSERT_EQ(json.status, 0) << json.err;
        // A name that failed to convert would show up as the replacement character, so none may
        // appear anywhere in the JSON.
        EXPECT_EQ(json.out.find("\xEF\xBF\xBD"), std::string::npos) << "no replacement character: " << json.out;
        EXPECT_NE(json.out.find("\"name\": \"" + cafe + "\""), std::string::npos) << json.out;
        EXPECT_NE(json.out.find("\"name\": \"" + naive + "\\\\" + aerger + "\""), std::string::npos) << json.out;
        EXPECT_NE(json.out.find("\"name\": \"" + euro + "\""), std::string::npos) << json.out;
        // Only ZIP framing gives a zip_name, and it uses '/' between folder and file.
        if (std::string(framing) == "zip")
            EXPECT_NE(json.out.find("\"zip_name\": \"" + naive + "/" + aerger + "\""), std::string::npos) << json.out;
        // Only the three files, named with either separator; then the
        // folder extracted is the folder built.
        fs::remove_all(dir_ / "out");
        // The three files, one named with '/', are the whole of payload, so extracting just them
        // gives a folder diff must find equal.
        Outcome extract = RunHere("extract -q setup.exe -o out " + ShellQuoted(cafe) + " " +
                                  ShellQuoted(naive + "/" + aerger) + " " + ShellQuoted(euro));
        ASSERT_EQ(extract.status, 0) << extract.out << extract.err;
        EXPECT_EQ(ShellHere("diff -r payload out"), 0);
        fs::remove_all(dir_ / "out");
        // The nested file is named once more, this time with '\'.
        extract = RunHere("extract -q setup.exe -o out " + ShellQuoted(naive + "\\" + aerger));
        ASSERT_EQ(extract.status, 0) << extract.out << extract.err;
        EXPECT_EQ(ReadText(dir_ / "out" / naive / aerger), "\xC3\x84rger\n");
    }
}

// A folder of names in many alphabets: Japanese, Greek, Cyrillic, an emoji
// (a surrogate pair in UTF-16), a combining mark beside the precomposed
// letter (Windows does not normalise: two files) and Latin-1.  The script
// says its encoding first and holds the names in UTF-8; list shows them,
// extract gives back the folder built, byte for byte.
TEST_F(TrnxBuild, NamesInAnyAlphabetBuildListAndExtract) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    // Each file holds a short ASCII text, so the names alone carry the non-ASCII bytes under test.
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt",
                      greek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
                      alpha = "\xCE\xB1\xCE\xB2\xCE\xB3.txt",
                      cyrillic = "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0.txt",
                      emoji = "\xF0\x9F\x98\x80.txt", combining = "e\xCC\x81.txt", precomposed = "\xC3\xA9.txt",
                      naive = "na\xC3\xAFve", aerger = "\xC3\x84rger.txt";
    WriteText(dir_ / "payload" / japanese, "nihongo\n");
    WriteText(dir_ / "payload" / greek / alpha, "abc\n");
    WriteText(dir_ / "payload" / cyrillic, "kirillica\n");
    WriteText(dir_ / "payload" / emoji, "smile\n");
    WriteText(dir_ / "payload" / combining, "combining\n");
    WriteText(dir_ / "payload" / precomposed, "precomposed\n");
    WriteText(dir_ / "payload" / naive / aerger, "\xC3\x84rger\n");
    for (const char *framing : {"trailer", "zip"}) {
        SCOPED_TRACE(framing);
        // The message and the publisher carry non-ASCII text too, and both are checked in the
        // script and in info.
        Outcome built = Build(std::string("[package]\nframing = \"") + framing + "\"\n" + kFolderDescription +
                              "message = \"\xE5\xAE\x8C\xE4\xBA\x86 %TARGET%\"\n[product]\nid = \"U\"\n"
                              "publisher = \"\xCE\xA9mega\"\n");
        ASSERT_EQ(built.status, 0) << built.err;
        std::map<int, std::string> names;
        auto items = DecodeItems(dir_ / "setup.exe", &names);
        std::string script(items[2].begin(), items[2].end());
        // rfind with a start of 0 is a starts-with check, so the encoding line must be the
        // script's first.
        EXPECT_EQ(script.rfind("encoding utf-8\r\n", 0), 0u) << script;
        EXPECT_NE(script.find(" " + greek + "\\" + alpha + "\r\n"), std::string::npos) << script;
        EXPECT_NE(script.find("\r\nmessage \xE5\xAE\x8C\xE4\xBA\x86 %TARGET%\r\n"), std::string::npos) << script;
        EXPECT_NE(script.find("\r\npublisher \xCE\xA9mega\r\n"), std::string::npos) << script;
        Outcome info = RunHere("info setup.exe");
        EXPECT_NE(info.out.find("  publisher       \"\xCE\xA9mega\"\n"), std::string::npos) << info.out;
        Outcome list = RunHere("list setup.exe");
        EXPECT_EQ(list.status, 0) << list.err;
        for (const std::string &name : {japanese, greek + "\\" + alpha, cyrillic, emoji, combining, precomposed,
                                        naive + "\\" + aerger})
            EXPECT_NE(list.out.find("  " + name + "\n"), std::string::npos) << name << "\n" << list.out;
        Outcome test = RunHere("test setup.exe");
        EXPECT_EQ(test.status, 0) << test.out << test.err;
        fs::remove_all(dir_ / "out");
        Outcome extract = RunHere("extract -q setup.exe -o out");
        ASSERT_EQ(extract.status, 0) << extract.out << extract.err;
        // The package's own parts come out beside the folder's files.
        EXPECT_EQ(ShellHere("diff -r -x engine.dll -x script -x splash.bmp payload out"), 0);
        fs::remove_all(dir_ / "out");
        // Two files are named, one inside a folder and written with '/'. Only they come out, which
        // the check for japanese confirms.
        extract = RunHere("extract -q setup.exe -o out " + ShellQuoted(emoji) + " " + ShellQuoted(greek + "/" + alpha));
        ASSERT_EQ(extract.status, 0) << extract.out << extract.err;
        EXPECT_EQ(ReadText(dir_ / "out" / emoji), "smile\n");
        EXPECT_EQ(ReadText(dir_ / "out" / greek / alpha), "abc\n");
        EXPECT_FALSE(fs::exists(dir_ / "out" / japanese));
    }
}

TEST_F(TrnxBuild, AnInstallerThatCannotBeWrittenIsRefusedAndNothingHalfWrittenStays) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "a.txt", "x");
    WriteText(dir_ / "package.toml", kFolderDescription);
    // The stub and engine are passed here directly, and -o comes last, so each call only adds the
    // output path.
    const std::string common = "build " + ShellQuoted((dir_ / "package.toml").string()) + " --stub " +
                               ShellQuoted(Env("TRNX_STUB")) + " --engine " + ShellQuoted(Env("TRNX_ENGINE")) + " -o ";
    Outcome missing = Run(common + ShellQuoted((dir_ / "no such folder" / "setup.exe").string()));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot write the installer"), std::string::npos) << missing.err;
    // trnx does not create missing folders on the way to its output.
    EXPECT_FALSE(fs::exists(dir_ / "no such folder"));

    // out.exe is a folder, so the output path names a folder, not a file.
    fs::create_directories(dir_ / "out.exe");
    Outcome folder = Run(common + ShellQuoted((dir_ / "out.exe").string()));
    EXPECT_EQ(folder.status, 2);
    EXPECT_NE(folder.err.find("the output is a folder"), std::string::npos) << folder.err;
    // Nothing was left beside it: no temporary file, no other name.
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    // Only the inputs, the folder out.exe, and stdout and stderr may be present. A temporary file
    // left by the refused build would add a name and fail this check.
    EXPECT_EQ(names, (std::set<std::string>{"payload", "package.toml", "out.exe", "stdout", "stderr"}));
}

// A volume size that the package's own parts do not fit in is refused
// with the sizes and the package's name, and no file is written.
TEST_F(TrnxBuild, AVolumeTooSmallForTheFirstItemsIsRefused) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "a.txt", "x");
    const std::string setup = (dir_ / "setup.exe").string();
    // --volume-size 1K is 1024 bytes, less than the package's own parts need together.
    Outcome o = Build(kFolderDescription, "--volume-size 1K");
    EXPECT_EQ(o.status, 2) << o.err;
    // The message's start and end are pinned. The size in the middle depends on the stub and
    // engine in use, so it is left free.
    EXPECT_EQ(o.err.rfind("trnx: the stub, the header, the splash, the script and the engine take ", 0), 0u) << o.err;
    const std::string tail = " bytes, more than a volume of 1024; they must fit the first volume: " + setup + "\n";
    EXPECT_TRUE(o.err.size() > tail.size() && o.err.compare(o.err.size() - tail.size(), tail.size(), tail) == 0)
        << o.err;
    EXPECT_FALSE(fs::exists(setup));
}

TEST_F(TrnxBuild, TheWorkedExampleBuildsAndPassesItsOwnTest) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    const std::string example = Env("TRNX_EXAMPLE");
    if (example.empty()) GTEST_SKIP() << "needs TRNX_EXAMPLE";
    const std::string setup = ShellQuoted((dir_ / "setup.exe").string());
    Outcome built = Run("build " + ShellQuoted(example) + " -o " + setup + " --stub " + ShellQuoted(Env("TRNX_STUB")) +
                        " --engine " + ShellQuoted(Env("TRNX_ENGINE")));
    ASSERT_EQ(built.status, 0) << built.err;
    // The build's summary counts the folder's items, 3. test also counts the splash, script and
    // engine, giving 6.
    EXPECT_NE(built.out.find("3 items of 1739 bytes"), std::string::npos) << built.out;
    Outcome tested = Run("test " + setup);
    EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
    EXPECT_NE(tested.out.find("all 6 items OK"), std::string::npos) << tested.out;
}

TEST_F(TrnxBuild, SameInputsGiveTheSameBytes) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "b.txt", std::string(100000, 'q'));
    WriteText(dir_ / "payload" / "a" / "c.txt", "c");
    // ZIP framing puts a date into each entry's header, and [version] writes texts into the stub.
    // Both must come out the same on every build.
    std::string description = std::string("[package]\nframing = \"zip\"\n[version]\ncompany = \"Co\"\n") + kFolderDescription;
    ASSERT_EQ(Build(description).status, 0);
    std::vector<uint8_t> first = trnx::ReadWholeFile((dir_ / "setup.exe").string());
    // Later, with other modification times on the files.
    fs::last_write_time(dir_ / "payload" / "b.txt", fs::file_time_type::clock::now() - std::chrono::hours(30));
    // Only the modification time changed, 30 hours back. Equal bytes show that file times do not
    // reach the package.
    ASSERT_EQ(Build(description).status, 0);
    EXPECT_EQ(trnx::ReadWholeFile((dir_ / "setup.exe").string()), first);
}

// The items are compressed by a pool of threads, a file larger than a
// mebibyte in pieces of one: the installer is the same for any number of
// threads, and a file of several pieces comes back whole through the
// stub's decoder, `trnx test` and `trnx extract`.
TEST_F(TrnxBuild, AnyNumberOfJobsGivesTheSameBytesAndPiecesComeBackWhole) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    // Two and a half pieces of text with a random byte in every seven.
    std::string large(5 * 512 * 1024, ' ');
    // This is a linear congruential step with widely used constants. Its top byte fills every
    // seventh position; the rest cycle through the 13 letters a to m. The total is 5 * 512 * 1024
    // = 2621440 bytes.
    uint32_t seed = 1;
    for (size_t i = 0; i < large.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        large[i] = (char)(i % 7 == 0 ? seed >> 24 : 'a' + i % 13);
    }
    WriteText(dir_ / "payload" / "a.txt", "small");
    WriteText(dir_ / "payload" / "big.bin", large);
    WriteText(dir_ / "payload" / "empty", "");
    WriteText(dir_ / "payload" / "sub" / "b.txt", std::string(70000, 'b'));
    // This copy is compared both with the decoded item and with the extracted file.
    const std::vector<uint8_t> largeBytes(large.begin(), large.end());
    for (const char *framing : {"trailer", "zip"}) {
        SCOPED_TRACE(framing);
        const std::string description = std::string("[package]\nframing = \"") + framing + "\"\n" + kFolderDescription;
        // first is declared once per framing, since trailer and zip give different bytes; only
        // builds of one framing are compared.
        std::vector<uint8_t> first;
        for (const char *jobs : {"1", "2", "3"}) {
            ASSERT_EQ(Build(description, std::string("--jobs ") + jobs).status, 0) << jobs;
            std::vector<uint8_t> bytes = trnx::ReadWholeFile((dir_ / "setup.exe").string());
            // The first build, with --jobs 1, becomes the reference that builds with 2 and 3 jobs
            // must equal.
            if (first.empty()) first = bytes;
            EXPECT_EQ(bytes, first) << "--jobs " << jobs;
        }
        std::map<int, std::string> names;
        auto items = DecodeItems(dir_ / "setup.exe", &names);
        // a.txt, big.bin, empty and sub\b.txt, plus the three package parts, make 7 items.
        ASSERT_EQ(items.size(), 7u);
        // In name order a.txt is item 4, so big.bin is item 5.
        EXPECT_EQ(names[5], "big.bin");
        EXPECT_EQ(items[5], largeBytes);
        Outcome tested = Run("test " + ShellQuoted((dir_ / "setup.exe").string()));
        EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
        EXPECT_NE(tested.out.find("all 7 items OK"), std::string::npos) << tested.out;
        fs::remove_all(dir_ / "out");
        Outcome extracted = RunHere("extract setup.exe -o out");
        ASSERT_EQ(extracted.status, 0) << extracted.err;
        EXPECT_EQ(trnx::ReadWholeFile((dir_ / "out" / "big.bin").string()), largeBytes);
    }
    // --jobs 0 is refused, and the message names the option.
    Outcome none = Build(kFolderDescription, "--jobs 0");
    EXPECT_EQ(none.status, 2) << none.err;
    EXPECT_NE(none.err.find("--jobs"), std::string::npos) << none.err;
}

TEST_F(TrnxBuild, ZipHeadersCarrySourceDateEpochOrTheFirstDosDay) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "a.txt", "x");
    WriteText(dir_ / "package.toml", std::string("[package]\nframing = \"zip\"\n") + kFolderDescription);
    // Builds with the given environment and returns the 32-bit time-and-date word of item 4,
    // a.txt, read from the package bytes at that item's offset.
    auto dateOfItem4 = [&](const std::string &environment) {
        Outcome o = Run("build " + ShellQuoted((dir_ / "package.toml").string()) + " -q -o " +
                            ShellQuoted((dir_ / "setup.exe").string()) + " --stub " + ShellQuoted(Env("TRNX_STUB")) +
                            " --engine " + ShellQuoted(Env("TRNX_ENGINE")),
                        environment);
        EXPECT_EQ(o.status, 0) << o.err;
        std::vector<uint8_t> bytes = trnx::ReadWholeFile((dir_ / "setup.exe").string());
        std::map<int, std::string> names;
        trnx::lib::PackageReader reader((dir_ / "setup.exe").string());
        // -1 marks an item 4 not yet seen; EXPECT_GE reports when the walk never found it.
        int64_t offset = -1;
        // WhereNeeded with a null sink collects no bytes. The walk serves only to learn each
        // item's offset.
        reader.Walk(trnx::lib::PackageReader::Decode::WhereNeeded, [](const trnx::lib::PackageItem &) { return nullptr; },
                    [&](const trnx::lib::PackageItem &item, const trnx::lib::ItemOutcome &) {
                        if (item.index == 4) offset = item.offset;
                    });
        EXPECT_GE(offset, 0);
        // The word lies ZIP_TIME_AT bytes after the item's offset. Little-endian, it puts the DOS
        // time in the low half and the date in the high half.
        return trnx::LoadLe32(&bytes[offset + ZIP_TIME_AT]);
    };
    // env -u removes the variable for this one run. The DOS date counts years from 1980: year 0 <<
    // 9, month 1 << 5, day 1 gives 33, or 0x21. For 2021, 41 << 9 | 6 << 5 | 15 is 21199. Seconds
    // are stored halved, 56 / 2 = 28, so 12 << 11 | 34 << 5 | 28 is 25692.
    EXPECT_EQ(dateOfItem4("env -u SOURCE_DATE_EPOCH"), 0x00210000u);  // 1980-01-01 00:00:00
    // 2021-06-15 12:34:56 UTC: date (41 << 9 | 6 << 5 | 15), time (12 << 11 | 34 << 5 | 28).
    EXPECT_EQ(dateOfItem4("SOURCE_DATE_EPOCH=1623760496"), (41u << 9 | 6u << 5 | 15u) << 16 | (12u << 11 | 34u << 5 | 28u));
}

TEST_F(TrnxBuild, PngSplashKeepsItsColoursOrTakesThePaletteFormOnRequest) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    const std::string png = Env("TRNX_EXAMPLE_PNG");
    if (png.empty()) GTEST_SKIP() << "needs TRNX_EXAMPLE_PNG";
    WriteText(dir_ / "payload" / "a.txt", "x");
    // The example's PNG is copied in, so the description can name it relative to the scratch
    // folder.
    fs::copy_file(png, dir_ / "splash.png");
    // Green falls from 200 by 190 over 95 bands, red rises by 95, and blue stays at 30. A palette
    // entry can then be checked one channel at a time.
    const std::string gradient = "[window]\ngradient_start = [10, 200, 30]\ngradient_change = [95, -190, 0]\n";

    // By default: 24 bits per pixel, no colour table.
    ASSERT_EQ(Build("[package]\nsplash = \"splash.png\"\n" + gradient + kFolderDescription).status, 0);
    // Item 1 is the splash as the package holds it: a bitmap header followed by its colours and
    // rows.
    std::vector<uint8_t> dib = DecodeItems(dir_ / "setup.exe")[1];
    ASSERT_GE(dib.size(), DIB_HEADER_BYTES);
    // Left to itself, the PNG comes out at 24 bits with no colour table.
    EXPECT_EQ(trnx::LoadLe16(&dib[DIB_AT_BIT_COUNT]), 24u);
    EXPECT_EQ(trnx::LoadLe32(&dib[DIB_AT_COLORS_USED]), 0u);

    // splash_palette: 8 bits, the palette starting with the gradient's bands.
    ASSERT_EQ(Build("[package]\nsplash = \"splash.png\"\nsplash_palette = true\n" + gradient + kFolderDescription)
                  .status,
              0);
    dib = DecodeItems(dir_ / "setup.exe")[1];
    // With splash_palette, 256 colour entries must follow the header.
    ASSERT_GE(dib.size(), DIB_HEADER_BYTES + 256u * DIB_COLOR_BYTES);
    EXPECT_EQ(trnx::LoadLe32(&dib[DIB_AT_SIZE]), (uint32_t)DIB_HEADER_BYTES);
    EXPECT_EQ(trnx::LoadLe16(&dib[DIB_AT_BIT_COUNT]), 8u);
    EXPECT_EQ(trnx::LoadLe32(&dib[DIB_AT_COMPRESSION]), (uint32_t)DIB_BI_RGB);
    // Entry i is band i: start + change x i / 95.
    for (int band : {0, 1, 50, 95}) {
        const uint8_t *entry = &dib[DIB_HEADER_BYTES + DIB_COLOR_BYTES * band];
        // Each entry is stored blue, green, red, then a spare byte, as in a bitmap's colour table,
        // so red is at index 2.
        EXPECT_EQ(entry[2], 10 + band) << band;              // red
        EXPECT_EQ(entry[1], 200 - 190 * band / 95) << band;  // green
        EXPECT_EQ(entry[0], 30) << band;                     // blue
    }
}

TEST_F(TrnxBuild, VersionTextsGoIntoTheStubsFieldsAndTooLongOnesAreRefused) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "a.txt", "x");
    Outcome o = Build(std::string("[version]\ncompany = \"Example Company\"\ndescription = \"Example Setup\"\n"
                                  "file_version = \"1.2.3\"\ncopyright = \"(c) Example\"\n") +
                      kFolderDescription);
    ASSERT_EQ(o.status, 0) << o.err;
    trnx::lib::PackageReader reader((dir_ / "setup.exe").string());
    std::map<std::string, std::string> found;
    // StubVersion yields key and value pairs. The map lets each field be looked up by its name.
    for (const auto &v : reader.StubVersion()) found[v.key] = v.value;
    EXPECT_EQ(found["CompanyName"], "Example Company");
    EXPECT_EQ(found["FileDescription"], "Example Setup");
    EXPECT_EQ(found["FileVersion"], "1.2.3");
    EXPECT_EQ(found["LegalCopyright"], "(c) Example");
    // info shows each text after its label, a blank between them even
    // where the label is longer than the column.
    Outcome info = Run("info " + ShellQuoted((dir_ / "setup.exe").string()));
    ASSERT_EQ(info.status, 0) << info.err;
    // "FileDescription" is longer than the label column, so a single blank follows it.
    // "CompanyName" is padded, giving two blanks here.
    EXPECT_NE(info.out.find("\nstub FileDescription \"Example Setup\"\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\nstub CompanyName  \"Example Company\"\n"), std::string::npos) << info.out;

    // A PE resource reader of another make finds the same texts, and the
    // image's checksum holds.
    const std::string python = Env("TRNX_PYTHON");
    if (!python.empty()) {
        // The script asserts a time stamp of 0 and a checksum equal to pefile's own, then prints
        // every string entry in key order.
        WriteText(dir_ / "check.py",
                  "import sys, pefile\n"
                  "pe = pefile.PE(sys.argv[1])\n"
                  "assert pe.FILE_HEADER.TimeDateStamp == 0, 'time stamp'\n"
                  "assert pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum(), 'checksum'\n"
                  "for info in pe.FileInfo[0]:\n"
                  "    for table in getattr(info, 'StringTable', []):\n"
                  "        for k, v in sorted(table.entries.items()):\n"
                  "            print(k.decode() + '=' + v.decode())\n");
        std::string cmd = ShellQuoted(python) + " " + ShellQuoted((dir_ / "check.py").string()) + " " +
                          ShellQuoted((dir_ / "setup.exe").string()) + " >" + ShellQuoted((dir_ / "pe").string());
        // A failed Python assert exits with a non-zero status, which the ASSERT reports. The
        // printed entries land in the file "pe".
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // The stub image itself: no time stamp, its checksum true, so two
        // builds of one commit give the same image.
        std::string stubCmd = ShellQuoted(python) + " " + ShellQuoted((dir_ / "check.py").string()) + " " +
                              ShellQuoted(Env("TRNX_STUB")) + " >/dev/null";
        // The same script is run on the stub image, with its output discarded; only its assertions
        // count.
        EXPECT_EQ(std::system(stubCmd.c_str()), 0);
        EXPECT_EQ(ReadText(dir_ / "pe"),
                  "CompanyName=Example Company\nFileDescription=Example Setup\nFileVersion=1.2.3\n"
                  "LegalCopyright=(c) Example\n");
    }

    // Fields left out are emptied: no placeholder shows.
    ASSERT_EQ(Build(std::string("[version]\ncompany = \"Only\"\n") + kFolderDescription).status, 0);
    trnx::lib::PackageReader partly((dir_ / "setup.exe").string());
    // Every field not given must be empty.
    for (const auto &v : partly.StubVersion()) EXPECT_EQ(v.value, v.key == "CompanyName" ? "Only" : "") << v.key;
    // Four fields are written, whatever the description gives.
    EXPECT_EQ(partly.StubVersion().size(), 4u);

    struct Case {
        const char *key, *value, *message;
    } cases[] = {
        {"file_version", "1.2.3.4-beta.567", "FileVersion field, which holds 15 characters (16 with its terminator)"},
        {"company", "An Example Company With A Long Name, Limited", "CompanyName field, which holds 43"},
    };
    for (const Case &c : cases) {
        Outcome refused = Build(std::string("[version]\n") + c.key + " = \"" + c.value + "\"\n" + kFolderDescription);
        EXPECT_EQ(refused.status, 2) << c.key;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(std::string("line 2 (version.") + c.key + ")"), std::string::npos) << refused.err;
    }
}

// --- The installer's icon and manifest --------------------------------------

// A PNG picture of side x side: a disc of one colour on transparency.
std::string DiscPng(unsigned side) {
    // The RGBA bytes start at zero, which is transparent black everywhere outside the disc.
    std::vector<uint8_t> rgba((size_t)side * side * 4, 0);
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) {
            // dx = 2x + 1 - side is twice the distance from the pixel's centre to the picture's
            // centre. For side 256, x = 0 gives -255 and x = 128 gives 1. Comparing dx² + dy² with
            // side² then tests "distance below side / 2" without fractions.
            long dx = 2 * (long)x + 1 - (long)side, dy = 2 * (long)y + 1 - (long)side;
            if (dx * dx + dy * dy < (long)side * side) {
                uint8_t *p = &rgba[((size_t)y * side + x) * 4];
                p[0] = 200, p[1] = 40, p[2] = 40, p[3] = 255;
            }
        }
    // The brace initialiser zeroes every field, opaque and flags included, before libpng's
    // simplified API is given the structure.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png.height = side;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call, with null memory, only reports the size needed. The second writes into a
    // buffer of that size, and resize trims the string to what was written.
    png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// An .ico file of one 32 x 32 image at 32 bits, all one grey.
std::string Ico32() {
    // 40 header bytes, 32 * 32 * 4 = 4096 pixel bytes, and 32 rows of 4 mask bytes (32 one-bit
    // pixels) make 4264 bytes.
    const uint32_t side = 32, bytes = 40 + side * side * 4 + 4 * side;
    // Six plus sixteen bytes come before the image. The whole file starts out as 0x77, so pixels
    // and mask all hold that one value.
    std::vector<uint8_t> file(6 + 16 + bytes, 0x77);
    const uint8_t head[] = {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0};
    std::copy(std::begin(head), std::end(head), file.begin());
    // The image's length, 4264, is stored at offset 14. Its position, 22, right after those 6 + 16
    // bytes, is stored at offset 18.
    trnx::StoreLe32(&file[14], bytes);
    trnx::StoreLe32(&file[18], 22);
    uint8_t *b = &file[22];
    // The image's own header is zeroed, then given its size, width, height, one plane and 32 bits.
    std::fill(b, b + 40, 0);
    trnx::StoreLe32(b, 40);
    trnx::StoreLe32(b + 4, side);
    // The height is twice the side because an icon image's height counts the mask rows as well as
    // the pixel rows.
    trnx::StoreLe32(b + 8, 2 * side);
    trnx::StoreLe16(b + 12, 1);
    trnx::StoreLe16(b + 14, 32);
    return std::string(file.begin(), file.end());
}

std::vector<uint8_t> ReadBytes(const fs::path &path) {
    // The string from ReadText holds any byte value, so a binary file comes through unchanged.
    std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST_F(TrnxBuild, IconAndExecutionLevelGoIntoTheInstaller) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "a.txt", "x");
    // A single 256-pixel PNG is given as the icon.
    WriteText(dir_ / "setup.png", DiscPng(256));
    Outcome o = Build("[package]\nicon = \"setup.png\"\nexecution_level = \"highestAvailable\"\n"
                      "[version]\nfile_version = \"1.2\"\n" +
                      std::string(kFolderDescription));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    std::vector<uint8_t> package = ReadBytes(dir_ / "setup.exe");
    std::vector<trnx::lib::IconGroupEntry> group = trnx::lib::ReadIconGroup(package);
    // trnx makes four sizes from the one picture, 16, 32, 48 and 256.
    ASSERT_EQ(group.size(), 4u);
    EXPECT_EQ(group[0].width, 16u);
    EXPECT_EQ(group[1].width, 32u);
    EXPECT_EQ(group[2].width, 48u);
    EXPECT_EQ(group[3].width, 256u);
    // The manifest in the output asks for the level that was named.
    EXPECT_EQ(trnx::lib::ReadExecutionLevel(package), trnx::lib::ExecutionLevel::HighestAvailable);

    // The items are found after the grown image, and all of them decode.
    Outcome test = Run("test -q " + ShellQuoted((dir_ / "setup.exe").string()));
    EXPECT_EQ(test.status, 0) << test.err;
    Outcome info = Run("info " + ShellQuoted((dir_ / "setup.exe").string()));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\nexecution level   highestAvailable\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\nicon              16x16 (32-bit), 32x32 (32-bit), 48x48 (32-bit), 256x256 (32-bit)\n"),
              std::string::npos)
        << info.out;
    Outcome json = Run("info --json " + ShellQuoted((dir_ / "setup.exe").string()));
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"execution_level\": \"highestAvailable\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"width\": 256,\n        \"height\": 256,\n        \"bit_count\": 32"), std::string::npos)
        << json.out;

    // A PE reader of another make finds the group, its images, the
    // manifest and the version texts, and the checksum holds.
    const std::string python = Env("TRNX_PYTHON");
    if (!python.empty()) {
        // Resource types 14, 3 and 24 are the group icon, the icon images and the manifest. `w or
        // 256` is needed because a group entry stores a side of 256 as 0.
        WriteText(dir_ / "check.py",
                  "import re, struct, sys, pefile\n"
                  "pe = pefile.PE(sys.argv[1])\n"
                  "assert pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum(), 'checksum'\n"
                  "found = {}\n"
                  "for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:\n"
                  "    for n in t.directory.entries:\n"
                  "        for l in n.directory.entries:\n"
                  "            found[(t.id, n.id)] = pe.get_data(l.data.struct.OffsetToData, l.data.struct.Size)\n"
                  "group = found[(14, 108)]\n"
                  "count = struct.unpack_from('<H', group, 4)[0]\n"
                  "for i in range(count):\n"
                  "    w, h, c, r, planes, bits, size, ident = struct.unpack_from('<BBBBHHIH', group, 6 + 14 * i)\n"
                  "    assert len(found[(3, ident)]) == size, 'image size'\n"
                  "    print('%dx%d %d bits' % (w or 256, h or 256, bits))\n"
                  "print('icons %d' % sum(1 for t, n in found if t == 3))\n"
                  "print(re.search(rb'level=\"[A-Za-z]*\" *', found[(24, 1)]).group().decode())\n"
                  "for info in pe.FileInfo[0]:\n"
                  "    for table in getattr(info, 'StringTable', []):\n"
                  "        print('FileVersion=' + table.entries[b'FileVersion'].decode())\n");
        std::string cmd = ShellQuoted(python) + " " + ShellQuoted((dir_ / "check.py").string()) + " " +
                          ShellQuoted((dir_ / "setup.exe").string()) + " >" + ShellQuoted((dir_ / "pe").string());
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // Each image's size matches its group entry, there are four images, and the level is the
        // one that was named.
        EXPECT_EQ(ReadText(dir_ / "pe"), "16x16 32 bits\n32x32 32 bits\n48x48 32 bits\n256x256 32 bits\nicons 4\n"
                                         "level=\"highestAvailable\"     \nFileVersion=1.2\n");
    }

    // Without the keys: the stub's icon, and a machine-wide package asks
    // for an administrator.
    ASSERT_EQ(Build(kFolderDescription).status, 0);
    package = ReadBytes(dir_ / "setup.exe");
    // Without the keys, the stub keeps its own 32 x 32 icon, and a machine-wide package asks for
    // an administrator.
    EXPECT_EQ(trnx::lib::ReadExecutionLevel(package), trnx::lib::ExecutionLevel::RequireAdministrator);
    info = Run("info " + ShellQuoted((dir_ / "setup.exe").string()));
    EXPECT_NE(info.out.find("\nexecution level   requireAdministrator\nicon              32x32 (4-bit)\n"),
              std::string::npos)
        << info.out;
}

// The level each description asks for: its scope's, unless it names one.
TEST_F(TrnxBuild, ExecutionLevelFollowsTheScopeUnlessNamed) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "a.txt", "x");
    WriteText(dir_ / "engine.dll", "MZ");
    WriteText(dir_ / "script.txt", "x\r\n");
    // This description has no [install], so it has no scope to take a level from.
    const char *kOwnEngine = "[engine]\nlibrary = \"engine.dll\"\nscript = \"script.txt\"\n";
    struct Case {
        std::string description;
        const char *level;
    } cases[] = {
        {kFolderDescription, "requireAdministrator"},
        {std::string(kFolderDescription) + "scope = \"machine\"\n", "requireAdministrator"},
        {std::string(kFolderDescription) + "scope = \"user\"\n", "asInvoker"},
        {"[package]\nexecution_level = \"highestAvailable\"\n" + std::string(kFolderDescription) + "scope = \"user\"\n",
         "highestAvailable"},
        {"[package]\nexecution_level = \"requireAdministrator\"\n" + std::string(kFolderDescription) +
             "scope = \"user\"\n",
         "requireAdministrator"},
        {"[package]\nexecution_level = \"asInvoker\"\n" + std::string(kFolderDescription), "asInvoker"},
        {kOwnEngine, "requireAdministrator"},
        {"[package]\nexecution_level = \"asInvoker\"\n" + std::string(kOwnEngine), "asInvoker"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // The old installer is removed first, so a refused build cannot pass by leaving the
        // previous file behind.
        fs::remove(dir_ / "setup.exe");
        Outcome o = Build(c.description);
        ASSERT_EQ(o.status, 0) << o.err;
        // The names are compared rather than the enum values, so a failure shows which level came
        // out.
        EXPECT_STREQ(trnx::lib::ExecutionLevelName(trnx::lib::ReadExecutionLevel(ReadBytes(dir_ / "setup.exe"))),
                     c.level);
    }
}

TEST_F(TrnxBuild, IconFilesAreReadStrictly) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "a.txt", "x");
    // An .ico without 16 and 48 is taken, with a warning.
    WriteText(dir_ / "setup.ico", Ico32());
    // The .ico is taken as it is, one image only, with a warning that names the file and the
    // missing sizes.
    Outcome o = Build("[package]\nicon = \"setup.ico\"\n" + std::string(kFolderDescription));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "trnx: warning: " + (dir_ / "setup.ico").string() +
                         ": the icon has no image of 16 x 16, 48 x 48; Windows scales another to that size\n");
    std::vector<trnx::lib::IconGroupEntry> group = trnx::lib::ReadIconGroup(ReadBytes(dir_ / "setup.exe"));
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0].width, 32u);
    // 40 + 32 * 32 * 4 + 4 * 32 = 4264, the image's length as Ico32 wrote it.
    EXPECT_EQ(group[0].bytes, 40u + 32 * 32 * 4 + 4 * 32);

    struct Case {
        const char *file, *content, *message;
    } cases[] = {
        {"cut.ico", "\0\0\1\0\1\0", "not an icon trnx can use: truncated: 1 images need a directory of 22 bytes, the file has 6"},
        {"setup.bmp", "BM", "package.icon must name an .ico file or a .png picture"},
        {"small.png", "", "not an icon trnx can use: an icon picture of 128 x 128 pixels; it must be square"},
        {"missing.ico", nullptr, "the icon"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove(dir_ / "setup.exe");
        // strlen would give 0 for cut.ico, whose content starts with a NUL, so its length is given
        // as 6. Its image count of 1 needs 6 + 16 = 22 directory bytes.
        if (c.content) WriteText(dir_ / c.file, std::string(c.content, std::string(c.file) == "cut.ico" ? 6 : std::strlen(c.content)));
        // small.png's empty content is replaced by a 128-pixel disc. missing.ico has no content,
        // so no file is written at all.
        if (std::string(c.file) == "small.png") WriteText(dir_ / c.file, DiscPng(128));
        Outcome refused = Build(std::string("[package]\nicon = \"") + c.file + "\"\n" + kFolderDescription);
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        // Every refusal names the icon file's full path.
        EXPECT_NE(refused.err.find((dir_ / c.file).string()), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(dir_ / "setup.exe"));
    }
}

// --- What the build writes, and what it never touches -----------------------

// Bytes that do not compress: an item long enough to span volumes.
std::string Noise(size_t length) {
    std::string bytes(length, '\0');
    // This uses the same congruential step as the large file above. The top bytes look random and
    // hardly compress, so an item keeps close to its length and spans volumes.
    uint32_t state = 12345;
    for (char &c : bytes) {
        state = state * 1103515245u + 12345u;
        c = (char)(state >> 24);
    }
    return bytes;
}

// An output that is one of the build's inputs, under any spelling, or that
// lies inside the folder to install, is refused before anything is written.
struct OutputCase {
    const char *name;
    const char *description;  // package.toml or its copy, setup.002
    const char *output;       // relative to the scratch folder
    const char *extra;        // further arguments
    const char *message;
    const char *where;        // the file named
};

class OutputIsAnInput : public TrnxBuild, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputIsAnInput, IsRefusedAndNothingIsTouched) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    const OutputCase &c = GetParam();
    WriteText(dir_ / "payload" / "a.txt", "a");
    // 300000 bytes of noise need a second volume at 256K, which is 262144 bytes, so the volume row
    // has a volume 2 to clash with.
    WriteText(dir_ / "payload" / "big.bin", Noise(300000));
    WriteText(dir_ / "s.bmp", BitmapFile(4, 4, 24, 0));
    // A hard link is the same file under another name. Only a check of file identity, not of
    // names, can find that it is the splash.
    fs::create_hard_link(dir_ / "s.bmp", dir_ / "hard-link.exe");
    fs::copy_file(Env("TRNX_STUB"), dir_ / "stub.exe");
    fs::copy_file(Env("TRNX_ENGINE"), dir_ / "engine.dll");
    const std::string description = "[package]\nsplash = \"s.bmp\"\n" + std::string(kFolderDescription);
    WriteText(dir_ / "package.toml", description);
    WriteText(dir_ / "setup.002", description);
    // The inputs are read before the run and compared after it, so not one byte of them may
    // change.
    const std::string before = ReadText(dir_ / "s.bmp") + ReadText(dir_ / "stub.exe") + ReadText(dir_ / "engine.dll");
    // RunHere starts trnx in the scratch folder, so every path in the row is relative to it.
    Outcome o = RunHere(std::string("build ") + c.description + " -q --stub stub.exe --engine engine.dll -o " +
                        c.output + " " + c.extra);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err, std::string("trnx: ") + c.message + ": " + c.where + "\n");
    EXPECT_EQ(ReadText(dir_ / "s.bmp") + ReadText(dir_ / "stub.exe") + ReadText(dir_ / "engine.dll"), before);
    EXPECT_EQ(ReadText(dir_ / "package.toml"), description);
    EXPECT_EQ(ReadText(dir_ / "setup.002"), description);
    EXPECT_FALSE(fs::exists(dir_ / "setup.exe"));
    // No volume 3 may appear either, not even for the row that uses volumes.
    EXPECT_FALSE(fs::exists(dir_ / "setup.003"));
    EXPECT_FALSE(fs::exists(dir_ / "payload" / "setup.exe"));
}

// "./payload/../package.toml" is package.toml spelt another way. In AVolumeIsTheDescription, the
// noise needs a volume 2, named setup.002, which is the description itself; --force replaces a
// user's file but never an input.
const OutputCase kOutputCases[] = {
    {"TheDescription", "package.toml", "package.toml", "",
     "the output would overwrite the description, an input of the build", "package.toml"},
    {"TheDescriptionSpeltOtherwise", "package.toml", "./payload/../package.toml", "",
     "the output would overwrite the description, an input of the build", "./payload/../package.toml"},
    {"TheSplashThroughAHardLink", "package.toml", "hard-link.exe", "",
     "the output would overwrite the splash, an input of the build", "hard-link.exe"},
    {"TheStub", "package.toml", "stub.exe", "", "the output would overwrite the stub image, an input of the build",
     "stub.exe"},
    {"TheEngine", "package.toml", "engine.dll", "",
     "the output would overwrite the engine library, an input of the build", "engine.dll"},
    {"InsideTheFolder", "package.toml", "payload/setup.exe", "",
     "the output lies inside the folder to install (install.source)", "payload/setup.exe"},
    {"AVolumeIsTheDescription", "setup.002", "setup.exe", "--volume-size 256K --force",
     "volume 2 would overwrite the description, an input of the build", "setup.002"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputIsAnInput, ::testing::ValuesIn(kOutputCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Volumes never take the name of a file that is not the build's own
// without --force, never the package file's own name, and the summary
// gives the package file's length and the whole.
TEST_F(TrnxBuild, VolumesTakeNoNameThatIsTakenAndNeverThePackageFiles) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "big.bin", Noise(600000));
    WriteText(dir_ / "package.toml", kFolderDescription);
    // The package file's name is added per call. 600000 bytes of noise at 256K need several
    // volumes.
    const std::string common = "build package.toml --stub " + ShellQuoted(Env("TRNX_STUB")) + " --engine " +
                               ShellQuoted(Env("TRNX_ENGINE")) + " --volume-size 256K -o ";

    // Named like its own volume 2: refused, nothing written.
    Outcome self = RunHere(common + "setup.002");
    EXPECT_EQ(self.status, 2) << self.err;
    // Output names ending like .002 would be overwritten by the package's own volumes. The run is
    // refused before any file is made.
    EXPECT_EQ(self.err, "trnx: the output is named like one of its own volumes (NAME.002, NAME.003, ...), which "
                        "would overwrite it; give it another extension, such as .exe: setup.002\n");
    EXPECT_FALSE(fs::exists(dir_ / "setup.002"));
    // setup.004 is refused in the same way, though its status alone is checked.
    Outcome four = RunHere(common + "setup.004");
    EXPECT_EQ(four.status, 2) << four.err;
    EXPECT_FALSE(fs::exists(dir_ / "setup.004"));

    // A file of the user's where volume 3 goes: refused by its name, kept.
    WriteText(dir_ / "data.003", "the user's");
    // data.003 is where volume 3 of data.exe would go, and it is the user's file.
    Outcome taken = RunHere(common + "data.exe");
    EXPECT_EQ(taken.status, 2) << taken.err;
    // Nothing is written, not even data.exe or data.002 ahead of the name that is taken.
    EXPECT_EQ(taken.err, "trnx: a name that volume 3 needs is taken by a file (--force replaces it): data.003\n");
    EXPECT_EQ(ReadText(dir_ / "data.003"), "the user's");
    EXPECT_FALSE(fs::exists(dir_ / "data.exe"));
    EXPECT_FALSE(fs::exists(dir_ / "data.002"));

    // --force replaces it, and removes the next name after the last volume
    // (data.005), which a reader would never look at.
    WriteText(dir_ / "data.005", "stale");
    Outcome forced = RunHere(common + "data.exe --force");
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(ReadText(dir_ / "data.003"), "the user's");
    // data.005 is one name past the last volume, data.004, and --force removes it.
    EXPECT_FALSE(fs::exists(dir_ / "data.005"));
    EXPECT_EQ(forced.err, "");
    const uintmax_t file = fs::file_size(dir_ / "data.exe"),
                    all = file + fs::file_size(dir_ / "data.002") + fs::file_size(dir_ / "data.003") +
                          fs::file_size(dir_ / "data.004");
    EXPECT_FALSE(fs::exists(dir_ / "data.006"));
    // Volume 2 is exactly 256K, or 262144 bytes.
    EXPECT_EQ(fs::file_size(dir_ / "data.002"), 262144u);
    // The summary gives the package file's length, the number of volumes, the sum of all four
    // files, and the folder's one item.
    EXPECT_EQ(forced.out, "data.exe: " + std::to_string(file) + " bytes + 3 volumes, " + std::to_string(all) +
                              " bytes in all, 1 item of 600000 bytes\n");
    Outcome tested = RunHere("test -q data.exe");
    EXPECT_EQ(tested.status, 0) << tested.out << tested.err;

    // A smaller build of the same name needs --force, as its volume names
    // are taken; the volumes after its last, no longer its own, then go.
    WriteText(dir_ / "payload" / "big.bin", Noise(100000));
    // 100000 bytes need only data.002, but that name is taken by the last build's volume, so
    // --force is needed.
    Outcome again = RunHere(common + "data.exe");
    EXPECT_EQ(again.status, 2) << again.err;
    EXPECT_EQ(again.err, "trnx: a name that volume 2 needs is taken by a file (--force replaces it): data.002\n");
    Outcome smaller = RunHere(common + "data.exe --force -q");
    ASSERT_EQ(smaller.status, 0) << smaller.err;
    EXPECT_EQ(smaller.err, "");
    EXPECT_TRUE(fs::exists(dir_ / "data.002"));
    // Volumes 3 and 4 of the earlier build are no longer this package's, and --force removes them.
    EXPECT_FALSE(fs::exists(dir_ / "data.003"));
    EXPECT_FALSE(fs::exists(dir_ / "data.004"));

    // Without --force a later name is left as it is, and named.
    WriteText(dir_ / "new.003", "left");
    Outcome noted = RunHere(common + "new.exe -q");
    ASSERT_EQ(noted.status, 0) << noted.err;
    // new.003 is neither removed nor written. A note names it, and the package has one volume,
    // new.002.
    EXPECT_EQ(noted.err, "trnx: note: new.003 is no volume of this package, which has 1; left as it is (--force "
                         "removes it)\n");
    EXPECT_EQ(ReadText(dir_ / "new.003"), "left");
    EXPECT_TRUE(fs::exists(dir_ / "new.002"));
}

// The temporary file beside the output is made afresh: a symbolic link or a
// file of the user's with its name is neither followed nor overwritten.
// The output itself is replaced only when it is a regular file.
TEST_F(TrnxBuild, TheTemporaryFileAndTheOutputTouchNothingElse) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "a.txt", "a");
    WriteText(dir_ / "victim.txt", "untouched");
    // A symbolic link to victim.txt sits at the temporary name, so a build that followed it would
    // overwrite victim.txt.
    fs::create_symlink("victim.txt", dir_ / "setup.exe.trnx-part");
    // A second name, the temporary name plus "1", holds the user's own file.
    WriteText(dir_ / "setup.exe.trnx-part1", "the user's");
    Outcome o = Build(kFolderDescription);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadText(dir_ / "victim.txt"), "untouched");
    EXPECT_EQ(ReadText(dir_ / "setup.exe.trnx-part1"), "the user's");
    // The link itself is left in place.
    EXPECT_TRUE(fs::is_symlink(dir_ / "setup.exe.trnx-part"));
    // One file plus the three package parts makes 4 items.
    EXPECT_EQ(DecodeItems(dir_ / "setup.exe").size(), 4u);
    // A regular file is replaced: that is what -o asks for.
    ASSERT_EQ(Build(kFolderDescription).status, 0);

    struct Case {
        const char *name, *setup, *message;
    } cases[] = {
        {"a link", "rm setup.exe && ln -s victim.txt setup.exe",
         "the output is a symbolic link; only a regular file is replaced"},
        {"a pipe", "rm setup.exe && mkfifo setup.exe", "the output is a device, a pipe or a socket; only a regular "
                                                      "file is replaced"},
    };
    // The second case's rm removes the link left by the first case, before the pipe is made.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The setup is asserted, so each refusal is tested against the file type it names.
        ASSERT_EQ(ShellHere(c.setup), 0);
        Outcome refused = Build(kFolderDescription);
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_EQ(refused.err, "trnx: " + std::string(c.message) + ": " + (dir_ / "setup.exe").string() + "\n");
        EXPECT_EQ(ReadText(dir_ / "victim.txt"), "untouched");
    }
    // After the last case, setup.exe is still the pipe. The refused build replaced nothing.
    EXPECT_EQ(fs::status(dir_ / "setup.exe").type(), fs::file_type::fifo);
}

// Links followed by request are packed under their own names.
TEST_F(TrnxBuild, FollowedLinksWithinTheFolderArePackedUnderTheirNames) {
    if (!CanPackage()) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE";
    WriteText(dir_ / "payload" / "docs" / "a.txt", "a");
    // b.txt links to a file inside the folder; more links to the folder docs.
    fs::create_symlink("docs/a.txt", dir_ / "payload" / "b.txt");
    fs::create_symlink("docs", dir_ / "payload" / "more");
    // Without follow_links, both links are refused.
    Outcome refused = Build(kFolderDescription);
    EXPECT_EQ(refused.status, 2) << refused.err;
    // A second way into docs: refused.
    Outcome twice = Build(std::string(kFolderDescription) + "follow_links = true\n");
    EXPECT_EQ(twice.status, 2) << twice.err;
    EXPECT_NE(twice.err.find("a folder reached a second time"), std::string::npos) << twice.err;
    fs::remove(dir_ / "payload" / "more");
    // With more removed, the only link left is b.txt, and it is followed.
    Outcome o = Build(std::string(kFolderDescription) + "follow_links = true\n");
    ASSERT_EQ(o.status, 0) << o.err;
    std::map<int, std::string> names;
    auto items = DecodeItems(dir_ / "setup.exe", &names);
    // b.txt and docs\a.txt, plus the three package parts, make 5 items.
    ASSERT_EQ(items.size(), 5u);
    // b.txt sorts before docs, and it keeps its own name with its target's content, 'a'.
    EXPECT_EQ(names[4], "b.txt");
    EXPECT_EQ(names[5], "docs\\a.txt");
    EXPECT_EQ(items[4], std::vector<uint8_t>{'a'});
}

}  // namespace
