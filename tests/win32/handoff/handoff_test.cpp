// Whole packages under Windows: the stub decodes its three items, hands the
// StubBlock to a test engine, cleans up, restarts or logs off when asked,
// starts the follow-up command and exits with the engine's code.  The test
// engine (test_engine.cpp) takes its commands from the command tail and
// writes what it saw to a report file.
#include "package/format.h"
#include "tools/library/stub_image.h"
#include "engine/exit_status.h"
#include "tests/win32/common/message_box_probe.h"
#include "tests/win32/common/test_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Where the payload (the header) begins, and where entry `index` of the
// header's size table lies.
size_t PayloadOffset(const std::vector<uint8_t> &package) {
    return trnx::LoadLe32(&package[trnx::lib::FindPayloadOffsetWord(package)]);
}
size_t SizeAt(const std::vector<uint8_t> &package, int index) {
    return PayloadOffset(package) + HEADER_SIZES_AT + 4 * index;
}
int32_t GetSize(const std::vector<uint8_t> &package, int index) {
    return (int32_t)trnx::LoadLe32(&package[SizeAt(package, index)]);
}
void SetSize(std::vector<uint8_t> &package, int index, int32_t value) {
    trnx::StoreLe32(&package[SizeAt(package, index)], (uint32_t)value);
}

// An environment block: this process's, with TMP and TEMP set to `temp`.
std::string EnvironmentWithTemp(const std::string &temp) {
    std::string env;
    for (const char *p = GetEnvironmentStringsA(); *p; p += strlen(p) + 1) {
        if (_strnicmp(p, "TMP=", 4) == 0 || _strnicmp(p, "TEMP=", 5) == 0) continue;
        env += std::string(p) + '\0';
    }
    return env + "TMP=" + temp + '\0' + "TEMP=" + temp + '\0' + '\0';
}

// Runs `line` in `directory` with `environment`; its exit status, or
// STILL_ACTIVE when it did not end within a minute.
DWORD RunWithEnvironment(std::string line, std::string environment, const std::string &directory) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, &environment[0], directory.c_str(), &si, &pi))
        return STILL_ACTIVE;
    DWORD status = STILL_ACTIVE;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &status);
    else TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return status;
}

using Report = std::map<std::string, std::string>;
Report ReadReport(const std::string &path) {
    Report r;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) r[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return r;
}

// The number of the stub's temporary engine files in `dir`.
int CountEngineFiles(const std::string &dir) { return (int)EngineTempFiles(dir).size(); }

class Handoff : public ::testing::Test {
  protected:
    void SetUp() override {
        work_ = ProgramDirectory() + "run-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
        CreateDirectoryA(work_.c_str(), nullptr);
        DeleteFileA(ReportPath().c_str());
    }
    std::string ReportPath() const { return work_ + "report.txt"; }
    // Runs `package` with `tail`, answering up to two boxes.
    ProbeResult Run(const char *package, const std::string &tail) {
        return RunPath(PackagePath(package), tail);
    }
    ProbeResult RunPath(const std::string &package, const std::string &tail) {
        return RunAndAnswerBoxes("\"" + package + "\" " + tail, 2, 60000, work_.c_str());
    }
    std::string work_;
};

TEST_F(Handoff, WholeRunHandsOverTheStubBlockAndExitsWithTheLow16Bits) {
    int before = CountEngineFiles(TempFolder());
    ProbeResult r = Run("pkg_full", "report " + ReportPath() + ";result 65538");
    ASSERT_TRUE(r.exited);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(r.exitCode, 2u);
    Report rep = ReadReport(ReportPath());
    ASSERT_FALSE(rep.empty());
    std::vector<uint8_t> engine = ReadBytes(ProgramDirectory() + "engine_full.dll");
    EXPECT_EQ(rep["entry.lWrittenBytes"], std::to_string(engine.size()));
    EXPECT_EQ(rep["entry.lCountedBytes"], std::to_string(engine.size()));
    EXPECT_EQ(rep["entry.pMemOut"], "00000000");
    EXPECT_EQ(rep["entry.fileWriteIsEngine"], "1");
    EXPECT_EQ(rep["entry.mainClass"], "TRNXInstall");
    EXPECT_EQ(rep["entry.hInstanceIsStub"], "1");
    EXPECT_EQ(rep["entry.extractItemSet"], "1");
    EXPECT_EQ(rep["entry.crc32Set"], "1");
    EXPECT_EQ(rep["entry.reservedZero"], "1");
    EXPECT_EQ(rep["entry.hpalEngine"], "00000000");
    EXPECT_EQ(rep["entry.fEngineTimer"], "0");
    EXPECT_EQ(rep["entry.lDiskBase"], "0");
    EXPECT_EQ(rep["entry.bError"], "0");
    EXPECT_EQ(rep["entry.splashVisible"], "1");
    EXPECT_NE(rep["entry.hwndSplash"], "00000000");
    EXPECT_EQ(rep["entry.tail"], "report " + ReportPath() + ";result 65538");
    // The script and the splash bitmap arrived whole.
    EXPECT_EQ(rep["entry.scriptLength"], "6800");
    EXPECT_EQ(rep["entry.scriptCrc"], std::to_string(Crc32(BytesOf(Repeat("test script line\n", 400)))));
    std::vector<uint8_t> splash = ReadBytes(ProgramDirectory() + "data\\splash.bmp");
    splash.erase(splash.begin(), splash.begin() + 14);
    EXPECT_EQ(rep["entry.splashCrc"], std::to_string(Crc32(splash)));
    // The engine ran from a temporary file that is gone afterwards.
    std::string enginePath = rep["entry.enginePath"];
    EXPECT_NE(enginePath.find("KWZ"), std::string::npos) << enginePath;
    EXPECT_FALSE(FileExists(enginePath));
    EXPECT_EQ(CountEngineFiles(TempFolder()), before);
}

