// trnx info, list, test and extract, run as the user runs them: packages
// written into a scratch folder, the command started on them, its exit
// status, its output and the files it wrote checked.
#include "tools/library/bitmap.h"
#include "package/bytes.h"
#include "package/format.h"
#include "tools/library/package_writer.h"
#include "tools/library/volumes.h"
#include "tests/native/common/command_test.h"
#include "tools/trnx/reference_script.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace trnx;
using namespace trnx::lib;
using namespace command_test;
using Bytes = std::vector<uint8_t>;

// --- Running the command --------------------------------------------------

// A scratch folder per test, removed afterwards.
class TrnxTest : public ::testing::Test {
  protected:
    fs::path Path(const std::string &name) const { return dir_ / name; }

    // Runs trnx with `args`; standard output and error go to files, so the
    // command sees no terminal.
    Outcome Trnx(const std::vector<std::string> &args) {
        std::string command = ShellQuoted(TRNX_COMMAND);
        for (const std::string &a : args) command += " " + ShellQuoted(a);
        return Shell(command);
    }
    // Runs a shell command line the same way.
    Outcome Shell(const std::string &command) { return RunShell(command, dir_); }

    ScratchFolder scratch_;
    const fs::path dir_ = scratch_.path();
};

// --- Making packages --------------------------------------------------------

// Bytes that compress somewhat, different for every seed.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        v[i] = (uint8_t)((i % 5 == 0) ? (seed >> 24) : 'a' + (seed >> 28));
    }
    return v;
}

// A packed 4-bit bitmap of 8 x 2 pixels, as a splash item holds it.
Bytes SmallDib() {
    DibFormat format;
    format.width = 8;
    format.height = 2;
    format.bitCount = 4;
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 16; ++i) colours.push_back(i * 0x0F0F0Fu);
    return PackedDib(format, colours, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
}

// A package in ZIP framing with the stub's three items and no file item,
// whose script is another engine's: the ZIP names are then the only names
// its items have.  Tests append the items they need.
Bytes ZipPackageOfAnotherEngine() {
    PackageContents contents;
    contents.framing = Framing::Zip;
    contents.splash = SmallDib();
    contents.engine = Pattern(3000, 99);
    const std::string notReferenceScript = "[another engine's script]\n";
    contents.script.assign(notReferenceScript.begin(), notReferenceScript.end());
    return BuildPackage(FakeStub(4096), contents);
}

struct SourceFile {
    std::string name;  // relative, '/' as separator
    Bytes data;
};

const int kLevel = 6;

// A reference engine package of `files`: the script names each file with
// its item's size, decoded length and CRC-32.
Bytes ReferencePackage(const std::vector<SourceFile> &files, Framing framing, PackageLayout *layout = nullptr,
                       PackageContents *used = nullptr) {
    PackageContents contents;
    contents.framing = framing;
    contents.level = kLevel;
    contents.title = "Test package";
    contents.text = "Unpacking...";
    contents.splash = SmallDib();
    contents.engine = Pattern(30000, 99);
    std::string script = "title Test\ntarget C:\\Test\n";
    for (size_t i = 0; i < files.size(); ++i) {
        // The writer names ZIP-framed items item4, item5, ...
        Bytes item = EncodeItem(files[i].data, framing, kLevel, "item" + std::to_string(i + FIRST_ENGINE_ITEM));
        ScriptItemFacts facts{item.size(), files[i].data.size(), PackageCrc32(files[i].data)};
        script += ScriptFileLine(facts, files[i].name) + "\n";
        contents.extraItems.push_back(files[i].data);
    }
    contents.script.assign(script.begin(), script.end());
    if (used) *used = contents;
    return BuildPackage(FakeStub(4096), contents, layout);
}

// The folder every round trip starts from: empty files, names with blanks,
// nested folders, and many small files.
std::vector<SourceFile> GeneratedFolder(int smallFiles) {
    std::vector<SourceFile> files = {
        {"readme.txt", Pattern(5000, 1)},
        {"empty.txt", {}},
        {"name with blanks.txt", Pattern(700, 2)},
        {"docs/deeper/still deeper/notes.txt", Pattern(20000, 3)},
        {"docs/empty too.dat", {}},
        {"bin/tool.exe", Pattern(70000, 4)},
    };
    for (int i = 0; i < smallFiles; ++i)
        files.push_back({"many/d" + std::to_string(i % 10) + "/f " + std::to_string(i) + ".txt",
                         Pattern((size_t)(i % 97) * 3 + 1, 1000 + (uint32_t)i)});
    return files;
}

std::string FramingName(Framing framing) { return framing == Framing::Zip ? "Zip" : "Trailer"; }

class TrnxFramingTest : public TrnxTest, public ::testing::WithParamInterface<Framing> {};
INSTANTIATE_TEST_SUITE_P(Framings, TrnxFramingTest, ::testing::Values(Framing::Trailer, Framing::Zip),
                         [](const auto &info) { return FramingName(info.param); });

// test passes, extract writes every file byte for byte under its name,
// the three package parts beside them.
void ExpectRoundTrip(TrnxTest &t, const std::vector<SourceFile> &files, Framing framing, Outcome test, Outcome extract,
                     const fs::path &out) {
    const int items = 3 + (int)files.size();
    EXPECT_EQ(test.status, 0) << test.out << test.err;
    EXPECT_NE(test.out.find("all " + std::to_string(items) + " items OK"), std::string::npos) << test.out;
    ASSERT_EQ(extract.status, 0) << extract.out << extract.err;
    for (const SourceFile &f : files) {
        ASSERT_TRUE(fs::is_regular_file(out / f.name)) << f.name;
        EXPECT_TRUE(ReadBytes(out / f.name) == f.data) << f.name << " differs";
    }
    Bytes bitmap = ReadBytes(out / "splash.bmp");
    Bytes dib = SmallDib();
    ASSERT_EQ(bitmap.size(), BMP_FILE_HEADER_BYTES + dib.size());
    EXPECT_EQ(bitmap[BMP_AT_SIGNATURE], 'B');
    EXPECT_EQ(bitmap[BMP_AT_SIGNATURE + 1], 'M');
    EXPECT_EQ(LoadLe32(&bitmap[BMP_AT_FILE_SIZE]), bitmap.size());
    EXPECT_EQ(LoadLe32(&bitmap[BMP_AT_BITS_OFFSET]), BMP_FILE_HEADER_BYTES + DIB_HEADER_BYTES + 16 * DIB_COLOR_BYTES)
        << "pixels after the header and the colour table";
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), bitmap.begin() + BMP_FILE_HEADER_BYTES));
    EXPECT_TRUE(ReadBytes(out / "engine.dll") == Pattern(30000, 99));
    EXPECT_TRUE(fs::is_regular_file(out / "script"));
    // Nothing else: no temporary file left behind, no stray name.
    size_t written = 0;
    for (const auto &entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file()) ++written;
    EXPECT_EQ(written, files.size() + 3);
    (void)t;
    (void)framing;
}

