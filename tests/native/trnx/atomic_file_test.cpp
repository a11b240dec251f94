// The writer that build and extract share: the target's name is taken only
// by a whole, committed file, and no file that was there before is touched
// until then, the user's own files beside the target included.
#include "tools/trnx/atomic_file.h"

#include "tests/native/common/command_test.h"
#include "tools/trnx/errors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace trnx;
using namespace command_test;

const std::vector<uint8_t> kBytes = {'n', 'e', 'w'};

class TrnxAtomicFile : public ::testing::Test {
  protected:
    // The names in the scratch folder.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        // This lists only the folder's top level, which is enough to spot any file the writer left
        // behind.
        for (const auto &entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
        return names;
    }

    ScratchFolder scratch_;
    // scratch_ is declared first, so it is constructed before dir_ reads its path.
    const fs::path dir_ = scratch_.path();
};

TEST_F(TrnxAtomicFile, CommitGivesTheWholeFileItsNameAndLeavesNothingElse) {
    {
        AtomicFile file(dir_ / "setup.exe", "the installer");
        file.WriteAll(kBytes);
        EXPECT_FALSE(fs::exists(dir_ / "setup.exe")) << "no name before the commit";
        // Refuse is enough here, because nothing has the target's name yet.
        file.Commit(AtomicFile::Existing::Refuse);
    }
    EXPECT_EQ(ReadText(dir_ / "setup.exe"), "new");
    EXPECT_EQ(Names(), (std::set<std::string>{"setup.exe"}));
}

TEST_F(TrnxAtomicFile, AFileNeverCommittedLeavesNoTraceAndTheOldFileAsItWas) {
    WriteText(dir_ / "a.txt", "mine");
    {
        // This writer is destroyed without a Commit, so its temporary file must be removed and
        // a.txt left unchanged.
        AtomicFile file(dir_ / "a.txt", "the file");
        file.WriteAll(kBytes);
    }
    EXPECT_EQ(ReadText(dir_ / "a.txt"), "mine");
    EXPECT_EQ(Names(), (std::set<std::string>{"a.txt"}));
}

TEST_F(TrnxAtomicFile, AnExistingFileIsRefusedOrReplacedAsAsked) {
    WriteText(dir_ / "a.txt", "mine");
    {
        AtomicFile file(dir_ / "a.txt", "the file");
        file.WriteAll(kBytes);
        // Refuse with a file already in place throws InputError; the message names --force and the
        // target's path.
        try {
            file.Commit(AtomicFile::Existing::Refuse);
            ADD_FAILURE() << "an existing file was overwritten";
        } catch (const InputError &e) {
            EXPECT_EQ(std::string(e.what()), "already exists (--force overwrites): " + (dir_ / "a.txt").string());
        }
    }
    // Even after the failed commit and the writer's destruction, the old content and a lone name
    // remain.
    EXPECT_EQ(ReadText(dir_ / "a.txt"), "mine");
    EXPECT_EQ(Names(), (std::set<std::string>{"a.txt"}));

    // Replace lets a second writer take the name of the same existing file.
    AtomicFile file(dir_ / "a.txt", "the file");
    file.WriteAll(kBytes);
    file.Commit(AtomicFile::Existing::Replace);
    EXPECT_EQ(ReadText(dir_ / "a.txt"), "new");
    EXPECT_EQ(Names(), (std::set<std::string>{"a.txt"}));
}

// A file of the user's that has the temporary name, or a symbolic link
// there that leads elsewhere, is neither written nor followed.
TEST_F(TrnxAtomicFile, TheTemporaryNameNeverReachesAnExistingFile) {
    // The name ".trnx-part" is taken by a plain file and the name ".trnx-part1" by a link to
    // another file, so the writer has to use some other free name.
    WriteText(dir_ / "setup.exe.trnx-part", "the user's");
    WriteText(dir_ / "elsewhere.txt", "outside");
    fs::create_symlink(dir_ / "elsewhere.txt", dir_ / "setup.exe.trnx-part1");
    {
        AtomicFile file(dir_ / "setup.exe", "the installer");
        file.WriteAll(kBytes);
        file.Commit(AtomicFile::Existing::Replace);
    }
    EXPECT_EQ(ReadText(dir_ / "setup.exe"), "new");
    EXPECT_EQ(ReadText(dir_ / "setup.exe.trnx-part"), "the user's");
    EXPECT_EQ(ReadText(dir_ / "elsewhere.txt"), "outside");
    EXPECT_TRUE(fs::is_symlink(dir_ / "setup.exe.trnx-part1"));
    // The list shows that the writer left no temporary name of its own beside these four.
    EXPECT_EQ(Names(), (std::set<std::string>{"setup.exe", "setup.exe.trnx-part", "setup.exe.trnx-part1",
                                              "elsewhere.txt"}));
}

TEST_F(TrnxAtomicFile, AMissingFolderIsNamedWithWhatWasToBeWritten) {
    // The parent folder does not exist, so the constructor itself throws before any write happens.
    const fs::path target = dir_ / "no such folder" / "setup.exe";
    try {
        AtomicFile file(target, "the installer");
        ADD_FAILURE() << "a file was made in a missing folder";
    } catch (const InputError &e) {
        // The message joins the description given to the constructor, the system's error text and
        // the path.
        EXPECT_EQ(std::string(e.what()), "cannot write the installer: No such file or directory: " + target.string());
    }
    EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
}

TEST_F(TrnxAtomicFile, AnInstallerIsMadeExecutableAndAnItemIsNot) {
    // Both passes use "out" with Replace, so the second pass replaces the executable file that the
    // first pass made. The bits checked therefore come from the new file, not from the one it
    // replaced.
    for (bool executable : {true, false}) {
        SCOPED_TRACE(executable ? "installer" : "item");
        AtomicFile file(dir_ / "out", "the file");
        file.WriteAll(kBytes);
        if (executable) file.MarkExecutable();
        file.Commit(AtomicFile::Existing::Replace);
        struct stat st {};
        ASSERT_EQ(stat((dir_ / "out").c_str(), &st), 0);
        // Both the owner's and everyone else's execute bits follow MarkExecutable.
        EXPECT_EQ((st.st_mode & S_IXUSR) != 0, executable);
        EXPECT_EQ((st.st_mode & S_IXOTH) != 0, executable);
    }
}

}  // namespace