TEST_F(Handoff, CountedBytesFollowFlagByteTwo) {
    ProbeResult r = Run("pkg_nocount", "report " + ReportPath());
    ASSERT_TRUE(r.exited);
    Report rep = ReadReport(ReportPath());
    EXPECT_EQ(rep["entry.lWrittenBytes"], std::to_string(ReadBytes(ProgramDirectory() + "engine_full.dll").size()));
    EXPECT_EQ(rep["entry.lCountedBytes"], "0");
}

TEST_F(Handoff, EngineWithoutFileWriteKeepsTheStubsRoutine) {
    ProbeResult r = Run("pkg_minimal", "report " + ReportPath() + ";result 7");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 7u);
    Report rep = ReadReport(ReportPath());
    EXPECT_EQ(rep["entry.fileWriteIsStub"], "1");
    EXPECT_EQ(rep["entry.updateScreenSet"], "0");
}

TEST_F(Handoff, SilentSwitchShowsNoWindow) {
    ProbeResult r = Run("pkg_full", "/S;report " + ReportPath());
    ASSERT_TRUE(r.exited);
    Report rep = ReadReport(ReportPath());
    EXPECT_EQ(rep["entry.fSilent"], "1");
    EXPECT_EQ(rep["entry.hwndSplash"], "00000000");
    EXPECT_EQ(rep["entry.mainVisible"], "0");
}

TEST_F(Handoff, EngineExtractsItsOwnItemsThroughTheStub) {
    std::string a = work_ + "item4.out", b = work_ + "item5.out";
    ProbeResult r = Run("pkg_full", "extract " + a + ";extract " + b + ";report " + ReportPath());
    ASSERT_TRUE(r.exited);
    Report rep = ReadReport(ReportPath());
    EXPECT_EQ(ReadBytes(a), BytesOf(Repeat("0123456789", 10000)));
    EXPECT_EQ(ReadBytes(b), BytesOf(Repeat("abcdefghijklmnop", 4096)));
    EXPECT_EQ(rep["extract1.bError"], "0");
    EXPECT_EQ(rep["extract1.storedCrcMatches"], "1");
    // 100,000 bytes drain as 32,768 x 3 + 1,696; 65,536 bytes as two.
    EXPECT_EQ(rep["extract1.fileWrites"], "4");
    EXPECT_EQ(rep["extract2.fileWrites"], "2");
    EXPECT_EQ(rep["extract1.written"], "100000");
    EXPECT_EQ(rep["extract2.written"], "65536");
    EXPECT_NE(rep["extract1.updateScreen1"], "0");
}

TEST_F(Handoff, ZipItemBehindADiskPromptIsReadFromTheArchive) {
    std::string a = work_ + "item4.out";
    ProbeResult r = Run("pkg_zip", "prompt 0;extract-1 " + a + ";report " + ReportPath());
    ASSERT_TRUE(r.exited);
    Report rep = ReadReport(ReportPath());
    EXPECT_EQ(rep["extract1.promptArgs"].rfind("0/0 ", 0), 0u) << rep["extract1.promptArgs"];
    EXPECT_EQ(rep["extract1.bError"], "0");
    EXPECT_EQ(ReadBytes(a), BytesOf(Repeat("0123456789", 10000)));
}

