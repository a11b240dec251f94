// trnx sign, run as a user runs it, with osslsigncode and a throw-away
// certificate: what it refuses, what it leaves alone, what it keeps.  The
// package's stub image is the smallest PE image osslsigncode signs (headers
// and one section of filler) carrying the payload marker, so these run
// without a Win32 build; the Win32 tree signs real installers
// (tests/win32/delivery).
#include "package/bytes.h"
#include "package/format.h"
#include "tools/library/bitmap.h"
#include "tools/library/package_writer.h"
#include "tests/native/common/command_test.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace command_test;
using namespace trnx;
using namespace trnx::lib;
using Bytes = std::vector<uint8_t>;

// A PE32 image of 4096 bytes: DOS header, PE header at 0x80, an optional
// header of 224 bytes with 16 data directories (the certificate table
// among them), one section; the payload marker and offset word at byte 100
// (FakeStub), inside the DOS stub that nothing reads.
Bytes SignableStub() {
    Bytes image = FakeStub(4096);
    const size_t pe = 0x80, optional = pe + 24, section = optional + 224;
    std::fill(image.begin(), image.begin() + 0x40, 0);
    std::fill(image.begin() + pe, image.begin() + section + 40, 0);
    image[0] = 'M';
    image[1] = 'Z';
    StoreLe32(&image[0x3C], pe);
    image[pe] = 'P';
    image[pe + 1] = 'E';
    StoreLe16(&image[pe + 4], 0x014C);       // i386
    StoreLe16(&image[pe + 6], 1);            // one section
    StoreLe16(&image[pe + 20], 224);         // optional header size
    StoreLe16(&image[pe + 22], 0x0102);      // executable, 32-bit
    StoreLe16(&image[optional], 0x010B);     // PE32
    StoreLe32(&image[optional + 32], 0x1000);  // section alignment
    StoreLe32(&image[optional + 36], 0x200);   // file alignment
    StoreLe32(&image[optional + 56], 0x2000);  // size of image
    StoreLe32(&image[optional + 60], 0x200);   // size of headers
    StoreLe16(&image[optional + 68], 2);       // GUI subsystem
    StoreLe32(&image[optional + 92], 16);      // data directories
    const char name[] = ".text";
    std::copy(name, name + 5, image.begin() + (long)section);
    StoreLe32(&image[section + 8], 0x200);     // virtual size
    StoreLe32(&image[section + 12], 0x1000);   // virtual address
    StoreLe32(&image[section + 16], 0x200);    // raw size
    StoreLe32(&image[section + 20], 0x200);    // raw offset
    return image;
}

// A package that tests sound, its expected size set (entry 13).
Bytes SoundPackage(PackageLayout *layout = nullptr) {
    PackageContents contents;
    contents.checkArchiveSize = true;
    DibFormat format;
    format.width = 8;
    format.height = 2;
    format.bitCount = 4;
    contents.splash = PackedDib(format, std::vector<uint32_t>(16, 0x808080), Bytes(8, 0x12));
    const std::string script = "[another engine's script]\n";
    contents.script.assign(script.begin(), script.end());
    contents.engine.resize(20000);
    for (size_t i = 0; i < contents.engine.size(); ++i) contents.engine[i] = (uint8_t)(i * 7 % 251);
    contents.extraItems = {Bytes(5000, 'x')};
    return BuildPackage(SignableStub(), contents, layout);
}

class TrnxSign : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v osslsigncode >/dev/null 2>&1 && command -v openssl >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs osslsigncode and openssl";
        Outcome made = Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=trnx-sign-test "
                             "-keyout key.pem -out cert.pem");
        ASSERT_EQ(made.status, 0) << made.err;
    }
    Outcome Trnx(const std::vector<std::string> &args) {
        std::string command = ShellQuoted(Env("TRNX"));
        for (const std::string &a : args) command += " " + ShellQuoted(a);
        return Shell(command);
    }
    Outcome Shell(const std::string &command) {
        return RunShell("cd " + ShellQuoted(dir_.string()) + " && " + command, dir_);
    }
    Outcome Sign(const fs::path &package, const std::vector<std::string> &more = {}) {
        std::vector<std::string> args = {"sign", package.string(), "--cert", (dir_ / "cert.pem").string(),
                                         "--key", (dir_ / "key.pem").string()};
        args.insert(args.end(), more.begin(), more.end());
        return Trnx(args);
    }
    // The folder's entries, sorted, without the command's output files.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_)) {
            std::string name = entry.path().filename().string();
            if (name != "stdout" && name != "stderr") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static unsigned Mode(const fs::path &path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (unsigned)(st.st_mode & 07777) : 0u;
    }

    ScratchFolder scratch_;
    const fs::path dir_ = scratch_.path();
};

// The stand-in stub signs, and the signed package tests sound: the ground
// the other tests stand on.
TEST_F(TrnxSign, SignsASoundPackage) {
    WriteBytes(dir_ / "setup.exe", SoundPackage());
    Outcome signedRun = Sign(dir_ / "setup.exe", {"-o", (dir_ / "signed.exe").string()});
    ASSERT_EQ(signedRun.status, 0) << signedRun.out << signedRun.err;
    Outcome test = Trnx({"test", (dir_ / "signed.exe").string()});
    EXPECT_EQ(test.status, 0) << test.out << test.err;
    EXPECT_NE(test.out.find("equals the signed length"), std::string::npos) << test.out;
}

