// How packages reach their users, run under Windows: a package that checks
// its own length still starts and installs once `trnx sign` has signed it
// (in both framings); signed naively, its stub refuses it with the size
// box, or under /S with the size status and nothing written.  Packages in
// volumes install byte for byte, the cut inside an item's data, its CRC-32
// trailer or its ZIP local header; a missing volume is asked for (Retry
// goes on once it is there), and silently, like a volume one byte short,
// fails the run with result 1 and nothing left behind.
#include "engine/exit_status.h"
#include "engine/reference/engine_results.h"
#include "tests/win32/common/message_box_probe.h"
#include "tests/win32/common/test_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class Delivery : public ::testing::Test {
  protected:
    void SetUp() override {
        work_ = FreshTestFolder();
        target_ = work_ + "\\target";
    }
    void TearDown() override { RemoveTree(work_); }
    ProbeResult Run(const std::string &package, const std::string &tail, int boxes = 2) {
        return RunAndAnswerBoxes("\"" + package + "\" " + tail, boxes, 120000, work_.c_str());
    }
    // Runs the package PROGRAM.exe of this folder silently into the target
    // folder: it must end by itself, installed and with no box.
    void ExpectSilentInstall(const char *program) {
        RemoveTree(target_);
        ProbeResult r = Run(ProgramDirectory() + program + ".exe", "/S /D=" + target_);
        ASSERT_TRUE(r.exited);
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_EQ(r.exitCode, (DWORD)RESULT_INSTALLED);
    }
    void ExpectInstalled() {
        EXPECT_EQ(ReadText(target_ + "\\alpha.txt"), kAlpha);
        EXPECT_EQ(ReadText(target_ + "\\nested\\deeper\\beta.bin"), kBeta);
    }
    std::string work_, target_;
};

TEST_F(Delivery, SignedPackageThatChecksItsLengthInstalls) {
    for (const char *package : {"sig_signed", "sig_signed_zip", "sig_signed_nocheck"}) {
        SCOPED_TRACE(package);
        ExpectSilentInstall(package);
        ExpectInstalled();
    }
}

TEST_F(Delivery, NaivelySignedPackageIsRefusedForItsSize) {
    ProbeResult silent = Run(ProgramDirectory() + "sig_naive.exe", "/S /D=" + target_);
    ASSERT_TRUE(silent.exited);
    EXPECT_TRUE(silent.boxes.empty());
    EXPECT_EQ(silent.exitCode, (DWORD)STUB_EXIT_SIZE_MISMATCH);
    EXPECT_FALSE(FileExists(target_));

    ProbeResult boxed = Run(ProgramDirectory() + "sig_naive.exe", "/D=" + target_);
    ASSERT_TRUE(boxed.exited);
    ASSERT_EQ(boxed.boxes.size(), 1u);
    EXPECT_EQ(boxed.boxes[0].text.rfind("Could not initialize installation. File size expected=", 0), 0u)
        << boxed.boxes[0].text;
    EXPECT_FALSE(FileExists(target_));
}

// The installed files of a volume package, against their sources.
void ExpectVolumeFilesInstalled(const std::string &target) {
    EXPECT_EQ(ReadText(target + "\\noise1.txt"), ReadText(ProgramDirectory() + "data\\noise1.txt"));
    EXPECT_EQ(ReadText(target + "\\small\\alpha.txt"), kAlpha);
    EXPECT_EQ(ReadText(target + "\\noise2.txt"), ReadText(ProgramDirectory() + "data\\noise2.txt"));
    EXPECT_GT(ReadText(target + "\\noise1.txt").size(), 80000u);
}

TEST_F(Delivery, PackageInVolumesInstallsByteForByte) {
    for (const char *package : {"vol_data", "vol_trailer", "vol_zip", "vol_signed"}) {
        SCOPED_TRACE(package);
        ExpectSilentInstall(package);
        ExpectVolumeFilesInstalled(target_);
    }
}

