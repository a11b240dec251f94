// The reference engine in whole packages under Windows (built by
// CMakeLists.txt from the stub, the engine and the scripts of this folder):
// a silent install with /D= puts the files in place byte for byte and logs
// them, also for many files, empty ones and names with blanks; the boxed
// run shows the script's message; one table of silent runs gives each
// package's result and what it leaves: scripts that name paths outside the
// target, or that are not scripts at all, are refused before anything is
// written, a damaged item fails the run and leaves nothing behind; the
// script's empty folders are made and logged, and a failed run takes back
// those it made and no other; a splash that waits stands past its timer until it is clicked.  The script
// reader on its own is tested natively (tests/native/engine).
#include "engine/reference/engine_results.h"
#include "tests/win32/common/message_box_probe.h"
#include "tests/win32/common/test_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Every file and folder under `dir` with its contents ("<folder>" for a
// folder): what a user would find there.
std::map<std::string, std::string> Snapshot(const std::string &dir) {
    std::vector<std::string> names;
    ListTree(dir, "", &names);
    std::map<std::string, std::string> out;
    for (const std::string &name : names) {
        std::string path = dir + "\\" + name;
        bool folder = GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY;
        out[name] = folder ? "<folder>" : ReadText(path);
    }
    return out;
}

// Makes `link` (a new, empty folder) a junction to the folder `to`, as
// mklink /J does: a mount-point reparse point with the target's NT path.
// True when the link is in place and shows as a reparse point.
bool MakeJunction(const std::string &link, const std::string &to) {
    if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
    HANDLE h = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring target = L"\\??\\";
    for (char c : to) target += (wchar_t)(unsigned char)c;
    const size_t bytes = target.size() * sizeof(wchar_t);
    // The mount-point record: tag, data length, reserved, then the
    // substitute and print names' offsets and lengths, then the names,
    // each ended by a NUL character.
    std::vector<BYTE> data(8 + 8 + bytes + 2 + 2, 0);
    auto put16 = [&](size_t at, size_t v) { data[at] = (BYTE)v, data[at + 1] = (BYTE)(v >> 8); };
    const DWORD kMountPoint = 0xA0000003;
    memcpy(&data[0], &kMountPoint, 4);
    put16(4, data.size() - 8);
    put16(8, 0);
    put16(10, bytes);
    put16(12, bytes + 2);
    put16(14, 0);
    memcpy(&data[16], target.data(), bytes);
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(h, 0x000900A4 /* FSCTL_SET_REPARSE_POINT */, data.data(), (DWORD)data.size(), nullptr,
                              0, &returned, nullptr);
    CloseHandle(h);
    DWORD attributes = GetFileAttributesA(link.c_str());
    return ok && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Where a run that does not finish leaves its log.
std::string FailedLogPath() {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + "trnx-failed-install.log";
}

class ReferencePackage : public ::testing::Test {
  protected:
    void SetUp() override {
        work_ = FreshTestFolder();
        // A blank in the folder's name: /D= runs to the end of the tail.
        target_ = work_ + "\\target folder";
        DeleteFileA("C:\\trnx-escaped.txt");
        DeleteFileA(FailedLogPath().c_str());
    }
    ProbeResult Run(const char *package, const std::string &tail, int boxes = 2) {
        return RunAndAnswerBoxes("\"" + PackagePath(package) + "\" " + tail, boxes, 120000, work_.c_str());
    }
    // Nothing at all was written: no target folder, and nothing beside it.
    void ExpectNothingWritten() {
        EXPECT_FALSE(FileExists(target_));
        std::vector<std::string> names;
        ListTree(work_, "", &names);
        EXPECT_TRUE(names.empty()) << names.front();
        EXPECT_FALSE(FileExists("C:\\trnx-escaped.txt"));
        EXPECT_FALSE(FileExists(ProgramDirectory() + "escaped.txt"));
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
        EXPECT_EQ(r.exitCode, (DWORD)RESULT_INSTALLED);
        EXPECT_EQ(ReadText(target_ + "\\alpha.txt"), kAlpha);
        EXPECT_EQ(ReadText(target_ + "\\nested\\deeper\\beta.bin"), kBeta);
        char line[128];
        std::string expected = "# Installation log of Reference Test\r\n# folder\t" + target_ +
                               "\r\n# name\tbytes\tcrc-32\r\n";
        snprintf(line, sizeof line, "alpha.txt\t%u\t%08lX\r\n", (unsigned)kAlpha.size(), Crc32(kAlpha));
        expected += line;
        snprintf(line, sizeof line, "nested\\deeper\\beta.bin\t%u\t%08lX\r\n", (unsigned)kBeta.size(), Crc32(kBeta));
        expected += line;
        EXPECT_EQ(ReadText(target_ + "\\logs\\install.log"), expected);
        std::vector<std::string> names;
        ListTree(target_, "", &names);
        EXPECT_EQ(names.size(), 6u) << "the files, their folders and the log, nothing else";
        EXPECT_FALSE(FileExists("C:\\trnx-reference-default")) << "/D= wins over the script's target";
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
    EXPECT_EQ(r.exitCode, (DWORD)RESULT_INSTALLED);
    for (int i = 0; i < kManyFiles; ++i) {
        SCOPED_TRACE(ManyName(i));
        ASSERT_TRUE(FileExists(target_ + "\\" + ManyName(i)));
        EXPECT_EQ(ReadText(target_ + "\\" + ManyName(i)), ManyContent(i));
    }
    std::vector<std::string> names;
    ListTree(target_, "", &names);
    // The files, 3 folders with 2 subfolders each, and the log.
    EXPECT_EQ(names.size(), (size_t)kManyFiles + 3 + 6 + 1);
}

TEST_F(ReferencePackage, InstallWithWindowsEndsWithTheScriptsMessage) {
    ProbeResult r = Run("ref_good", "/D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, (DWORD)RESULT_INSTALLED);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].caption, "Reference Test");
    EXPECT_EQ(r.boxes[0].text, "Installed in " + target_ + ".\nGoodbye.");
    EXPECT_EQ(ReadText(target_ + "\\alpha.txt"), kAlpha);
    EXPECT_EQ(ReadText(target_ + "\\nested\\deeper\\beta.bin"), kBeta);
}

// A silent run of one package of this folder into the target folder, and
// how it must end: the engine's result, no box, and either one file in
// place with its bytes, or nothing written at all.
struct Outcome {
    const char *name;          // the result, then what the package holds
    const char *package;
    bool quotedWhole;          // the tail's /D= quoted whole, "/D=<folder>"
    DWORD result;
    const char *installed;     // a file the run puts in the target; null: nothing is written
    std::string contents;      // that file's bytes
};

const Outcome kOutcomes[] = {
    // Names that escape the target are refused before anything is written.
    {"ScriptRefused_DotDotInAName", "ref_dotdot", false, RESULT_SCRIPT_REFUSED, nullptr, ""},
    {"ScriptRefused_DriveInAName", "ref_drive", false, RESULT_SCRIPT_REFUSED, nullptr, ""},
    // Scripts that do not fit the package: binary data as the script, and
    // a script naming more files than the package holds.
    {"ScriptRefused_NotText", "ref_garbage", false, RESULT_SCRIPT_REFUSED, nullptr, ""},
    {"ScriptRefused_MoreFilesThanThePackageHolds", "ref_toomany", false, RESULT_SCRIPT_REFUSED, nullptr, ""},
    // The log named like the folder that docs\a.txt needs: refused before
    // anything is written; the same package with the log apart installs.
    {"ScriptRefused_LogNamedLikeANeededFolder", "ref_log_clash", false, RESULT_SCRIPT_REFUSED, nullptr, ""},
    {"Installed_LogApartFromTheFolder", "ref_log_apart", false, RESULT_INSTALLED, "docs\\a.txt", kAlpha},
    // The second file's CRC-32 is wrong (ref_broken), or its script line
    // gives a sound item the wrong length and CRC-32 (ref_wrongline); the
    // first is already in place by then and must be taken back, with the
    // folders the run made.
    {"ItemFailed_BrokenCrc", "ref_broken", false, RESULT_ITEM_FAILED, nullptr, ""},
    {"ItemFailed_ScriptLineDisagreesWithTheItem", "ref_wrongline", false, RESULT_ITEM_FAILED, nullptr, ""},
    // The decoder's final lookup asks DiskPrompt(0, 0): no sign of a
    // package cut short.
    {"Installed_LastLookupReachesPastTheData", "ref_final_lookup", false, RESULT_INSTALLED, "digits.txt",
     Repeat("0123456789", 282)},
    // As Wine and many launchers pass an argument that holds blanks.
    {"Installed_FolderQuotedWhole", "ref_good", true, RESULT_INSTALLED, "alpha.txt", kAlpha},
};

class ReferenceEngineOutcome : public ReferencePackage, public ::testing::WithParamInterface<Outcome> {};

TEST_P(ReferenceEngineOutcome, SilentRunEndsWithItsResult) {
    const Outcome &c = GetParam();
    std::string tail = c.quotedWhole ? "/S \"/D=" + target_ + "\"" : "/S /D=" + target_;
    ProbeResult r = Run(c.package, tail);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, c.result);
    EXPECT_TRUE(r.boxes.empty()) << r.boxes[0].text;
    if (c.installed == nullptr) {
        ExpectNothingWritten();
    } else {
        EXPECT_EQ(ReadText(target_ + "\\" + c.installed), c.contents);
        EXPECT_FALSE(FileExists("C:\\trnx-reference-default")) << "/D= wins over the script's target";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReferenceEngineOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const ::testing::TestParamInfo<Outcome> &info) { return std::string(info.param.name); });

TEST_F(ReferencePackage, RefusalIsExplainedInABoxNamingTheLine) {
    ProbeResult r = Run("ref_dotdot", "/D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, (DWORD)RESULT_SCRIPT_REFUSED);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].caption, "Escape Test");
    EXPECT_NE(r.boxes[0].text.find("Line 3:"), std::string::npos) << r.boxes[0].text;
    ExpectNothingWritten();
}

TEST_F(ReferencePackage, DamagedItemIsReportedWhenNotSilent) {
    ProbeResult r = Run("ref_broken", "/D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, (DWORD)RESULT_ITEM_FAILED);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].text.rfind("The package is damaged: nested\\deeper\\beta.bin", 0), 0u) << r.boxes[0].text;
    ExpectNothingWritten();
}

TEST_F(ReferencePackage, AFailedRunPutsBackWhatTheUserHadAndRemovesOnlyItsOwn) {
    // The target already holds the user's alpha.txt, and a folder "nested"
    // of the user's with a file in it.  The run replaces alpha.txt, makes
    // nested\deeper, then fails on beta.bin: the user's files come back
    // byte for byte, their folder stays, the run's own folder goes.
    for (const char *package : {"ref_broken", "ref_wrongline"}) {
        SCOPED_TRACE(package);
        RemoveTree(target_);
        CreateDirectoryA(target_.c_str(), nullptr);
        CreateDirectoryA((target_ + "\\nested").c_str(), nullptr);
        WriteText(target_ + "\\alpha.txt", "the user's own alpha");
        WriteText(target_ + "\\nested\\mine.txt", "mine");
        std::map<std::string, std::string> before = Snapshot(target_);
        ProbeResult r = Run(package, "/S /D=" + target_);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, (DWORD)RESULT_ITEM_FAILED);
        EXPECT_EQ(Snapshot(target_), before);
    }
}

// The script's empty folders are made, with the folders on their way, and
// listed in the log after the files as comment lines.
TEST_F(ReferencePackage, EmptyFoldersAreMadeAndLogged) {
    ProbeResult r = Run("ref_folders", "/S /D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, (DWORD)RESULT_INSTALLED);
    std::map<std::string, std::string> after = Snapshot(target_);
    for (const char *folder : {"empty", "nested\\made", "nested\\made\\deep", "kept"})
        EXPECT_EQ(after[folder], "<folder>") << folder;
    EXPECT_EQ(after["nested\\deeper\\beta.bin"], kBeta);
    // The files, their folders, the log, and the four folders above.
    EXPECT_EQ(after.size(), 10u);
    std::string log = ReadText(target_ + "\\logs\\install.log");
    const std::string tail = "# empty folder\tempty\\\r\n# empty folder\tnested\\made\\deep\\\r\n"
                             "# empty folder\tkept\\\r\n";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
}

// A run that fails after making the empty folders takes back those it
// made, and only those: a folder of the script that existed before stays,
// and so does a folder of the user's on the way.
TEST_F(ReferencePackage, AFailedRunRemovesTheEmptyFoldersItMadeAndNoOther) {
    CreateDirectoryA(target_.c_str(), nullptr);
    CreateDirectoryA((target_ + "\\kept").c_str(), nullptr);
    CreateDirectoryA((target_ + "\\nested").c_str(), nullptr);
    WriteText(target_ + "\\nested\\mine.txt", "mine");
    std::map<std::string, std::string> before = Snapshot(target_);
    ProbeResult r = Run("ref_folders_broken", "/S /D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, (DWORD)RESULT_ITEM_FAILED);
    EXPECT_EQ(Snapshot(target_), before);
    std::string log = ReadText(FailedLogPath());
    for (const std::string &line : {"made folder\t" + target_ + "\\empty\r\n", "made folder\t" + target_ +
                                        "\\nested\\made\r\nmade folder\t" + target_ + "\\nested\\made\\deep\r\n",
                                    "removed folder\t" + target_ + "\\empty\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
    EXPECT_EQ(log.find("made folder\t" + target_ + "\\kept"), std::string::npos) << log;
}

TEST_F(ReferencePackage, ASuccessfulRunReplacesFilesAndKeepsNoCopyAside) {
    CreateDirectoryA(target_.c_str(), nullptr);
    CreateDirectoryA((target_ + "\\logs").c_str(), nullptr);
    WriteText(target_ + "\\alpha.txt", "an older alpha");
    WriteText(target_ + "\\logs\\install.log", "an older log");
    WriteText(target_ + "\\other.txt", "the user's");
    ProbeResult r = Run("ref_good", "/S /D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, (DWORD)RESULT_INSTALLED);
    std::map<std::string, std::string> after = Snapshot(target_);
    EXPECT_EQ(after["alpha.txt"], kAlpha);
    EXPECT_EQ(after["other.txt"], "the user's");
    EXPECT_EQ(after["logs\\install.log"].rfind("# Installation log of Reference Test\r\n", 0), 0u);
    // The files, their folders, the log and the user's other file.
    EXPECT_EQ(after.size(), 7u);
}

TEST_F(ReferencePackage, ALinkInsideTheTargetIsRefused) {
    // nested is a link to a folder outside the target: writing
    // nested\deeper\beta.bin through it would land there.
    std::string outside = work_ + "\\outside";
    CreateDirectoryA(outside.c_str(), nullptr);
    CreateDirectoryA(target_.c_str(), nullptr);
    std::string link = target_ + "\\nested";
    // A symbolic link where the system makes them, else a junction.
    BOOL symlink = CreateSymbolicLinkA(link.c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    DWORD attributes = GetFileAttributesA(link.c_str());
    bool isLink = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (!isLink) {
        if (symlink) RemoveDirectoryA(link.c_str()), DeleteFileA(link.c_str());
        if (!MakeJunction(link, outside))
            GTEST_SKIP() << "this system makes no links (symbolic link " << symlink << ", attributes " << attributes
                         << "; junction: error " << GetLastError() << ")";
    }
    // ref_folders meets the link first on the way to its empty folder
    // nested\made\deep, before any file.
    for (const char *package : {"ref_good", "ref_folders"}) {
        for (const char *tail : {"/S /D=", "/D="}) {
            SCOPED_TRACE(std::string(package) + " " + tail);
            ProbeResult r = Run(package, tail + target_);
            ASSERT_TRUE(r.exited);
            EXPECT_EQ(r.exitCode, (DWORD)RESULT_LINK_IN_TARGET);
            if (tail[1] == 'D') {
                ASSERT_EQ(r.boxes.size(), 1u);
                EXPECT_EQ(r.boxes[0].text, link + "\nis a link to another place; nothing is installed through it.");
            }
            EXPECT_TRUE(Snapshot(outside).empty());
            std::vector<std::string> names;
            ListTree(target_, "", &names);
            EXPECT_EQ(names, std::vector<std::string>{"nested"}) << "alpha.txt and the folder empty are taken back";
        }
    }
    RemoveDirectoryA(link.c_str());
}

// An empty folder of the script that is itself a link in the target is
// refused as a file's way through one is, though no file goes through it.
TEST_F(ReferencePackage, ALinkWhereAnEmptyFolderGoesIsRefused) {
    std::string outside = work_ + "\\outside";
    CreateDirectoryA(outside.c_str(), nullptr);
    CreateDirectoryA(target_.c_str(), nullptr);
    std::string link = target_ + "\\empty";
    BOOL symlink = CreateSymbolicLinkA(link.c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    DWORD attributes = GetFileAttributesA(link.c_str());
    bool isLink = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (!isLink) {
        if (symlink) RemoveDirectoryA(link.c_str()), DeleteFileA(link.c_str());
        if (!MakeJunction(link, outside)) GTEST_SKIP() << "this system makes no links";
    }
    ProbeResult r = Run("ref_folders", "/S /D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, (DWORD)RESULT_LINK_IN_TARGET);
    std::vector<std::string> names;
    ListTree(target_, "", &names);
    EXPECT_EQ(names, std::vector<std::string>{"empty"}) << "nothing made";
    RemoveDirectoryA(link.c_str());
}

TEST_F(ReferencePackage, TheLogHoldsLongLinesWhole) {
    // The longest title and a folder near the longest path make log lines
    // far longer than a path.
    std::string folder = target_ + "\\" + std::string(target_.size() < 215 ? 215 - target_.size() : 1, 'L');
    ProbeResult r = Run("ref_long_title", "/S /D=" + folder);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, (DWORD)RESULT_INSTALLED);
    char line[128];
    std::string expected = "# Installation log of " + std::string(127, 'T') + "\r\n# folder\t" + folder +
                           "\r\n# name\tbytes\tcrc-32\r\n";
    snprintf(line, sizeof line, "alpha.txt\t%u\t%08lX\r\n", (unsigned)kAlpha.size(), Crc32(kAlpha));
    expected += line;
    snprintf(line, sizeof line, "nested\\deeper\\beta.bin\t%u\t%08lX\r\n", (unsigned)kBeta.size(), Crc32(kBeta));
    expected += line;
    EXPECT_EQ(ReadText(folder + "\\install.log"), expected);
}

TEST_F(ReferencePackage, AFailedRunLogsWhatItDidAndUndid) {
    CreateDirectoryA(target_.c_str(), nullptr);
    WriteText(target_ + "\\alpha.txt", "the user's own alpha");
    ProbeResult r = Run("ref_broken", "/S /D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, (DWORD)RESULT_ITEM_FAILED);
    std::string log = ReadText(FailedLogPath());
    std::string alpha = target_ + "\\alpha.txt", beta = target_ + "\\nested\\deeper\\beta.bin";
    for (const std::string &line : std::vector<std::string>{"# Installation log of Reference Test\r\n# folder\t" + target_ + "\r\n# result\tfailed\r\n",
                             "# why\tThe package is damaged: nested\\deeper\\beta.bin did not pass its check. ",
                             "kept aside\t" + alpha + "\r\nmade\t" + alpha + "\r\ninstalled\talpha.txt\r\n",
                             "made\t" + beta + "\r\nremoved\t" + beta + "\r\nremoved\t" + alpha + "\r\nput back\t" +
                                 alpha + "\r\nremoved folder\t" + target_ + "\\nested\\deeper\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
    EXPECT_EQ(ReadText(alpha), "the user's own alpha");
}

TEST_F(ReferencePackage, ClosingTheBackgroundAndConfirmingStopsTheInstallation) {
    // The system close command reaches the background while the splash
    // stands (three seconds from its start); the engine asks, the answer is
    // Yes, and the run ends with result 2 having written nothing.
    std::string line = "\"" + PackagePath("ref_good") + "\" /D=" + target_;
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
    EXPECT_EQ(code, (DWORD)RESULT_CANCELLED);
    ExpectNothingWritten();
    EXPECT_NE(ReadText(FailedLogPath()).find("# result\tstopped by the user\r\n"), std::string::npos);
}

TEST_F(ReferencePackage, SplashThatWaitsStaysPastItsTimerUntilClicked) {
    // "splash wait": four seconds after the background shows (the splash's
    // timer fires at three), the splash still stands and nothing is
    // written; a click on it lets the installation go on to its end.
    std::string line = "\"" + PackagePath("ref_wait") + "\" /D=" + target_;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, work_.c_str(), &si, &pi));
    DWORD shown = 0;
    bool clicked = false, stoodPastTimer = false, wroteBeforeClick = false;
    std::string boxText;
    for (int i = 0; i < 6000 && WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT; ++i) {
        // The package's two windows of the stub's class: the background,
        // captioned by the engine, and the splash.
        HWND background = nullptr, splash = nullptr;
        for (HWND w = FindWindowExA(nullptr, nullptr, "TRNXInstall", nullptr); w;
             w = FindWindowExA(nullptr, w, "TRNXInstall", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            char caption[128] = "";
            GetWindowTextA(w, caption, sizeof caption);
            if (owner != pi.dwProcessId || !IsWindowVisible(w)) continue;
            if (std::string(caption) == "Reference Test Setup")
                background = w;
            else
                splash = w;
        }
        if (!shown) {
            if (background) shown = GetTickCount();
        } else if (!clicked && GetTickCount() - shown > 4000) {
            stoodPastTimer = splash != nullptr;
            wroteBeforeClick = FileExists(target_);
            HWND target = splash ? splash : background;
            PostMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
            PostMessageA(target, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
            clicked = true;
        } else if (HWND box = clicked ? FindProcessWindow(pi.dwProcessId, "#32770") : nullptr) {
            Sleep(100);
            char text[256] = "";
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            boxText = text;
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            for (int k = 0; k < 100 && IsWindow(box) && IsWindowVisible(box); ++k) Sleep(20);
        }
    }
    DWORD code = 99;
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_TRUE(stoodPastTimer);
    EXPECT_FALSE(wroteBeforeClick);
    EXPECT_EQ(boxText, "Installed in " + target_ + ".\nGoodbye.");
    EXPECT_EQ(code, (DWORD)RESULT_INSTALLED);
    EXPECT_TRUE(ReadText(target_ + "\\nested\\deeper\\beta.bin") == kBeta);
}

}  // namespace