// A package cut inside item 3 (test: exit 1) is refused with exit 1 naming
// the item, and nothing is written: signing it would set entry 13 to the
// cut length and hide the cut from the stub.
TEST_F(TrnxSign, RefusesADamagedPackageAndWritesNothing) {
    PackageLayout layout;
    Bytes package = SoundPackage(&layout);
    package.resize(layout.itemOffsets[2] + layout.itemSizes[2] / 2);
    WriteBytes(dir_ / "cut.exe", package);
    fs::permissions(dir_ / "cut.exe", fs::perms(0755));
    const std::vector<std::string> before = {"cert.pem", "cut.exe", "key.pem"};
    ASSERT_EQ(Entries(), before);

    Outcome toNew = Sign(dir_ / "cut.exe", {"-o", (dir_ / "signed.exe").string()});
    EXPECT_EQ(toNew.status, 1) << toNew.out << toNew.err;
    EXPECT_EQ(toNew.err.rfind("trnx: damaged, not signed: item 3 (engine.dll) at offset " +
                                  std::to_string(layout.itemOffsets[2]) + ": cut short",
                              0),
              0u)
        << toNew.err;
    EXPECT_EQ(Entries(), before);

    Outcome inPlace = Sign(dir_ / "cut.exe");
    EXPECT_EQ(inPlace.status, 1) << inPlace.out << inPlace.err;
    EXPECT_NE(inPlace.err.find("item 3 (engine.dll)"), std::string::npos) << inPlace.err;
    EXPECT_TRUE(ReadBytes(dir_ / "cut.exe") == package) << "the package is left as it was";
    EXPECT_EQ(Entries(), before);
}

// Files of the user's under the names sign once used for its temporary
// files, a link to another file among them, are neither followed,
// overwritten nor removed, whether the signing succeeds or fails.
TEST_F(TrnxSign, LeavesTheUsersFilesBesideTheOutputAlone) {
    WriteBytes(dir_ / "setup.exe", SoundPackage());
    WriteText(dir_ / "victim.txt", "the user's own file");
    fs::create_symlink(dir_ / "victim.txt", dir_ / "signed.exe.trnx-unsigned");
    fs::create_symlink(dir_ / "victim.txt", dir_ / "signed.exe.trnx-signed");
    WriteText(dir_ / "signed.exe.trnx-sign.log", "the user's log");
    const std::vector<std::string> before = {"cert.pem",         "key.pem",
                                             "setup.exe",        "signed.exe.trnx-sign.log",
                                             "signed.exe.trnx-signed", "signed.exe.trnx-unsigned",
                                             "victim.txt"};
    ASSERT_EQ(Entries(), before);
    for (bool good : {true, false}) {
        SCOPED_TRACE(good ? "signed" : "osslsigncode fails");
        if (!good) WriteText(dir_ / "bad.pem", "not a key\n");
        Outcome run = Trnx({"sign", (dir_ / "setup.exe").string(), "--cert", (dir_ / "cert.pem").string(), "--key",
                            (dir_ / (good ? "key.pem" : "bad.pem")).string(), "-o", (dir_ / "signed.exe").string()});
        EXPECT_EQ(run.status, good ? 0 : 2) << run.out << run.err;
        EXPECT_EQ(ReadText(dir_ / "victim.txt"), "the user's own file");
        EXPECT_EQ(ReadText(dir_ / "signed.exe.trnx-sign.log"), "the user's log");
        EXPECT_TRUE(fs::is_symlink(dir_ / "signed.exe.trnx-unsigned"));
        EXPECT_TRUE(fs::is_symlink(dir_ / "signed.exe.trnx-signed"));
        std::vector<std::string> after = before;
        after.push_back("signed.exe");
        if (!good) after.push_back("bad.pem");
        std::sort(after.begin(), after.end());
        EXPECT_EQ(Entries(), after) << "only the signed package is new";
    }
}

// The signed package keeps the package's permissions, in place and under
// a new name: an installer stays executable.
TEST_F(TrnxSign, KeepsThePackagesMode) {
    for (unsigned mode : {0755u, 0640u}) {
        SCOPED_TRACE(mode);
        WriteBytes(dir_ / "setup.exe", SoundPackage());
        fs::permissions(dir_ / "setup.exe", fs::perms(mode));
        Outcome inPlace = Sign(dir_ / "setup.exe");
        ASSERT_EQ(inPlace.status, 0) << inPlace.err;
        EXPECT_EQ(Mode(dir_ / "setup.exe"), mode);
        fs::remove(dir_ / "other.exe");
        Outcome toNew = Sign(dir_ / "setup.exe", {"-o", (dir_ / "other.exe").string()});
        ASSERT_EQ(toNew.status, 0) << toNew.err;
        EXPECT_EQ(Mode(dir_ / "other.exe"), mode);
    }
}

// When osslsigncode fails, its own reason is passed on, without the bare
// "Failed" it ends with and the library's error stack.
TEST_F(TrnxSign, SaysWhyOsslsigncodeFailed) {
    WriteBytes(dir_ / "setup.exe", SoundPackage());
    WriteText(dir_ / "bad.pem", "not a key\n");
    Outcome run = Trnx({"sign", (dir_ / "setup.exe").string(), "--cert", (dir_ / "cert.pem").string(), "--key",
                        (dir_ / "bad.pem").string(), "-o", (dir_ / "signed.exe").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("trnx: osslsigncode failed: Failed to decode private key file: " +
                                (dir_ / "bad.pem").string(),
                            0),
              0u)
        << run.err;
    EXPECT_EQ(run.err.find(":error:"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line\n" << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "signed.exe"));
}

}  // namespace