// Copies vol_trailer.exe and the volumes named by `volumes` (".002", ...)
// into the work folder; returns the copied package's path.
std::string CopyVolumes(const std::string &work, std::initializer_list<const char *> volumes) {
    std::string base = ProgramDirectory() + "vol_trailer";
    CopyFileA((base + ".exe").c_str(), (work + "\\vol_trailer.exe").c_str(), FALSE);
    for (const char *v : volumes) CopyFileA((base + v).c_str(), (work + "\\vol_trailer" + v).c_str(), FALSE);
    return work + "\\vol_trailer.exe";
}

TEST_F(Delivery, MissingVolumeFailsSilentlyAndTakesBackWhatWasInstalled) {
    // Item 4 runs from vol_trailer.002 into .003, so its file is half
    // written when the third file is found missing.
    std::string package = CopyVolumes(work_, {".002"});
    ProbeResult r = Run(package, "/S /D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(r.exitCode, (DWORD)RESULT_ITEM_FAILED);
    EXPECT_FALSE(FileExists(target_));
}

TEST_F(Delivery, MissingVolumeIsAskedForAndCancelEndsTheRun) {
    std::string package = CopyVolumes(work_, {".002"});
    ProbeResult r = Run(package, "/D=" + target_, 3);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.boxes.size(), 2u);
    EXPECT_EQ(r.boxes[0].text.rfind("Insert the volume holding vol_trailer.003", 0), 0u) << r.boxes[0].text;
    ASSERT_EQ(r.boxes[0].buttons.size(), 2u);
    EXPECT_NE(r.boxes[0].buttons[0].find("Retry"), std::string::npos) << r.boxes[0].buttons[0];
    EXPECT_EQ(r.boxes[1].text.rfind("The volume vol_trailer.003 is missing.", 0), 0u) << r.boxes[1].text;
    EXPECT_EQ(r.exitCode, (DWORD)RESULT_ITEM_FAILED);
    EXPECT_FALSE(FileExists(target_));
}

TEST_F(Delivery, MissingVolumeInsertedThenRetryGoesOn) {
    std::string package = CopyVolumes(work_, {".002"});
    std::string line = "\"" + package + "\" /D=" + target_;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, work_.c_str(), &si, &pi));
    std::string asked;
    for (int i = 0; i < 6000 && WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT; ++i) {
        HWND box = FindProcessWindow(pi.dwProcessId, "#32770");
        if (!box) continue;
        Sleep(100);
        char text[512] = "";
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        if (asked.empty()) {
            // The request: the volume arrives, and the user says Retry.
            asked = text;
            CopyFileA((ProgramDirectory() + "vol_trailer.003").c_str(), (work_ + "\\vol_trailer.003").c_str(), FALSE);
            PostMessageA(box, WM_COMMAND, IDRETRY, 0);
        } else {
            PostMessageA(box, WM_COMMAND, IDOK, 0);  // the final message
        }
        for (int k = 0; k < 100 && IsWindow(box) && IsWindowVisible(box); ++k) Sleep(20);
    }
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(asked.rfind("Insert the volume holding vol_trailer.003", 0), 0u) << asked;
    EXPECT_EQ(code, (DWORD)RESULT_INSTALLED);
    ExpectVolumeFilesInstalled(target_);
}

TEST_F(Delivery, VolumeOneByteShortFailsTheRun) {
    std::string package = CopyVolumes(work_, {".002", ".003"});
    HANDLE h = CreateFileA((work_ + "\\vol_trailer.002").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFilePointer(h, -1, nullptr, FILE_END);
    SetEndOfFile(h);
    CloseHandle(h);
    ProbeResult r = Run(package, "/S /D=" + target_);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, (DWORD)RESULT_ITEM_FAILED);
    EXPECT_FALSE(FileExists(target_));
}

}  // namespace