TEST_P(TrnxFramingTest, RoundTripOfAGeneratedFolder) {
    std::vector<SourceFile> files = GeneratedFolder(1000);
    WriteBytes(Path("setup.exe"), ReferencePackage(files, GetParam()));
    Outcome test = Trnx({"test", Path("setup.exe").string()});
    Outcome extract = Trnx({"extract", Path("setup.exe").string(), "-o", Path("out").string()});
    ExpectRoundTrip(*this, files, GetParam(), test, extract, Path("out"));
    EXPECT_TRUE(test.err.empty()) << "no progress bar when standard error is not a terminal: " << test.err;
}

TEST_P(TrnxFramingTest, RoundTripOfA50MegabyteFile) {
    std::vector<SourceFile> files = {{"big/data.bin", Pattern(50u << 20, 7)}, {"after.txt", Pattern(10, 8)}};
    WriteBytes(Path("setup.exe"), ReferencePackage(files, GetParam()));
    Outcome test = Trnx({"test", Path("setup.exe").string()});
    Outcome extract = Trnx({"extract", "-q", Path("setup.exe").string(), "-o", Path("out").string()});
    ExpectRoundTrip(*this, files, GetParam(), test, extract, Path("out"));
    EXPECT_TRUE(extract.out.empty()) << "-q lists nothing: " << extract.out;

    // On a terminal (the script program gives test one) a progress bar is
    // drawn, long enough a run provided; the environment can turn it off.
    if (GetParam() != Framing::Trailer || std::system("command -v script >/dev/null 2>&1") != 0) return;
    auto onTerminal = [&](const std::string &environment, const std::string &flags) {
        std::string command = "env -u NO_COLOR " + environment + " " + ShellQuoted(TRNX_COMMAND) + " test " + flags +
                              " " + ShellQuoted(Path("setup.exe").string());
        return Shell("script -qec " + ShellQuoted(command) + " /dev/null").out;
    };
    const std::string bar = "\r[#";
    EXPECT_NE(onTerminal("TERM=xterm", "").find(bar), std::string::npos) << "a bar on a terminal";
    EXPECT_EQ(onTerminal("TERM=xterm", "-q").find(bar), std::string::npos) << "-q";
    EXPECT_EQ(onTerminal("TERM=xterm NO_COLOR=1", "").find(bar), std::string::npos) << "NO_COLOR";
    EXPECT_EQ(onTerminal("TERM=dumb", "").find(bar), std::string::npos) << "TERM=dumb";
}


// Where an item's compressed data lies in the package.
struct DataRange {
    size_t offset, length;
};
DataRange ItemData(const Bytes &package, const PackageLayout &layout, size_t item, Framing framing) {
    size_t at = layout.itemOffsets[item], size = layout.itemSizes[item];
    if (framing == Framing::Trailer) return {at, size - ITEM_TRAILER_SIZE};
    size_t framingSize = ZIP_LOCAL_HEADER_SIZE + LoadLe16(&package[at + ZIP_NAME_LENGTH_AT]) +
                         LoadLe16(&package[at + ZIP_EXTRA_LENGTH_AT]);
    return {at + framingSize, size - framingSize};
}

size_t CountLinesStartingWith(const std::string &text, const std::string &start) {
    size_t n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0) ++n;
    return n;
}

// One flipped byte in the middle of each item's compressed data in turn:
// test names that item, and only that one, and exits 1.  The walk goes on
// past the damage, so every item is still counted.
TEST_P(TrnxFramingTest, FlippedByteInEachItemIsReportedAsThatItem) {
    std::vector<SourceFile> files = {{"a.txt", Pattern(40000, 11)}, {"b/b.txt", Pattern(30000, 12)},
                                     {"c.txt", Pattern(20000, 13)}};
    PackageLayout layout;
    const Bytes good = ReferencePackage(files, GetParam(), &layout);
    const size_t items = layout.itemOffsets.size();
    ASSERT_EQ(items, 6u);
    for (size_t i = 0; i < items; ++i) {
        SCOPED_TRACE("item " + std::to_string(i + 1));
        Bytes damaged = good;
        DataRange data = ItemData(good, layout, i, GetParam());
        damaged[data.offset + data.length / 2] ^= 0x55;
        WriteBytes(Path("setup.exe"), damaged);
        Outcome test = Trnx({"test", Path("setup.exe").string()});
        EXPECT_EQ(test.status, 1) << test.out;
        std::string place = "item " + std::to_string(i + 1) + " (";
        EXPECT_EQ(CountLinesStartingWith(test.out, place), 1u) << "one line for the damaged item\n" << test.out;
        EXPECT_EQ(CountLinesStartingWith(test.out, "item "), 1u) << "no other item is blamed\n" << test.out;
        EXPECT_NE(test.out.find("1 of 6 items damaged"), std::string::npos) << test.out;
        // extract leaves the damaged item out, writes the others, exits 1.
        fs::remove_all(Path("out"));
        Outcome extract = Trnx({"extract", Path("setup.exe").string(), "-o", Path("out").string()});
        EXPECT_EQ(extract.status, 1) << extract.out << extract.err;
        if (i >= 3) {
            EXPECT_FALSE(fs::exists(Path("out") / files[i - 3].name)) << "a damaged file is never written";
            for (size_t k = 0; k < files.size(); ++k)
                if (k != i - 3) EXPECT_TRUE(ReadBytes(Path("out") / files[k].name) == files[k].data) << files[k].name;
        }
    }
}

