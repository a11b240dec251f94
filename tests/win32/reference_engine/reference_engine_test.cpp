// The reference engine: its script reader on its own, and whole packages
// under Windows (built by CMakeLists.txt from the stub, the engine and the
// scripts of this folder): a silent install with /D= puts the files in
// place byte for byte and logs them, also for many files, empty ones and
// names with blanks; the boxed run shows the script's
// message; scripts that name paths outside the target, or that are not
// scripts at all, are refused before anything is written; a damaged item
// fails the run and leaves nothing behind.
#include "tests/win32/common/message_box_probe.h"
#include "engine/reference/install_script.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Dir() { return ProgramDirectory(); }
std::string Package(const char *name) { return Dir() + name + ".exe"; }

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
const std::string kAlpha = Repeat("alpha 0123456789\r\n", 3000);
const std::string kBeta = Repeat("beta: the quick brown fox jumps over the lazy dog\n", 2000);

unsigned long Crc32(const std::string &data) {
    unsigned long crc = 0xFFFFFFFFul;
    for (unsigned char b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1ul)));
    }
    return ~crc & 0xFFFFFFFFul;
}

// Every file and folder under `dir`, as relative names.
void ListTree(const std::string &dir, const std::string &prefix, std::vector<std::string> *out) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        out->push_back(prefix + name);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ListTree(dir + "\\" + name, prefix + name + "\\", out);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

void RemoveTree(const std::string &dir) {
    std::vector<std::string> names;
    ListTree(dir, "", &names);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        std::string path = dir + "\\" + *it;
        if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
    }
    RemoveDirectoryA(dir.c_str());
}

class ReferencePackage : public ::testing::Test {
  protected:
    void SetUp() override {
        work_ = Dir() + "run-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        RemoveTree(work_);
        CreateDirectoryA(work_.c_str(), nullptr);
        // A blank in the folder's name: /D= runs to the end of the tail.
        target_ = work_ + "\\target folder";
        DeleteFileA("C:\\trnx-escaped.txt");
    }
    ProbeResult Run(const char *package, const std::string &tail, int boxes = 2) {
        return RunAndAnswerBoxes("\"" + Package(package) + "\" " + tail, boxes, 120000, work_.c_str());
    }
    // Nothing at all was written: no target folder, and nothing beside it.
    void ExpectNothingWritten() {
        EXPECT_FALSE(Exists(target_));
        std::vector<std::string> names;
        ListTree(work_, "", &names);
        EXPECT_TRUE(names.empty()) << names.front();
        EXPECT_FALSE(Exists("C:\\trnx-escaped.txt"));
        EXPECT_FALSE(Exists(Dir() + "escaped.txt"));
    }
    std::string work_, target_;
};

TEST_F(ReferencePackage, SilentInstallPutsEveryFileInPlaceAndLogsIt) {
    for (const char *package : {"ref_good", "ref_zip"}) {
        SCOPED_TRACE(package);
        RemoveTree(target_);
        ProbeResult r = Run(package, "/S /D=" + target_);
        ASSERT_TRUE(r.exited);
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_EQ(ReadFile(target_ + "\\alpha.txt"), kAlpha);
        EXPECT_EQ(ReadFile(target_ + "\\nested\\deeper\\beta.bin"), kBeta);
        char line[128];
        std::string expected = "# Installation log of Reference Test\r\n# folder\t" + target_ +
                               "\r\n# name\tbytes\tcrc-32\r\n";
        snprintf(line, sizeof line, "alpha.txt\t%u\t%08lX\r\n", (unsigned)kAlpha.size(), Crc32(kAlpha));
        expected += line;
        snprintf(line, sizeof line, "nested\\deeper\\beta.bin\t%u\t%08lX\r\n", (unsigned)kBeta.size(), Crc32(kBeta));
        expected += line;
        EXPECT_EQ(ReadFile(target_ + "\\logs\\install.log"), expected);
        std::vector<std::string> names;
        ListTree(target_, "", &names);
        EXPECT_EQ(names.size(), 6u) << "the files, their folders and the log, nothing else";
        EXPECT_FALSE(Exists("C:\\trnx-reference-default")) << "/D= wins over the script's target";
    }
}

