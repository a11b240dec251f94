#include "tools/trnx/folder_walk.h"

#include "engine/reference/install_script.h"
#include "tools/trnx/description.h"
#include "tools/trnx/errors.h"

#include <algorithm>
#include <map>
#include <set>

namespace trnx {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

// True when `path` is `folder` or lies under it; both canonical.
bool Within(const fs::path &path, const fs::path &folder) {
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end();
}

// What an entry that is neither a file nor a folder is, for its refusal.
std::string KindOf(fs::file_type type) {
    switch (type) {
    case fs::file_type::fifo: return "a pipe (FIFO)";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return "something";
    }
}

class Walk {
  public:
    Walk(const fs::path &source, bool followLinks) : source_(source), followLinks_(followLinks) {
        std::error_code ec;
        root_ = fs::canonical(source, ec);
        if (ec) throw InputError("cannot read the folder (" + ec.message() + ")", source.string());
        reached_.insert(root_);
    }

    // Adds the files under `folder` (a folder under the source, spelled
    // through it) to `files`.
    void Folder(const fs::path &folder, std::vector<FolderFile> &files) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) throw InputError("cannot read the folder (" + ec.message() + ")", folder.string());
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) throw InputError("cannot read the folder (" + ec.message() + ")", folder.string());
            Entry(it->path(), files);
        }
        if (ec) throw InputError("cannot read the folder (" + ec.message() + ")", folder.string());
    }

  private:
    void Entry(const fs::path &path, std::vector<FolderFile> &files) {
        std::error_code ec;
        fs::file_status status = fs::symlink_status(path, ec);
        if (ec) throw InputError("cannot read (" + ec.message() + ")", path.string());
        bool link = fs::is_symlink(status);
        if (link) {
            if (!followLinks_)
                throw InputError("a symbolic link in the folder to install; links are packed only when the "
                                 "description says install.follow_links = true",
                                 path.string());
            fs::path target = fs::canonical(path, ec);
            if (ec) throw InputError("a symbolic link that leads nowhere (" + ec.message() + ")", path.string());
            if (!Within(target, root_))
                throw InputError("a symbolic link that leads out of the folder to install, to " + target.string(),
                                 path.string());
            status = fs::status(target, ec);
            if (ec) throw InputError("cannot read (" + ec.message() + ")", path.string());
        }
        if (fs::is_directory(status)) {
            if (followLinks_) {
                // A folder is walked once: a link back to a folder above it
                // would never end, a second way into a folder would pack
                // its files twice.
                fs::path canonical = fs::canonical(path, ec);
                if (ec) throw InputError("cannot read the folder (" + ec.message() + ")", path.string());
                if (!reached_.insert(canonical).second)
                    throw InputError("a folder reached a second time through symbolic links (a loop, or a second "
                                     "way into " + canonical.string() + ")",
                                     path.string());
            }
            Folder(path, files);
        } else if (fs::is_regular_file(status)) {
            files.push_back(File(path));
        } else {
            throw InputError(KindOf(status.type()) + " in the folder to install, not a regular file, so it cannot "
                             "be installed",
                             path.string());
        }
    }

    // The file at `path`, its name checked for what the engine installs.
    FolderFile File(const fs::path &path) const {
        std::string relative = path.lexically_relative(source_).generic_string();
        std::string name;
        if (!ToCodePage1252(relative, &name))
            throw InputError("a file name with a character that code page 1252 cannot hold; the engine cannot "
                             "install it",
                             path.string());
        std::replace(name.begin(), name.end(), '/', '\\');
        if (name.size() >= SCRIPT_NAME_ROOM)
            throw InputError("a file name of " + std::to_string(name.size()) + " characters; the engine takes " +
                                 std::to_string(SCRIPT_NAME_ROOM - 1),
                             path.string());
        if (!IsSafeRelativeName(name.c_str()))
            throw InputError("a file name that Windows cannot hold or that names a device (such as CON, NUL, "
                             "COM1), ends in a dot or a blank, or holds one of < > : \" | ? *; the engine cannot "
                             "install it",
                             path.string());
        return {path, name, relative};
    }

    fs::path source_, root_;
    bool followLinks_;
    std::set<fs::path> reached_;  // canonical folders walked
};

}  // namespace

std::vector<FolderFile> WalkFolder(const fs::path &source, bool followLinks) {
    std::error_code ec;
    if (!fs::exists(source, ec)) throw InputError("the folder to install does not exist", source.string());
    if (!fs::is_directory(source, ec)) throw InputError("install.source is a file, not a folder", source.string());
    std::vector<FolderFile> files;
    Walk walk(source, followLinks);
    walk.Folder(source, files);
    if (files.empty()) throw InputError("the folder to install holds no file", source.string());
    std::sort(files.begin(), files.end(), [](const FolderFile &a, const FolderFile &b) { return a.name < b.name; });
    // In name order, so the message is the same on every machine.
    std::map<std::string, std::string> seen;  // lower-case name -> name as spelled
    for (const FolderFile &f : files) {
        auto [place, fresh] = seen.emplace(Lower(f.name), f.shown);
        if (!fresh)
            throw InputError(place->second + " and " + f.shown + " are one file on Windows (names differ only in case)",
                             source.string());
    }
    return files;
}

}  // namespace trnx
