// The start-up error message: prefix, text, and the system's text.
#include "stub/messages.h"
#include "tests/common/stub_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(InitErrorMessage, PrefixTextAndSystemText) {
    // Clears the shared stub record so nothing left by an earlier test can change the result.
    ResetStubRecord();
    char out[STUB_MESSAGE_SIZE];
    // The system text follows the caller's text after a single blank, and its trailing CR LF is
    // kept as given.
    ComposeInitError(out, "C:\\x.exe", "The system cannot find the file specified.\r\n");
    EXPECT_STREQ(out,
                 "Could not initialize installation. C:\\x.exe The system cannot find the file "
                 "specified.\r\n");
}

TEST(InitErrorMessage, NoSystemTextMeansNoBlank) {
    char out[STUB_MESSAGE_SIZE];
    ComposeInitError(out, "System DLLs corrupt or missing.", nullptr);
    EXPECT_STREQ(out, "Could not initialize installation. System DLLs corrupt or missing.");
    // An empty system text is treated like a null one, so no trailing blank is added.
    ComposeInitError(out, "abc", "");
    EXPECT_STREQ(out, "Could not initialize installation. abc");
}

TEST(InitErrorMessage, LongMessageIsCutInsideTheBuffer) {
    // The buffer is 16 bytes larger than STUB_MESSAGE_SIZE and filled with '#', so any write past
    // the limit changes out[STUB_MESSAGE_SIZE].
    char out[STUB_MESSAGE_SIZE + 16];
    std::memset(out, '#', sizeof out);
    std::string path(255, 'p'), system(400, 's');
    ComposeInitError(out, path.c_str(), system.c_str());
    EXPECT_EQ(std::strlen(out), (size_t)STUB_MESSAGE_SIZE - 1);
    EXPECT_EQ(out[STUB_MESSAGE_SIZE], '#');
    std::string expected = "Could not initialize installation. " + path + " " + system;
    // The cut keeps the first STUB_MESSAGE_SIZE - 1 characters of the full message and then
    // terminates it.
    EXPECT_EQ(std::string(out), expected.substr(0, STUB_MESSAGE_SIZE - 1));
}

}  // namespace