// Regenerates what CMakeLists.txt wrote for ref_many: file i of kManyFiles.
const int kManyFiles = 30;
std::string ManyName(int i) {
    return "d" + std::to_string(i % 3) + "\\sub " + std::to_string(i % 2) + "\\f " + std::to_string(i) + ".txt";
}
std::string ManyContent(int i) { return i % 7 == 0 ? "" : Repeat("line " + std::to_string(i) + "\n", i * 40); }

TEST_F(ReferencePackage, ManyFilesEmptyOnesAndBlanksInNamesAllArrive) {
    ProbeResult r = Run("ref_many", "/S /D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0u);
    for (int i = 0; i < kManyFiles; ++i) {
        SCOPED_TRACE(ManyName(i));
        ASSERT_TRUE(Exists(target_ + "\\" + ManyName(i)));
        EXPECT_EQ(ReadFile(target_ + "\\" + ManyName(i)), ManyContent(i));
    }
    std::vector<std::string> names;
    ListTree(target_, "", &names);
    // The files, 3 folders with 2 subfolders each, and the log.
    EXPECT_EQ(names.size(), (size_t)kManyFiles + 3 + 6 + 1);
}

TEST_F(ReferencePackage, InstallWithWindowsEndsWithTheScriptsMessage) {
    ProbeResult r = Run("ref_good", "/D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0u);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].caption, "Reference Test");
    EXPECT_EQ(r.boxes[0].text, "Installed in " + target_ + ".\nGoodbye.");
    EXPECT_EQ(ReadFile(target_ + "\\alpha.txt"), kAlpha);
    EXPECT_EQ(ReadFile(target_ + "\\nested\\deeper\\beta.bin"), kBeta);
}

TEST_F(ReferencePackage, EscapingNamesAreRefusedBeforeAnythingIsWritten) {
    for (const char *package : {"ref_dotdot", "ref_drive"}) {
        SCOPED_TRACE(package);
        ProbeResult r = Run(package, "/S /D=" + target_);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 3u);
        EXPECT_TRUE(r.boxes.empty());
        ExpectNothingWritten();
    }
}

TEST_F(ReferencePackage, RefusalIsExplainedInABoxNamingTheLine) {
    ProbeResult r = Run("ref_dotdot", "/D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 3u);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].caption, "Escape Test");
    EXPECT_NE(r.boxes[0].text.find("Line 3:"), std::string::npos) << r.boxes[0].text;
    ExpectNothingWritten();
}

TEST_F(ReferencePackage, ScriptsThatDoNotFitThePackageAreRefused) {
    // Binary data as the script, and a script naming more files than the
    // package holds.
    for (const char *package : {"ref_garbage", "ref_toomany"}) {
        SCOPED_TRACE(package);
        ProbeResult r = Run(package, "/S /D=" + target_);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 3u);
        ExpectNothingWritten();
    }
}

TEST_F(ReferencePackage, DamagedItemFailsTheRunAndLeavesNothingBehind) {
    // The second file's CRC-32 is wrong (ref_broken), or its script line
    // gives a sound item the wrong length and CRC-32 (ref_wrongline); the
    // first is already in place by then and must be taken back, with the
    // folders the run made.
    for (const char *package : {"ref_broken", "ref_wrongline"}) {
        SCOPED_TRACE(package);
        ProbeResult r = Run(package, "/S /D=" + target_);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 1u);
        EXPECT_TRUE(r.boxes.empty());
        ExpectNothingWritten();
    }
}

