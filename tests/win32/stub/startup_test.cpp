// The stub's start-up under Windows: the error box for an archive that
// cannot be opened, shown once, and the exit status; under /S no box.
#include "engine/exit_status.h"
#include "tests/win32/common/message_box_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The stub image sits at the top of the Win32 build tree.
std::string StubPath() { return ProgramDirectory() + "..\\..\\..\\stub.exe"; }

const char kPrefix[] = "Could not initialize installation. ";

// The box text is the prefix, the path, and (for a non-zero last error) a
// blank and the system's text for it; the code itself is the system's.
void ExpectInitErrorBox(const ObservedBox &box, const std::string &path, DWORD likelyCode1, DWORD likelyCode2) {
    EXPECT_EQ(box.caption, "Install");
    ASSERT_EQ(box.text.rfind(kPrefix + path, 0), 0u) << box.text;
    std::string rest = box.text.substr(sizeof kPrefix - 1 + path.size());
    // The control may drop the final line break of the system text.
    std::string a = " " + SystemText(likelyCode1), b = " " + SystemText(likelyCode2);
    auto trimmed = [](std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    };
    EXPECT_TRUE(rest.empty() || trimmed(rest) == trimmed(a) || trimmed(rest) == trimmed(b)) << "[" << rest << "]";
    ASSERT_EQ(box.buttons.size(), 1u);
    EXPECT_EQ(box.buttons[0], "OK");
    EXPECT_FALSE(box.hasIcon);
    EXPECT_EQ(box.owner, nullptr);
}

TEST(StubStartup, MissingRedirectedArchiveShowsOneBoxAndExitsWithItsStatus) {
    // The redirect marker 0x7F, an offset, one blank, then a path with a blank.
    std::string path = "C:\\no such dir\\missing package.exe";
    std::string line = "\"" + StubPath() + "\" /X \x7f" "100 " + path;
    ProbeResult r = RunAndAnswerBoxes(line, 3, 20000);
    ASSERT_TRUE(r.started) << StubPath();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, (DWORD)STUB_EXIT_NO_ARCHIVE);
    ASSERT_EQ(r.boxes.size(), 1u);
    ExpectInitErrorBox(r.boxes[0], path, ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND);
}

// Unattended runs must end by themselves: no box waits under /S, and the
// status alone tells the caller what failed.
TEST(StubStartup, SilentFailuresShowNoBoxAndExitWithTheirStatus) {
    struct Case {
        const char *name;
        std::string tail;
        DWORD status;
    } cases[] = {
        {"missing archive", "/S \x7f" "100 C:\\no such dir\\missing package.exe", STUB_EXIT_NO_ARCHIVE},
        {"redirect too long", "/S \x7f" "0 C:\\" + std::string(300, 'p') + ".exe", STUB_EXIT_REDIRECT_TOO_LONG},
        {"image without payload", "/S", 1},  // STUB_EXIT_ENGINE_UNUSABLE
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProbeResult r = RunAndAnswerBoxes("\"" + StubPath() + "\" " + c.tail, 3, 30000);
        ASSERT_TRUE(r.exited);
        EXPECT_TRUE(r.boxes.empty()) << r.boxes[0].text;
        EXPECT_EQ(r.exitCode, c.status);
    }
}

TEST(StubStartup, RedirectPathTooLongIsRefusedThroughTheBox) {
    std::string path = "C:\\" + std::string(300, 'p') + ".exe";
    std::string line = "\"" + StubPath() + "\" \x7f" "0 " + path;
    ProbeResult r = RunAndAnswerBoxes(line, 3, 20000);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, (DWORD)STUB_EXIT_REDIRECT_TOO_LONG);
    ASSERT_EQ(r.boxes.size(), 1u);
    // The message buffer holds 511 characters: the path is cut, not overrun.
    std::string expected = kPrefix + path;
    EXPECT_EQ(r.boxes[0].text.substr(0, 200), expected.substr(0, 200));
    EXPECT_LE(r.boxes[0].text.size(), 511u);
}

// The image alone, with no payload behind it: the header reads find the end
// of the file and leave every size 0, so the engine file stays empty and
// cannot be loaded.
TEST(StubStartup, BareImageReportsTheMissingEngine) {
    ProbeResult r = RunAndAnswerBoxes("\"" + StubPath() + "\"", 3, 30000);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1u);  // STUB_EXIT_ENGINE_UNUSABLE: a failed installation
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].text.rfind(std::string(kPrefix) + "System DLLs corrupt or missing.", 0), 0u)
        << r.boxes[0].text;
    EXPECT_EQ(r.boxes[0].caption, "Install");
}

}  // namespace