// A flipped CRC-32 (the trailer, or the local header's field) is damage
// of that item too.
TEST_P(TrnxFramingTest, FlippedStoredCrcIsReportedAsThatItem) {
    std::vector<SourceFile> files = {{"a.txt", Pattern(4000, 21)}, {"b.txt", Pattern(3000, 22)}};
    PackageLayout layout;
    Bytes package = ReferencePackage(files, GetParam(), &layout);
    size_t at = GetParam() == Framing::Trailer ? layout.itemOffsets[3] + layout.itemSizes[3] - 1
                                               : layout.itemOffsets[3] + ZIP_CRC_AT;
    package[at] ^= 0x01;
    WriteBytes(Path("setup.exe"), package);
    Outcome test = Trnx({"test", Path("setup.exe").string()});
    EXPECT_EQ(test.status, 1);
    EXPECT_NE(test.out.find("item 4 (a.txt) at offset " + std::to_string(layout.itemOffsets[3]) + ": CRC-32"),
              std::string::npos)
        << test.out;
    EXPECT_NE(test.out.find("1 of 5 items damaged"), std::string::npos) << test.out;
}

// Cut inside the header: the package is damaged (exit 1), and says so.
// Cut inside an item: that item is reported, the rest is missing.
TEST_P(TrnxFramingTest, TruncatedPackagesAreDamaged) {
    std::vector<SourceFile> files = {{"a.txt", Pattern(40000, 31)}, {"b.txt", Pattern(30000, 32)}};
    PackageLayout layout;
    const Bytes good = ReferencePackage(files, GetParam(), &layout);
    struct Cut {
        const char *what;
        size_t length;
        const char *expected;
    } cuts[] = {
        {"in the fixed header", layout.payloadOffset + 50, "cut short inside the package header"},
        {"in the strings", layout.payloadOffset + PACKAGE_HEADER_FIXED_SIZE + 3, "cut short inside the package header's strings"},
        {"in the script", layout.itemOffsets[1] + layout.itemSizes[1] / 2, "item 2 (script)"},
        {"in the first file", layout.itemOffsets[3] + layout.itemSizes[3] / 2, "item 4 (a.txt)"},
        {"in the last file", layout.itemOffsets[4] + layout.itemSizes[4] - 2, "item 5 (b.txt)"},
    };
    for (const Cut &cut : cuts) {
        SCOPED_TRACE(cut.what);
        WriteBytes(Path("cut.exe"), Bytes(good.begin(), good.begin() + (long)cut.length));
        for (const char *verb : {"test", "list", "info"}) {
            Outcome run = Trnx({verb, Path("cut.exe").string()});
            bool inHeader = cut.length < layout.itemOffsets[0];
            if (!inHeader && std::string(verb) == "info") continue;  // info reads the header only
            EXPECT_EQ(run.status, 1) << verb << "\n" << run.out << run.err;
            EXPECT_NE((run.out + run.err).find(cut.expected), std::string::npos) << verb << "\n" << run.out << run.err;
            if (inHeader) EXPECT_EQ(run.err.rfind("trnx: ", 0), 0u) << run.err;
        }
    }
}

// list names every item: the parts by their role, the files by the
// script's names, with the sizes and CRC-32s the package holds.
TEST_P(TrnxFramingTest, ListJsonNamesEveryItem) {
    std::vector<SourceFile> files = {{"a.txt", Pattern(4000, 41)}, {"empty.txt", {}}, {"sub/c d.txt", Pattern(300, 43)}};
    PackageLayout layout;
    WriteBytes(Path("setup.exe"), ReferencePackage(files, GetParam(), &layout));
    Outcome list = Trnx({"list", "--json", Path("setup.exe").string()});
    ASSERT_EQ(list.status, 0) << list.out << list.err;
    nlohmann::json j = nlohmann::json::parse(list.out);
    EXPECT_EQ(j["framing"], GetParam() == Framing::Zip ? "zip" : "trailer");
    ASSERT_EQ(j["items"].size(), 6u);
    const char *names[] = {"splash.bmp", "script", "engine.dll", "a.txt", "empty.txt", "sub\\c d.txt"};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const nlohmann::json &item = j["items"][i];
        EXPECT_EQ(item["index"], i + 1);
        EXPECT_EQ(item["name"], names[i]);
        EXPECT_EQ(item["offset"], layout.itemOffsets[i]);
        EXPECT_EQ(item["size"], layout.itemSizes[i]);
    }
    EXPECT_EQ(j["items"][3]["unpacked"], 4000);
    EXPECT_EQ(j["items"][3]["crc32"], [&] {
        char hex[9];
        snprintf(hex, sizeof hex, "%08x", PackageCrc32(files[0].data));
        return std::string(hex);
    }());
    EXPECT_EQ(j["items"][4]["size"], 0);
    EXPECT_EQ(j["items"][4]["unpacked"], 0);
}

// A payload in another file, at an offset, as the stub's redirect reads it.
TEST_P(TrnxFramingTest, OffsetReadsAPayloadInAnotherFile) {
    std::vector<SourceFile> files = {{"a.txt", Pattern(4000, 51)}, {"b.txt", Pattern(5000, 52)}};
    PackageLayout layout;
    Bytes package = ReferencePackage(files, GetParam(), &layout);
    Bytes data(package.begin() + (long)layout.payloadOffset, package.end());
    data.insert(data.begin(), 1000, 0xEE);
    WriteBytes(Path("payload.dat"), data);
    Outcome test = Trnx({"test", "--offset", "1000", Path("payload.dat").string()});
    EXPECT_EQ(test.status, 0) << test.out << test.err;
    EXPECT_NE(test.out.find("all 5 items OK"), std::string::npos) << test.out;
    Outcome extract = Trnx({"extract", "--offset", "1000", Path("payload.dat").string(), "-o", Path("out").string(), "b.txt"});
    EXPECT_EQ(extract.status, 0) << extract.out << extract.err;
    EXPECT_TRUE(ReadBytes(Path("out/b.txt")) == files[1].data);
    EXPECT_FALSE(fs::exists(Path("out/a.txt"))) << "only the item asked for";
    // Without the offset the file is no package: unusable input.
    Outcome plain = Trnx({"test", Path("payload.dat").string()});
    EXPECT_EQ(plain.status, 2);
    EXPECT_EQ(plain.err.rfind("trnx: not a package", 0), 0u) << plain.err;
    EXPECT_EQ(Trnx({"info", "--offset", "999999", Path("payload.dat").string()}).status, 2);
}

// Exit 2 and "trnx: <what>: <where>" for input that is no package at all
// and for usage mistakes.
TEST_F(TrnxTest, UnusableInputExitsTwoNamingThePlace) {
    WriteBytes(Path("text.txt"), Pattern(100, 1));
    fs::create_directories(Path("folder"));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"test", Path("missing.exe").string()}, "trnx: cannot open: no such file: " + Path("missing.exe").string()},
        {{"list", Path("folder").string()}, "trnx: a folder, not a package: " + Path("folder").string()},
        {{"info", Path("text.txt").string()}, "trnx: not a package"},
        {{"test"}, ""},
        {{"frobnicate"}, ""},
        {{"extract", Path("text.txt").string(), "--bogus"}, ""},
    };
    for (const Case &c : cases) {
        Outcome run = Trnx(c.args);
        EXPECT_EQ(run.status, 2) << c.args[0] << ": " << run.err;
        if (!c.message.empty()) EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    }
}