TEST_F(Handoff, DiskPromptAnsweringNonZeroSkipsTheZipItem) {
    std::string a = work_ + "item4.out";
    ProbeResult r = Run("pkg_zip", "prompt 1;extract-1 " + a + ";report " + ReportPath());
    ASSERT_TRUE(r.exited);
    Report rep = ReadReport(ReportPath());
    EXPECT_EQ(rep["extract1.diskPrompts"], "1");
    EXPECT_EQ(rep["extract1.result"], "0");
    EXPECT_EQ(rep["extract1.bError"], "0");
    EXPECT_EQ(rep["extract1.written"], "0");
}

TEST_F(Handoff, ScriptFailingItsCrcStopsBeforeTheEngine) {
    int before = CountEngineFiles(TempFolder());
    ProbeResult r = Run("pkg_badscript", "report " + ReportPath());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1u);  // STUB_EXIT_EXTRACT_FAILED: a failed installation
    ASSERT_EQ(r.boxes.size(), 1u);
    const std::string prefix = "Could not initialize installation. Could not extract Velk0132.dll to '";
    EXPECT_EQ(r.boxes[0].text.rfind(prefix, 0), 0u) << r.boxes[0].text;
    std::string rest = r.boxes[0].text.substr(prefix.size());
    std::string path = rest.substr(0, rest.find('\''));
    EXPECT_NE(path.find("KWZ"), std::string::npos);
    EXPECT_EQ(rest.substr(path.size(), 23), "', CRC does not match.");
    EXPECT_EQ(r.boxes[0].caption, "Install");
    EXPECT_FALSE(FileExists(ReportPath())) << "the engine must not have run";
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(CountEngineFiles(TempFolder()), before);
}

TEST_F(Handoff, EngineWithoutMainEntryIsReportedReleasedAndDeleted) {
    int before = CountEngineFiles(TempFolder());
    ProbeResult r = Run("pkg_nomain", "");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1u);  // STUB_EXIT_ENGINE_UNUSABLE: a failed installation
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].text.rfind("Could not initialize installation. System DLLs corrupt or missing.", 0), 0u)
        << r.boxes[0].text;
    // The library is released first, so its file can go.
    EXPECT_EQ(CountEngineFiles(TempFolder()), before);
}

TEST_F(Handoff, EngineFileIsKeptFromOtherWriters) {
    ProbeResult r = Run("pkg_full", "trywrite;report " + ReportPath());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(ReadReport(ReportPath())["enginefile.writable"], "0");
}

// A script item that decodes to fewer bytes than the header declares
// leaves zeros in the rest of the block.
TEST_F(Handoff, ShortScriptItemLeavesZeros) {
    std::vector<uint8_t> package = ReadBytes(PackagePath("pkg_full"));
    ASSERT_NE(PayloadOffset(package), 0u);
    ASSERT_EQ(GetSize(package, SIZE_SCRIPT_DECODED), 6800);
    SetSize(package, SIZE_SCRIPT_DECODED, 6800 + 5000);
    std::string path = work_ + "short-script.exe";
    WriteBytes(path, package);
    ProbeResult r = RunPath(path, "report " + ReportPath());
    ASSERT_TRUE(r.exited);
    std::vector<uint8_t> expected = BytesOf(Repeat("test script line\n", 400));
    expected.resize(6800 + 5000, 0);
    Report rep = ReadReport(ReportPath());
    EXPECT_EQ(rep["entry.scriptLength"], "11800");
    EXPECT_EQ(rep["entry.scriptCrc"], std::to_string(Crc32(expected)));
}

TEST_F(Handoff, ExpectedArchiveSize) {
    std::vector<uint8_t> exact = ReadBytes(PackagePath("pkg_size_exact"));
    ProbeResult ok = Run("pkg_size_exact", "result 5");
    ASSERT_TRUE(ok.exited);
    EXPECT_EQ(ok.exitCode, 5u);
    EXPECT_TRUE(ok.boxes.empty());
    for (int delta : {1, -1}) {
        SCOPED_TRACE(delta);
        int before = CountEngineFiles(TempFolder());
        ProbeResult r = Run(delta > 0 ? "pkg_size_plus" : "pkg_size_minus", "report " + ReportPath());
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, (DWORD)STUB_EXIT_SIZE_MISMATCH);
        ASSERT_EQ(r.boxes.size(), 1u);
        size_t length = ReadBytes(PackagePath(delta > 0 ? "pkg_size_plus" : "pkg_size_minus")).size();
        std::string expected = "Could not initialize installation. File size expected=" +
                               std::to_string((long)length + delta) + ", size returned=" + std::to_string(length) + ".";
        EXPECT_EQ(r.boxes[0].text.rfind(expected, 0), 0u) << r.boxes[0].text;
        EXPECT_NE(r.boxes[0].owner, nullptr) << "owned by the background window";
        EXPECT_FALSE(FileExists(ReportPath()));
        EXPECT_EQ(CountEngineFiles(TempFolder()), before) << "no temporary file is made";
    }
    // Unattended, the same failure shows nothing and still says so.
    ProbeResult silent = Run("pkg_size_plus", "/S;report " + ReportPath());
    ASSERT_TRUE(silent.exited);
    EXPECT_TRUE(silent.boxes.empty());
    EXPECT_EQ(silent.exitCode, (DWORD)STUB_EXIT_SIZE_MISMATCH);
}

