// The reference engine: its script reader on its own, and whole packages
// under Windows (built by CMakeLists.txt from the stub, the engine and the
// scripts of this folder): a silent install with /D= puts the files in
// place byte for byte and logs them; the boxed run shows the script's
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
    // The second file's CRC-32 is wrong; the first is already in place by
    // then and must be taken back, with the folders the run made.
    ProbeResult r = Run("ref_broken", "/S /D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_TRUE(r.boxes.empty());
    ExpectNothingWritten();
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
        "file a.txt\nFile sub/b.txt\n; another comment\nmessage one\nmessage\nmessage three";
    InstallScript s;
    char why[SCRIPT_WHY_ROOM];
    ASSERT_EQ(ParseInstallScript(text.data(), (long)text.size(), &s, why), 0) << why;
    EXPECT_STREQ(s.szTitle, "My Product");
    EXPECT_STREQ(s.szTarget, "%ProgramFiles%\\My Product");
    ASSERT_EQ(s.nFiles, 2);
    EXPECT_STREQ(s.aszFiles[0], "a.txt");
    EXPECT_STREQ(s.aszFiles[1], "sub\\b.txt");
    EXPECT_STREQ(s.szMessage, "one\n\nthree");
    EXPECT_STREQ(s.szLog, "install.log");
}

TEST(InstallScript, RefusesFaultyScriptsWithTheirLine) {
    struct Case {
        std::string text;
        int line;
    } cases[] = {
        {"file a\nfile ..\\b", 2},
        {"file a/../../b", 1},
        {"file C:\\b", 1},
        {"file c:b", 1},
        {"file \\b", 1},
        {"file //server/share/b", 1},
        {"file a\\\\b", 1},
        {"file a\\.\\b", 1},
        {"file .. ", 1},
        {"file a\\...\\b", 1},
        {"file nul.txt", 1},
        {"file COM1", 1},
        {"file a:stream", 1},
        {"file a?b", 1},
        {"file a\tb\nbogus x", 1},
        {"frobnicate now", 1},
        {"file", 1},
        {"title", 1},
        {std::string("file a\0b", 8), 1},
        {"# nothing", -1},
        {"", -1},
        {"file a.txt\nfile A.TXT", -1},
        {"file a.txt\nlog a.txt", -1},
        {"file " + std::string(300, 'x'), 1},
        {std::string(2000, 'x'), 1},
        {Repeat("file a\n", 1) + "file b\nfile c\nfile d\nfile e\nfile f\nfile g\nfile h\nfile i\nfile j\nfile k", 11},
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
    const char text[] = "file a.txt\nfile b.tx\xFF\xFF";
    InstallScript s;
    char why[SCRIPT_WHY_ROOM];
    ASSERT_EQ(ParseInstallScript(text, 20, &s, why), 0) << why;
    EXPECT_STREQ(s.aszFiles[1], "b.tx");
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