// An existing file is never overwritten without --force, and a refused
// extraction leaves it as it was.
TEST_F(TrnxTest, ExtractOverwritesOnlyWithForce) {
    std::vector<SourceFile> files = {{"a.txt", Pattern(4000, 61)}};
    WriteBytes(Path("setup.exe"), ReferencePackage(files, Framing::Trailer));
    WriteBytes(Path("out/a.txt"), {'m', 'i', 'n', 'e'});
    Outcome refused = Trnx({"extract", Path("setup.exe").string(), "-o", Path("out").string(), "a.txt"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "trnx: already exists (--force overwrites): " + (Path("out") / "a.txt").string() + "\n");
    EXPECT_EQ(ReadText(Path("out/a.txt")), "mine");
    Outcome forced = Trnx({"extract", "--force", Path("setup.exe").string(), "-o", Path("out").string(), "a.txt"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(ReadBytes(Path("out/a.txt")) == files[0].data);
    for (const auto &entry : fs::directory_iterator(Path("out")))
        EXPECT_EQ(entry.path().filename(), "a.txt") << "no temporary file is left";
}

// A file of the package named like one of the package's own parts keeps
// its name; the part gives way.
TEST_F(TrnxTest, PackageFilesKeepTheirNamesBeforeThePackageParts) {
    std::vector<SourceFile> files = {{"script", Pattern(100, 71)}, {"Engine.DLL", Pattern(200, 72)},
                                     {"splash.bmp/x.txt", Pattern(300, 73)}};
    WriteBytes(Path("setup.exe"), ReferencePackage(files, Framing::Zip));
    Outcome extract = Trnx({"extract", Path("setup.exe").string(), "-o", Path("out").string()});
    ASSERT_EQ(extract.status, 0) << extract.out << extract.err;
    for (const SourceFile &f : files) EXPECT_TRUE(ReadBytes(Path("out") / f.name) == f.data) << f.name;
    EXPECT_TRUE(fs::is_regular_file(Path("out/item1-splash.bmp")));
    EXPECT_TRUE(fs::is_regular_file(Path("out/item2-script")));
    EXPECT_TRUE(ReadBytes(Path("out/item3-engine.dll")) == Pattern(30000, 99));
}

// info decodes every header value; a strings block cut short of its
// terminators ends the strings early, as the stub's zero-filled buffer does.
TEST_F(TrnxTest, InfoJsonShowsTheHeaderAndShortStrings) {
    PackageLayout layout;
    Bytes package = ReferencePackage({{"a.txt", Pattern(100, 81)}}, Framing::Zip, &layout);
    WriteBytes(Path("setup.exe"), package);
    Outcome info = Trnx({"info", "--json", Path("setup.exe").string()});
    ASSERT_EQ(info.status, 0) << info.err;
    nlohmann::json j = nlohmann::json::parse(info.out);
    EXPECT_EQ(j["payload_offset"], layout.payloadOffset);
    EXPECT_EQ(j["header"]["framing"], "zip");
    EXPECT_EQ(j["header"]["title"], "Test package");
    EXPECT_EQ(j["header"]["text"], "Unpacking...");
    EXPECT_EQ(j["header"]["sizes"][SIZE_SPLASH_ITEM], layout.itemSizes[0]);

    package[layout.payloadOffset + HEADER_STRINGS_LENGTH_AT] = 3;  // "MS " and no terminator
    WriteBytes(Path("short.exe"), package);
    info = Trnx({"info", "--json", Path("short.exe").string()});
    ASSERT_EQ(info.status, 0) << info.err;
    j = nlohmann::json::parse(info.out);
    EXPECT_EQ(j["header"]["face_name"], "MS ");
    EXPECT_EQ(j["header"]["title"], "");
    EXPECT_EQ(j["header"]["text"], "");
}

// The stub's texts are code page 1252; info shows them in UTF-8, never
// with a replacement character.
TEST_F(TrnxTest, InfoShowsTheStubsTextsInUtf8) {
    PackageContents contents;
    contents.title = "Caf\xE9";         // e with acute accent
    contents.text = "\x80 9 \x8C\xFF";  // euro sign, OE, y with diaeresis
    contents.engine = Pattern(300, 99);
    WriteBytes(Path("setup.exe"), BuildPackage(FakeStub(4096), contents));
    Outcome json = Trnx({"info", "--json", Path("setup.exe").string()});
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["header"]["title"], "Caf\xC3\xA9");
    EXPECT_EQ(j["header"]["text"], "\xE2\x82\xAC 9 \xC5\x92\xC3\xBF");
    Outcome text = Trnx({"info", Path("setup.exe").string()});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("  title           \"Caf\xC3\xA9\"\n"), std::string::npos) << text.out;
}

// Items whose ZIP local headers the zip program wrote (with its extra
// fields, which the reader skips) after items 1 to 3 of our writer, the
// script naming them with their sizes: test passes, extract unpacks them.
TEST_F(TrnxTest, ItemsWrittenByZipAreReadAndExtracted) {
    if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs the zip program";
    std::vector<SourceFile> files = {{"a.txt", Pattern(20000, 91)}, {"sub dir/b.txt", Pattern(50000, 92)},
                                     {"c.txt", Pattern(3000, 93)}};
    std::string names;
    for (const SourceFile &f : files) {
        WriteBytes(Path("src") / f.name, f.data);
        names += " " + ShellQuoted(f.name);
    }
    std::string command = "cd " + ShellQuoted(Path("src").string()) + " && zip -q -D -9 ../files.zip" + names;
    ASSERT_EQ(std::system(command.c_str()), 0);
    Bytes zip = ReadBytes(Path("files.zip"));

    // The zip file's members in order, each from its local header to the
    // end of its data: exactly a ZIP-framed item.
    std::vector<Bytes> items;
    std::string script = "title Zip\n";
    size_t at = 0;
    for (const SourceFile &f : files) {
        ASSERT_LE(at + ZIP_LOCAL_HEADER_SIZE, zip.size());
        ASSERT_EQ(LoadLe32(&zip[at]), ZIP_LOCAL_SIGNATURE);
        ASSERT_EQ(LoadLe16(&zip[at + ZIP_METHOD_AT]), ZIP_METHOD_DEFLATE) << f.name;
        ASSERT_EQ(LoadLe16(&zip[at + ZIP_FLAGS_AT]) & 8, 0) << "sizes in the local header, no data descriptor";
        size_t length = ZIP_LOCAL_HEADER_SIZE + LoadLe16(&zip[at + ZIP_NAME_LENGTH_AT]) +
                        LoadLe16(&zip[at + ZIP_EXTRA_LENGTH_AT]) + LoadLe32(&zip[at + ZIP_PACKED_SIZE_AT]);
        EXPECT_EQ(std::string(zip.begin() + (long)at + ZIP_LOCAL_HEADER_SIZE,
                              zip.begin() + (long)at + ZIP_LOCAL_HEADER_SIZE + (long)f.name.size()),
                  f.name);
        items.emplace_back(zip.begin() + (long)at, zip.begin() + (long)(at + length));
        script += ScriptFileLine({length, f.data.size(), PackageCrc32(f.data)}, f.name) + "\n";
        at += length;
    }
    PackageContents contents;
    contents.framing = Framing::Zip;
    contents.splash = SmallDib();
    contents.engine = Pattern(30000, 99);
    contents.script.assign(script.begin(), script.end());
    Bytes package = BuildPackage(FakeStub(4096), contents);
    for (const Bytes &item : items) package.insert(package.end(), item.begin(), item.end());
    WriteBytes(Path("setup.exe"), package);

    Outcome test = Trnx({"test", Path("setup.exe").string()});
    EXPECT_EQ(test.status, 0) << test.out << test.err;
    EXPECT_NE(test.out.find("all 6 items OK"), std::string::npos) << test.out;
    Outcome list = Trnx({"list", "--json", Path("setup.exe").string()});
    ASSERT_EQ(list.status, 0) << list.err;
    nlohmann::json j = nlohmann::json::parse(list.out);
    EXPECT_EQ(j["items"][4]["zip_name"], "sub dir/b.txt");
    EXPECT_EQ(j["items"][4]["name"], "sub dir\\b.txt");
    Outcome extract = Trnx({"extract", Path("setup.exe").string(), "-o", Path("out").string()});
    ASSERT_EQ(extract.status, 0) << extract.out << extract.err;
    for (const SourceFile &f : files) EXPECT_TRUE(ReadBytes(Path("out") / f.name) == f.data) << f.name;
}

// ZIP names that try to leave the folder, or that Windows would take for a
// device, never reach the file system: such an item is extracted as itemN
// inside the folder, and nothing appears outside it.
TEST_F(TrnxTest, ZipNamesThatEscapeTheFolderAreMadeSafe) {
    Bytes package = ZipPackageOfAnotherEngine();
    const std::vector<std::string> names = {"../escaped.txt",  "/absolute.txt", "C:\\drive.txt",   "C:drive2.txt",
                                            "in/../../up.txt", "a\\..\\..\\b.txt", "NUL",          "com1.txt",
                                            "trailing. ",      "ok/fine.txt",   "ok\\..",         ""};
    for (size_t i = 0; i < names.size(); ++i) {
        Bytes item = EncodeItem(Pattern(100 + i, 200 + (uint32_t)i), Framing::Zip, kLevel, names[i]);
        package.insert(package.end(), item.begin(), item.end());
    }
    WriteBytes(Path("nest/setup.exe"), package);
    Outcome extract = Trnx({"extract", Path("nest/setup.exe").string(), "-o", Path("nest/out").string()});
    EXPECT_EQ(extract.status, 0) << extract.out << extract.err;
    EXPECT_NE(extract.err.find("trnx: unsafe name \"../escaped.txt\" replaced by item4: item 4"), std::string::npos)
        << extract.err;
    // Outside the folder: only what was there before.
    std::vector<std::string> around;
    for (const auto &entry : fs::directory_iterator(dir_)) around.push_back(entry.path().filename().string());
    std::sort(around.begin(), around.end());
    EXPECT_EQ(around, (std::vector<std::string>{"nest", "stderr", "stdout"}));
    std::vector<std::string> nest;
    for (const auto &entry : fs::directory_iterator(Path("nest"))) nest.push_back(entry.path().filename().string());
    std::sort(nest.begin(), nest.end());
    EXPECT_EQ(nest, (std::vector<std::string>{"out", "setup.exe"}));
    // Inside: the safe name as given, every other item under its number.
    EXPECT_TRUE(ReadBytes(Path("nest/out/ok/fine.txt")) == Pattern(109, 209));
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "ok/fine.txt") continue;
        fs::path numbered = Path("nest/out") / ("item" + std::to_string(i + FIRST_ENGINE_ITEM));
        EXPECT_TRUE(ReadBytes(numbered) == Pattern(100 + i, 200 + (uint32_t)i)) << names[i];
    }
}

