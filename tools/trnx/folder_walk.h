// The files of an [install] folder, as `trnx build` packs them: every
// regular file under the folder and every empty folder, each checked for a
// name that the reference engine installs safely, and nothing else.  Whatever the walk
// cannot read or will not pack stops the build with its name, so no file
// is ever left out without a word:
// - a folder or file that cannot be read;
// - a pipe, a socket or a device;
// - a symbolic link, unless the description asks for links to be followed
//   (install.follow_links); a followed link must lead to a file or folder
//   inside the folder, and a folder reached a second time (a link back to
//   a folder above it, or a second way into one folder) is refused too.
#ifndef TRNX_TOOLS_TRNX_FOLDER_WALK_H
#define TRNX_TOOLS_TRNX_FOLDER_WALK_H

#include <filesystem>
#include <string>
#include <vector>

namespace trnx {

// One file of an [install] folder.
struct FolderFile {
    std::filesystem::path path;
    std::string name;   // relative, '\'-separated, UTF-8: the item's name
    std::string shown;  // relative, '/'-separated, as spelled on disk: for messages
};

// What an [install] folder holds.
struct FolderContents {
    std::vector<FolderFile> files;
    // The folders that hold nothing at all, by the same names (a folder
    // that holds only empty folders is not one: making them makes it).
    std::vector<FolderFile> emptyFolders;
};

// Every file and empty folder under `source`, each sorted by name so that
// one folder always gives one package.  `followLinks` is
// install.follow_links.  Throws InputError naming the entry it refuses,
// and when there is no file at all: a package installs at least one.
FolderContents WalkFolder(const std::filesystem::path &source, bool followLinks);

}  // namespace trnx

#endif