// Restart and log-off are observed through a stand-in for ExitWindowsEx
// that the test engine installs in the stub: the test machine is never
// asked to restart or end its session.
TEST_F(Handoff, RestartRequestChoosesRestartOrLogOff) {
    struct Case {
        int request;
        DWORD calls;
        DWORD flags;
    } cases[] = {{1, 0, 0}, {0, 1, EWX_REBOOT}, {2, 1, EWX_REBOOT}, {66, 1, EWX_LOGOFF}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        std::string name = "trnx-exitwindows-" + std::to_string(c.request);
        HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, name.c_str());
        ASSERT_NE(mapping, nullptr);
        DWORD *view = (DWORD *)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 8);
        view[0] = 0xFFFFFFFF;
        view[1] = 0;
        ProbeResult r = Run("pkg_full", "hookexit " + name + ";restart " + std::to_string(c.request) +
                                            ";report " + ReportPath());
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(ReadReport(ReportPath())["hookexit"], "installed");
        EXPECT_EQ(view[1], c.calls);
        if (c.calls) EXPECT_EQ(view[0], c.flags);
        UnmapViewOfFile(view);
        CloseHandle(mapping);
    }
}

TEST_F(Handoff, FollowUpCommandRunsAfterTheTemporaryFileIsGone) {
    // The follow-up buffer holds 127 characters: the probe (this program)
    // runs from a short path.
    std::string probe = "C:\\trnx-followup.txt", program = "C:\\trnx-followup.exe";
    DeleteFileA(probe.c_str());
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    ASSERT_TRUE(CopyFileA(self, program.c_str(), FALSE));
    std::string cmd = program + " --followup-probe %ENGINE% " + probe;
    ProbeResult r = Run("pkg_full", "report " + ReportPath() + ";followup " + cmd);
    ASSERT_TRUE(r.exited);
    for (int i = 0; i < 300 && !FileExists(probe); ++i) Sleep(100);
    std::ifstream in(probe);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "engine-file-exists=0");
}

TEST_F(Handoff, TemporaryNameFallsBackWhenNoTemporaryFolderWorks) {
    // A temporary folder that does not exist takes no new file; the engine
    // then goes to the fixed name.
    DeleteFileA("C:\\~KWZ1034.TMP");
    std::string line = "\"" + PackagePath("pkg_full") + "\" report " + ReportPath();
    EXPECT_EQ(RunWithEnvironment(line, EnvironmentWithTemp("C:\\no-such-folder\\deeper"), work_), 0u);
    EXPECT_EQ(ReadReport(ReportPath())["entry.enginePath"], "C:\\~KWZ1034.TMP");
    EXPECT_FALSE(FileExists("C:\\~KWZ1034.TMP"));
}

// A file already standing under the fixed name (another process's, or one
// planted to be loaded) is neither overwritten nor loaded.
TEST_F(Handoff, FileAlreadyUnderTheFixedNameIsNeverUsed) {
    const std::string planted = "C:\\~KWZ1034.TMP";
    WriteBytes(planted, BytesOf("someone else's file"));
    std::string line = "\"" + PackagePath("pkg_full") + "\" /S;report " + ReportPath();
    EXPECT_EQ(RunWithEnvironment(line, EnvironmentWithTemp("C:\\no-such-folder\\deeper"), work_),
              (DWORD)STUB_EXIT_NO_ENGINE_FILE);
    EXPECT_FALSE(FileExists(ReportPath())) << "the engine must not have run";
    EXPECT_EQ(ReadBytes(planted), BytesOf("someone else's file"));
    DeleteFileA(planted.c_str());
}

TEST_F(Handoff, EngineCanCloseTheSplashThroughTheBackground) {
    ProbeResult r = Run("pkg_full", "closesplash;report " + ReportPath());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(ReadReport(ReportPath())["closesplash.splashAlive"], "0");
}

}  // namespace

// The follow-up probe: started by the stub after the engine has returned,
// it records whether the engine's temporary file still exists.
int main(int argc, char **argv) {
    if (argc == 4 && std::string(argv[1]) == "--followup-probe") {
        FILE *f = std::fopen(argv[3], "w");
        if (!f) return 1;
        std::fprintf(f, "engine-file-exists=%d\n", FileExists(argv[2]) ? 1 : 0);
        std::fclose(f);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