// The size table's decoded lengths of the splash (entry 15) and the script
// (entry 0) are what the stub sizes their buffers by; an item that decodes
// to another length is damage in either framing, whatever its ZIP local
// header says.
TEST_P(TrnxFramingTest, DecodedLengthsOfTheSizeTableAreChecked) {
    PackageLayout layout;
    const Bytes good = ReferencePackage({{"a.txt", Pattern(4000, 41)}, {"b.txt", Pattern(3000, 42)},
                                         {"c.txt", Pattern(2000, 43)}},
                                        GetParam(), &layout);
    struct Patch {
        int entry;
        uint32_t value;
        const char *place;
        const char *says;
    } patches[] = {
        {SIZE_SCRIPT_DECODED, 1, "item 2 (script)", "the size table says 1"},
        {SIZE_SCRIPT_DECODED, 0x7FFFFFFF, "item 2 (script)", "the size table says 2147483647"},
        {SIZE_SPLASH_DECODED, 0, "item 1 (splash.bmp)", "decodes to 112 bytes, the size table says 0"},
        {SIZE_SPLASH_DECODED, 1, "item 1 (splash.bmp)", "decodes to 112 bytes, the size table says 1"},
        {SIZE_SPLASH_DECODED, 111, "item 1 (splash.bmp)", "decodes to 112 bytes, the size table says 111"},
        {SIZE_SPLASH_DECODED, 0x7FFFFFFF, "item 1 (splash.bmp)", "the size table says 2147483647"},
    };
    for (const Patch &patch : patches) {
        SCOPED_TRACE(std::to_string(patch.entry) + " := " + std::to_string(patch.value));
        Bytes package = good;
        StoreLe32(&package[layout.payloadOffset + HEADER_SIZES_AT + 4 * patch.entry], patch.value);
        WriteBytes(Path("setup.exe"), package);
        Outcome test = Trnx({"test", Path("setup.exe").string()});
        EXPECT_EQ(test.status, 1) << test.out << test.err;
        EXPECT_EQ(CountLinesStartingWith(test.out, patch.place), 1u) << test.out;
        EXPECT_NE(test.out.find(patch.says), std::string::npos) << test.out;
        EXPECT_NE(test.out.find("1 of 6 items damaged"), std::string::npos) << test.out;
    }
}

