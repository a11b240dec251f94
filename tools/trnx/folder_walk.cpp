#include "tools/trnx/folder_walk.h"

#include "engine/reference/install_script.h"
#include "tools/trnx/description.h"
#include "tools/trnx/errors.h"

#include "package/item_names.h"
#include "tools/library/item_name_encoding.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace trnx {

namespace fs = std::filesystem;

namespace {

// The ASCII character `c` of a name, for a message: itself when it shows,
// its code when it is a control character.
std::string ShownCharacter(char c) {
    unsigned char u = (unsigned char)c;
    if (u < 0x20 || u == 0x7F) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", u);
        return std::string("the control character ") + code;
    }
    return std::string("the character ") + c;
}

// What makes the component `part` (UTF-8, no '/') of a file's
// name one that Windows cannot hold, in words; empty when nothing does.
// The rule is the one the engine applies, IsSafeNameComponent and
// IsForbiddenInName (package/item_names.h), told part by part so that the
// refusal says what is wrong.
std::string ComponentFault(const std::string &part) {
    for (char c : part) {
        if (c == '\\') return "holds a backslash, which Windows takes for a folder separator";
        if (IsForbiddenInName(c)) return "holds " + ShownCharacter(c) + ", which Windows refuses in a name";
    }
    if (part.empty()) return "";
    if (part.back() == '.') return "ends in a dot, which Windows drops";
    if (part.back() == ' ') return "ends in a blank, which Windows drops";
    if (part.front() == ' ') return "begins with a blank";
    if (IsDeviceName(part.data(), part.size()))
        return "names a device (" + part + ": a name such as CON, NUL or COM1 opens a device, "
               "not a file)";
    return "";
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

    // Adds the files and empty folders under `folder` (a folder under the
    // source, spelled through it) to `found`.
    void Folder(const fs::path &folder, FolderContents &found) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) throw InputError("cannot read the folder (" + ec.message() + ")", folder.string());
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) throw InputError("cannot read the folder (" + ec.message() + ")", folder.string());
            Entry(it->path(), found);
        }
        if (ec) throw InputError("cannot read the folder (" + ec.message() + ")", folder.string());
    }

  private:
    void Entry(const fs::path &path, FolderContents &found) {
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
            const size_t before = found.files.size() + found.emptyFolders.size();
            Folder(path, found);
            if (found.files.size() + found.emptyFolders.size() == before)
                found.emptyFolders.push_back(Named(path, "folder"));
        } else if (fs::is_regular_file(status)) {
            found.files.push_back(Named(path, "file"));
        } else {
            throw InputError(KindOf(status.type()) + " in the folder to install, not a regular file, so it cannot "
                             "be installed",
                             path.string());
        }
    }

    // The file or folder (`kind`) at `path`, its name checked for what the
    // engine installs.
    FolderFile Named(const fs::path &path, const std::string &kind) const {
        std::string relative = path.lexically_relative(source_).generic_string();
        // Names go into the package in UTF-8; a name of other bytes (a
        // file made under another locale) names nothing Windows can make.
        if (!lib::IsWellFormedUtf8(relative))
            throw InputError("a " + kind + " name that is not UTF-8 (" + lib::EscapedBytes(relative) +
                                 "); the engine takes names in UTF-8",
                             path.string());
        std::string name = relative;
        // Each component as spelled on disk: a backslash within one would
        // become a folder separator in the package.
        for (size_t start = 0; start <= name.size();) {
            size_t end = std::min(name.find('/', start), name.size());
            std::string fault = ComponentFault(name.substr(start, end - start));
            if (!fault.empty())
                throw InputError("a " + kind + " name that " + fault + "; the engine cannot install it", path.string());
            start = end + 1;
        }
        std::replace(name.begin(), name.end(), '/', '\\');
        // Windows counts a path in UTF-16 units; a character past U+FFFF
        // (an emoji) is two.
        size_t units = Utf16Length(name.c_str());
        if (units >= ITEM_NAME_UNITS)
            throw InputError("a " + kind + " name of " + std::to_string(units) + " characters (UTF-16 units); the "
                                 "engine takes " + std::to_string(ITEM_NAME_UNITS - 1),
                             path.string());
        if (!IsSafeRelativeName(name.c_str()))
            throw InputError("a " + kind + " name that Windows cannot hold or that names a device (such as CON, NUL, "
                             "COM1), ends in a dot or a blank, or holds one of < > : \" | ? *; the engine cannot "
                             "install it",
                             path.string());
        return {path, name, relative};
    }

    fs::path source_, root_;
    bool followLinks_;
    std::set<fs::path> reached_;  // canonical folders walked
};

// Refuses two names of `files` (sorted) that Windows holds as one: names
// compared as Windows compares them (FoldedAsWindowsCompares), files and
// the folders on their way alike, so that "Docs/a" and "docs/a", a folder
// "Docs" and a folder "docs", and a file "docs" and a folder "Docs" are
// each refused with both names.  Windows would install the second over the
// first, or into it, and the folder installed would not be the folder built.
void RefuseNamesWindowsHoldsAsOne(const FolderContents &found, const fs::path &source) {
    struct Spelled {
        std::string name;  // as on disk, '/'-separated
        bool folder;
    };
    std::map<std::string, Spelled> seen;  // folded name -> the first spelling
    auto add = [&](const std::string &name, bool folder) {
        auto [place, fresh] = seen.emplace(lib::FoldedAsWindowsCompares(name), Spelled{name, folder});
        const Spelled &first = place->second;
        if (fresh || (folder && first.folder && first.name == name)) return;
        std::string both = (first.folder ? "the folder " : "the file ") + first.name + " and " +
                           (folder ? "the folder " : "the file ") + name;
        throw InputError(both + " are one name on Windows, which does not tell upper from lower case",
                         source.string());
    };
    // In name order, so the message is the same on every machine.
    for (const std::vector<FolderFile> *entries : {&found.files, &found.emptyFolders})
        for (const FolderFile &f : *entries) {
            for (size_t slash = f.shown.find('/'); slash != std::string::npos; slash = f.shown.find('/', slash + 1))
                add(f.shown.substr(0, slash), true);
            add(f.shown, entries == &found.emptyFolders);
        }
}

}  // namespace

FolderContents WalkFolder(const fs::path &source, bool followLinks) {
    std::error_code ec;
    if (!fs::exists(source, ec)) throw InputError("the folder to install does not exist", source.string());
    if (!fs::is_directory(source, ec)) throw InputError("install.source is a file, not a folder", source.string());
    FolderContents found;
    Walk walk(source, followLinks);
    walk.Folder(source, found);
    if (found.files.empty()) throw InputError("the folder to install holds no file", source.string());
    auto byName = [](const FolderFile &a, const FolderFile &b) { return a.name < b.name; };
    std::sort(found.files.begin(), found.files.end(), byName);
    std::sort(found.emptyFolders.begin(), found.emptyFolders.end(), byName);
    RefuseNamesWindowsHoldsAsOne(found, source);
    return found;
}

}  // namespace trnx