TEST_F(ReferencePackage, DamagedItemIsReportedWhenNotSilent) {
    ProbeResult r = Run("ref_broken", "/D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1u);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].text.rfind("The package is damaged: nested\\deeper\\beta.bin", 0), 0u) << r.boxes[0].text;
    ExpectNothingWritten();
}

TEST_F(ReferencePackage, ClosingTheBackgroundAndConfirmingStopsTheInstallation) {
    // The system close command reaches the background while the splash
    // stands (three seconds from its start); the engine asks, the answer is
    // Yes, and the run ends with result 2 having written nothing.
    std::string line = "\"" + Package("ref_good") + "\" /D=" + target_;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, work_.c_str(), &si, &pi));
    bool closed = false;
    std::string question;
    for (int i = 0; i < 6000 && WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT; ++i) {
        if (!closed) {
            HWND background = FindProcessWindow(pi.dwProcessId, "TRNXInstall");
            char caption[128] = "";
            if (background) GetWindowTextA(background, caption, sizeof caption);
            if (std::string(caption) == "Reference Test Setup") {
                PostMessageA(background, WM_SYSCOMMAND, SC_CLOSE, 0);
                closed = true;
            }
        } else if (HWND box = FindProcessWindow(pi.dwProcessId, "#32770")) {
            Sleep(100);
            char text[256] = "";
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            question = text;
            PostMessageA(box, WM_COMMAND, IDYES, 0);
            for (int k = 0; k < 100 && IsWindow(box) && IsWindowVisible(box); ++k) Sleep(20);
        }
    }
    DWORD code = 99;
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_TRUE(closed);
    EXPECT_EQ(question, "Do you want to stop the installation of Reference Test?");
    EXPECT_EQ(code, 2u);
    ExpectNothingWritten();
}

// The script reader on its own.
TEST(InstallScript, ReadsKeywordsAndDefaults) {
    const std::string text =
        "# comment\r\n\r\n  TITLE   My Product  \r\ntarget %ProgramFiles%\\My Product\r\n"
        "file 120 300 0A1B2C3D a.txt\nFile  2147483647\t4000000 ffffffff  sub/my b.txt \n"
        "file 0 0 00000000 empty\n; another comment\nmessage one\nmessage\nmessage three";
    InstallScript s;
    char why[SCRIPT_WHY_ROOM];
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
    EXPECT_STREQ(s.szMessage, "one\n\nthree");
    EXPECT_STREQ(s.szLog, "install.log");
}

TEST(InstallScript, TakesAnyNumberOfFiles) {
    std::string text;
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        InstallScript s;
        char why[SCRIPT_WHY_ROOM] = "";
        EXPECT_EQ(ParseInstallScript(c.text.data(), (long)c.text.size(), &s, why), c.line);
        EXPECT_NE(why[0], '\0');
    }
}

TEST(InstallScript, NeverReadsPastTheGivenLength) {
    // The script ends inside a line; what follows in memory is not read.
    const char text[] = "file 1 1 0 a.txt\nfile 1 1 0 b.tx\xFF\xFF";
    InstallScript s;
    char why[SCRIPT_WHY_ROOM];
    ASSERT_EQ(ParseInstallScript(text, 32, &s, why), 0) << why;
    EXPECT_STREQ(s.files[1].szName, "b.tx");
    EXPECT_EQ(ParseInstallScript(nullptr, 100, &s, why), -1);
    EXPECT_EQ(ParseInstallScript(text, -5, &s, why), -1);
}

TEST(InstallScript, AbsoluteFolders) {
    for (const char *ok : {"C:\\", "c:/x", "D:\\Program Files\\Thing", "\\\\server\\share\\x", "C:\\a\\\\b\\"})
        EXPECT_TRUE(IsAbsoluteFolder(ok)) << ok;
    for (const char *bad : {"", "x", "relative\\x", "C:", "C:x", "\\x", "C:\\a\\..\\b", "\\\\?\\C:\\x",
                            "\\\\.\\pipe\\x", "C:\\a|b", "C:\\nul"})
        EXPECT_FALSE(IsAbsoluteFolder(bad)) << bad;
}

}  // namespace