// An item of 4 MiB of zeros that the script (and in ZIP framing its local
// header) declares as 12 bytes: extract writes no byte past the twelfth.
// The child runs under a file-size limit of 1 MiB, which a write past it
// would break (SIGXFSZ); the item is reported as damaged and no file of it
// stays, under its name or a temporary one.
TEST_P(TrnxFramingTest, ExtractWritesNoMoreThanTheDeclaredLength) {
    const Bytes zeros(4 << 20, 0);
    PackageContents contents;
    contents.framing = GetParam();
    contents.level = kLevel;
    contents.splash = SmallDib();
    contents.engine = Pattern(3000, 99);
    Bytes item = EncodeItem(zeros, GetParam(), kLevel, "item4");
    std::string script = "title Bomb\n" + ScriptFileLine({item.size(), 12, PackageCrc32(zeros)}, "big.bin") + "\n";
    contents.script.assign(script.begin(), script.end());
    contents.extraItems = {zeros};
    PackageLayout layout;
    Bytes package = BuildPackage(FakeStub(4096), contents, &layout);
    ASSERT_EQ(layout.itemSizes[3], item.size());
    ASSERT_LT(package.size(), 64u << 10);
    if (GetParam() == Framing::Zip) StoreLe32(&package[layout.itemOffsets[3] + ZIP_SIZE_AT], 12);
    WriteBytes(Path("setup.exe"), package);

    // ulimit -f counts blocks of 512 bytes (dash) or 1024 (bash): 1 or 2 MiB.
    Outcome extract = Shell("ulimit -f 2048 && " + ShellQuoted(TRNX_COMMAND) + " extract -q " +
                            ShellQuoted(Path("setup.exe").string()) + " -o " + ShellQuoted(Path("out").string()));
    EXPECT_EQ(extract.status, 1) << extract.out << extract.err;
    EXPECT_NE(extract.out.find("item 4 (big.bin) at offset " + std::to_string(layout.itemOffsets[3]) +
                               ": decodes to more than the 12 bytes the package declares"),
              std::string::npos)
        << extract.out;
    std::vector<std::string> written;
    for (const auto &entry : fs::directory_iterator(Path("out"))) written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"engine.dll", "script", "splash.bmp"}));
    Outcome test = Trnx({"test", Path("setup.exe").string()});
    EXPECT_EQ(test.status, 1) << test.out;
}

// A package cut inside its last item: the item says it is cut short, and
// nothing speaks of items after it; cut inside an earlier one, the items
// after it are named as lost.
TEST_P(TrnxFramingTest, ACutPackageSaysWhichItemsAreLost) {
    PackageLayout layout;
    const Bytes good = ReferencePackage({{"a.txt", Pattern(40000, 51)}, {"b.txt", Pattern(30000, 52)},
                                         {"c.txt", Pattern(20000, 53)}},
                                        GetParam(), &layout);
    WriteBytes(Path("last.exe"), Bytes(good.begin(), good.begin() + (long)(layout.itemOffsets[5] + 100)));
    Outcome last = Trnx({"test", Path("last.exe").string()});
    EXPECT_EQ(last.status, 1);
    EXPECT_EQ(CountLinesStartingWith(last.out, "item 6 (c.txt)"), 1u) << last.out;
    EXPECT_EQ(last.out.find("cannot be found"), std::string::npos) << last.out;
    EXPECT_EQ(CountLinesStartingWith(last.out, "package: "), 0u) << last.out;

    if (GetParam() == Framing::Trailer) {
        // Cut in item 4 before its stream ends, the walk cannot find item
        // 5: the script counts 6 items.
        WriteBytes(Path("early.exe"), Bytes(good.begin(), good.begin() + (long)(layout.itemOffsets[3] + 100)));
        Outcome early = Trnx({"test", Path("early.exe").string()});
        EXPECT_EQ(early.status, 1);
        EXPECT_NE(early.out.find("package: items 5 to 6 cannot be found: the end of item 4 is unknown"),
                  std::string::npos)
            << early.out;
    }
}

// A ZIP name that is unsafe, holds control bytes and runs to 300 bytes is
// quoted escaped and cut in the warning: one short line, no raw control
// byte.  Letters beyond ASCII show as UTF-8 (the name is code page 1252,
// 0xFF is y with diaeresis); a C1 control in a UTF-8 name (U+009B, which a
// terminal may take for the start of a sequence) is escaped.
TEST_F(TrnxTest, UnsafeNamesAreEscapedAndCutInMessages) {
    Bytes package = ZipPackageOfAnotherEngine();
    const std::string name = "../\x1b]0;pwned\x07\xff" + std::string(300, 'A');
    Bytes item = EncodeItem(Pattern(100, 7), Framing::Zip, kLevel, name);
    package.insert(package.end(), item.begin(), item.end());
    item = EncodeItem(Pattern(100, 8), Framing::Zip, kLevel, "x\xC2\x9B" "31m/../y");
    package.insert(package.end(), item.begin(), item.end());
    WriteBytes(Path("setup.exe"), package);
    Outcome extract = Trnx({"extract", Path("setup.exe").string(), "-o", Path("out").string()});
    EXPECT_EQ(extract.status, 0) << extract.out << extract.err;
    const std::string shown = "\"../\\x1b]0;pwned\\x07\xC3\xBF" + std::string(65, 'A') + "\"\u2026(315 bytes)";
    EXPECT_EQ(extract.err, "trnx: unsafe name " + shown + " replaced by item4: item 4\n"
                           "trnx: unsafe name \"x\\xc2\\x9b31m/../y\" replaced by item5: item 5\n");
}

// Usage mistakes are told as "trnx: <what>: <where>", the bad word named,
// with exit 2; --version answers anywhere on the line.
TEST_F(TrnxTest, UsageMistakesNameTheBadWord) {
    WriteBytes(Path("setup.exe"), ReferencePackage({{"a.txt", Pattern(100, 1)}}, Framing::Trailer));
    const std::string package = Path("setup.exe").string();
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"frobnicate", "x"}, "trnx: unknown verb (build, sign, info, list, test, extract or preview): frobnicate\n"},
        {{}, "trnx: no verb given (build, sign, info, list, test, extract or preview)\n"},
        {{"test", package, "--offset", "abc"}, "trnx: not a number for --offset: abc\n"},
        {{"test"}, "trnx: missing argument: PACKAGE\n"},
        {{"test", package, "--offset"}, "trnx: missing the value of --offset\n"},
        {{"extract", package, "--bogus"}, "trnx: unexpected argument: --bogus\n"},
        {{"list", package, "extra"}, "trnx: unexpected argument: extra\n"},
    };
    for (const Case &c : cases) {
        Outcome run = Trnx(c.args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err, c.err);
    }
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"--version"}, {"build", "--version"}, {"test", package, "--version"}, {"frobnicate", "--version"}}) {
        Outcome run = Trnx(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_EQ(run.out.rfind("trnx ", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// A stray volume file beside a package in volumes (setup.005 after a
// short setup.004, or a full one), is named as what it is; the last
// volume is not blamed.
TEST_F(TrnxTest, AVolumeBeyondTheLastIsNamed) {
    Bytes whole = ReferencePackage({{"a.txt", Pattern(120000, 1)}, {"b.txt", Pattern(60000, 2)}}, Framing::Trailer);
    std::vector<Bytes> volumes = CutIntoVolumes(whole, 65536, "setup.exe");
    ASSERT_EQ(volumes.size(), 4u) << "the package file and three volumes";
    ASSERT_LT(volumes.back().size(), 65536u) << "the last volume is short";
    const std::string package = Path("setup.exe").string();
    for (size_t i = 0; i < volumes.size(); ++i)
        WriteBytes(i == 0 ? package : VolumePath(package, VOLUME_FIRST_NUMBER - 1 + (int)i), volumes[i]);
    Outcome sound = Trnx({"test", package});
    ASSERT_EQ(sound.status, 0) << sound.out << sound.err;

    for (size_t strayLength : {size_t(100), size_t(65536)}) {
        WriteBytes(VolumePath(package, 5), Pattern(strayLength, 3));
        for (const char *verb : {"test", "list", "extract"}) {
            std::vector<std::string> args = {verb, package};
            if (std::string(verb) == "extract") args.insert(args.end(), {"-o", Path("out").string()});
            Outcome run = Trnx(args);
            EXPECT_EQ(run.status, 1) << verb << run.out << run.err;
            EXPECT_EQ(run.err, "trnx: a volume beyond the package's last one (" + VolumePath(package, 4) +
                                   "): " + VolumePath(package, 5) + "\n")
                << verb;
        }
    }
}

// --- Names beyond ASCII ------------------------------------------------------

const std::string kCafe = "caf\xC3\xA9.txt";                  // UTF-8
const std::string kNaive = "na\xC3\xAFve", kAerger = "\xC3\x84rger.txt";
const std::string kEuro = "\xE2\x82\xACuro.txt";             // 0x80 in code page 1252

// The packages of fixtures/ (README.md there), built by trnx build before
// names were decoded: the script's names, and in ZIP framing the local
// headers' names (without the UTF-8 flag), are code page 1252
// ("caf\xE9.txt", "na\xEFve\\\xC4rger.txt", "\x80uro.txt").  They still list
// and extract, the names now in UTF-8.
class OldPackageTest : public TrnxTest, public ::testing::WithParamInterface<const char *> {
  protected:
    std::string Package() const { return std::string(TRNX_FIXTURES) + "/" + GetParam(); }
    // The folder the fixtures were built from.
    void WriteSource(const fs::path &folder) {
        WriteText(folder / kCafe, "caf\xC3\xA9\n");
        WriteText(folder / kNaive / kAerger, "\xC3\x84rger\n");
        WriteText(folder / kEuro, "euro\n");
    }
};
INSTANTIATE_TEST_SUITE_P(Framings, OldPackageTest, ::testing::Values("cp1252-zip.exe", "cp1252-trailer.exe"),
                         [](const auto &info) {
                             return std::string(info.param).find("zip") != std::string::npos ? "Zip" : "Trailer";
                         });

TEST_P(OldPackageTest, ListShowsTheNamesInUtf8) {
    Outcome list = Trnx({"list", Package()});
    EXPECT_EQ(list.status, 0) << list.err;
    for (const std::string &name : {kCafe, kNaive + "\\" + kAerger, kEuro})
        EXPECT_NE(list.out.find("  " + name + "\n"), std::string::npos) << name << "\n" << list.out;
    Outcome json = Trnx({"list", "--json", Package()});
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json j = nlohmann::json::parse(json.out);
    ASSERT_EQ(j["items"].size(), 6u);
    EXPECT_EQ(j["items"][3]["name"], "caf\xC3\xA9.txt");
    EXPECT_EQ(j["items"][4]["name"], "na\xC3\xAFve\\\xC3\x84rger.txt");
    EXPECT_EQ(j["items"][5]["name"], "\xE2\x82\xACuro.txt");
    if (j["framing"] == "zip") {
        EXPECT_EQ(j["items"][3]["zip_name"], "caf\xC3\xA9.txt");
        EXPECT_EQ(j["items"][4]["zip_name"], "na\xC3\xAFve/\xC3\x84rger.txt");
        EXPECT_EQ(j["items"][5]["zip_name"], "\xE2\x82\xACuro.txt");
    }
    Outcome test = Trnx({"test", Package()});
    EXPECT_EQ(test.status, 0) << test.out << test.err;
}

// Extracted by name, '/' or '\' between folder and file: the folder
// written is the folder built (diff -r); a name that is not there is
// refused as the user spelled it.
TEST_P(OldPackageTest, ExtractWritesUtf8NamesTakingEitherSeparator) {
    WriteSource(Path("expected"));
    Outcome all = Trnx({"extract", "-q", Package(), "-o", Path("out").string(), kCafe, kNaive + "/" + kAerger, kEuro});
    ASSERT_EQ(all.status, 0) << all.out << all.err;
    Outcome diff = Shell("diff -r " + ShellQuoted(Path("expected").string()) + " " + ShellQuoted(Path("out").string()));
    EXPECT_EQ(diff.status, 0) << diff.out << diff.err;

    WriteText(Path("one") / kNaive / kAerger, "\xC3\x84rger\n");
    Outcome one = Trnx({"extract", "-q", Package(), "-o", Path("out1").string(), kNaive + "\\" + kAerger});
    ASSERT_EQ(one.status, 0) << one.out << one.err;
    diff = Shell("diff -r " + ShellQuoted(Path("one").string()) + " " + ShellQuoted(Path("out1").string()));
    EXPECT_EQ(diff.status, 0) << diff.out << diff.err;

    Outcome none = Trnx({"extract", "-q", Package(), "-o", Path("out2").string(), kNaive + "/nothing.txt"});
    EXPECT_EQ(none.status, 2) << none.out << none.err;
    EXPECT_NE(none.err.find("no such item: " + kNaive + "/nothing.txt"), std::string::npos) << none.err;
}

// ZIP names: UTF-8 where the local header's flag (bit 11) says so, which
// our writer sets for a name beyond ASCII; code page 1252 without it; a
// flagged name that is not UTF-8 is damage, shown escaped, and its item is
// extracted under its number.  The script is another engine's, so the ZIP
// names are the only names.
TEST_F(TrnxTest, ZipNamesAreDecodedByTheirFlag) {
    Bytes package = ZipPackageOfAnotherEngine();
    struct ZipName {
        std::string raw;
        uint16_t flags;     // as the writer sets them, or forced
        bool force;
    };
    const std::vector<ZipName> names = {
        {"\xC3\xBC" "ber/c\xC3\xB8" "de.txt", ZIP_FLAG_UTF8_NAME, false},  // UTF-8: the writer flags it
        {"plain.txt", 0, false},                                         // ASCII: no flag
        {"caf\xE9.txt", 0, false},                                       // not UTF-8: no flag, code page 1252
        {"bad\xE9.txt", ZIP_FLAG_UTF8_NAME, true},                       // flagged, yet not UTF-8
    };
    for (size_t i = 0; i < names.size(); ++i) {
        Bytes item = EncodeItem(Pattern(50 + i, 300 + (uint32_t)i), Framing::Zip, kLevel, names[i].raw);
        if (names[i].force) StoreLe16(&item[ZIP_FLAGS_AT], names[i].flags);
        EXPECT_EQ(LoadLe16(&item[ZIP_FLAGS_AT]), names[i].flags) << i;
        package.insert(package.end(), item.begin(), item.end());
    }
    WriteBytes(Path("setup.exe"), package);

    Outcome list = Trnx({"list", "--json", Path("setup.exe").string()});
    EXPECT_EQ(list.status, 1) << list.err;
    nlohmann::json j = nlohmann::json::parse(list.out);
    ASSERT_EQ(j["items"].size(), 7u);
    EXPECT_EQ(j["items"][3]["name"], "\xC3\xBC" "ber/c\xC3\xB8" "de.txt");
    EXPECT_EQ(j["items"][4]["name"], "plain.txt");
    EXPECT_EQ(j["items"][5]["name"], "caf\xC3\xA9.txt");
    EXPECT_EQ(j["items"][6]["name"], "item7");
    EXPECT_EQ(j["items"][6]["zip_name"], "bad\\xE9.txt");
    EXPECT_EQ(j["items"][6]["name_known"], false);

    Outcome test = Trnx({"test", Path("setup.exe").string()});
    EXPECT_EQ(test.status, 1) << test.out << test.err;
    EXPECT_NE(test.out.find("its ZIP name bad\\xE9.txt is not UTF-8, though the local header's flag says it is"),
              std::string::npos)
        << test.out;

    Outcome extract = Trnx({"extract", "-q", Path("setup.exe").string(), "-o", Path("out").string()});
    EXPECT_EQ(extract.status, 1) << extract.out << extract.err;
    EXPECT_TRUE(ReadBytes(Path("out") / "\xC3\xBC" "ber" / "c\xC3\xB8" "de.txt") == Pattern(50, 300));
    EXPECT_TRUE(ReadBytes(Path("out") / "caf\xC3\xA9.txt") == Pattern(52, 302));
    EXPECT_FALSE(fs::exists(Path("out") / "item7")) << "a damaged item is left out";
}

// build -> test -> extract through the whole command: a generated folder
// (empty files, blanks, nested folders, 1,000 small files, a 50 MB file)
// built by trnx build with this tree's stub and reference engine (given in
// TRNX_STUB and TRNX_ENGINE; the Win32 tree runs this), then tested and
// extracted, every file compared byte for byte.
TEST_P(TrnxFramingTest, BuildTestExtractOfAGeneratedFolder) {
    const char *stub = std::getenv("TRNX_STUB");
    const char *engine = std::getenv("TRNX_ENGINE");
    if (!stub || !engine) GTEST_SKIP() << "needs TRNX_STUB and TRNX_ENGINE (run from the Win32 tree)";
    std::vector<SourceFile> files = GeneratedFolder(1000);
    files.push_back({"big/data.bin", Pattern(50u << 20, 17)});
    for (const SourceFile &f : files) WriteBytes(Path("payload") / f.name, f.data);
    std::string description = std::string("[package]\ntitle = \"Round trip\"\nlevel = 1\nframing = \"") +
                              (GetParam() == Framing::Zip ? "zip" : "trailer") +
                              "\"\n[install]\nsource = \"payload\"\ntarget = \"C:\\\\Round trip\"\n";
    WriteBytes(Path("package.toml"), Bytes(description.begin(), description.end()));
    Outcome build = Trnx({"build", Path("package.toml").string(), "--stub", stub, "--engine", engine, "-q", "-o",
                          Path("setup.exe").string()});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    Outcome test = Trnx({"test", Path("setup.exe").string()});
    EXPECT_EQ(test.status, 0) << test.out << test.err;
    EXPECT_NE(test.out.find("all " + std::to_string(files.size() + 3) + " items OK"), std::string::npos) << test.out;
    Outcome extract = Trnx({"extract", "-q", Path("setup.exe").string(), "-o", Path("out").string()});
    ASSERT_EQ(extract.status, 0) << extract.out << extract.err;
    for (const SourceFile &f : files) {
        ASSERT_TRUE(fs::is_regular_file(Path("out") / f.name)) << f.name;
        EXPECT_TRUE(ReadBytes(Path("out") / f.name) == f.data) << f.name << " differs";
    }
    EXPECT_TRUE(ReadBytes(Path("out/engine.dll")) == ReadBytes(engine));
}

}  // namespace
