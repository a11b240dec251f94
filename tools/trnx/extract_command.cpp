// trnx extract: writes the splash (as a .bmp file), the script, the engine
// and the further items into a folder, under their names where the package
// knows them.  Every item is decoded and checked first: a damaged item is
// reported and left out, never written, and exit 1 says so.
#include "tools/trnx/atomic_file.h"
#include "tools/trnx/commands.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/inspect_output.h"
#include "tools/trnx/package_options.h"
#include "tools/trnx/progress.h"
#include "tools/trnx/reference_items.h"
#include "tools/trnx/splash_sink.h"

#include "tools/library/bitmap.h"
#include "tools/library/package_reader.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace trnx {

using namespace lib;

namespace {

namespace fs = std::filesystem;

// An item's decoded bytes into its file, which takes the item's name only
// once the item decoded and checked out (Commit): no half-written or
// damaged file ever carries the name.
struct FileSink : public ItemSink {
    explicit FileSink(const fs::path &target) : file(target, "the file") {}
    bool Write(const uint8_t *bytes, size_t count) override { return file.Write(bytes, count); }
    std::string Failure() const override { return file.Failure(); }
    AtomicFile file;
};

// `path` in UTF-8, for messages and listings: on Windows string() would
// give it in the system's code page, which cannot hold every name.
std::string Utf8(const fs::path &path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The path of `name` (UTF-8, either separator) below a folder.
fs::path WayOf(const std::string &name) {
    std::string relative = name;
    for (char &c : relative)
        if (c == '\\') c = '/';
    // The name is UTF-8: on Windows a path made from a narrow string would
    // read it in the system's code page instead.
    return fs::path(std::u8string(relative.begin(), relative.end()));
}

// Makes the folders of `way` under `dir` that do not exist, one by one,
// refusing a symbolic link or a file on the way.  Returns the last.
fs::path MakeFolders(const fs::path &dir, const fs::path &way) {
    fs::path target = dir;
    for (const fs::path &part : way) {
        target /= part;
        fs::file_status st = fs::symlink_status(target);
        if (fs::is_symlink(st)) throw InputError("refusing to extract through a symbolic link", Utf8(target));
        if (!fs::exists(st)) {
            std::error_code error;
            fs::create_directory(target, error);
            if (error) throw InputError("cannot make the folder: " + error.message(), Utf8(target));
        } else if (!fs::is_directory(st)) {
            throw InputError("not a folder", Utf8(target));
        }
    }
    return target;
}

// The place of `name` (UTF-8) under `dir`, with the folders on the way
// made.  The name has passed IsSafeItemName; on top of that no existing
// part of the way may be a symbolic link, which could lead outside the
// folder.
fs::path PrepareTarget(const fs::path &dir, const std::string &name, bool force) {
    const fs::path way = WayOf(name);
    fs::path target = MakeFolders(dir, way.parent_path()) / way.filename();
    fs::file_status st = fs::symlink_status(target);
    if (fs::exists(st) && (!force || fs::is_symlink(st) || fs::is_directory(st)))
        throw InputError(force ? "will not overwrite a folder or a symbolic link" : "already exists (--force overwrites)",
                         Utf8(target));
    return target;
}

// The names one extraction has given out, with every folder on their way,
// compared as Windows compares them (FoldedAsWindowsCompares): "A\b.txt"
// and "a/B.TXT" are one file, so are "\xC3\x89.txt" and "\xC3\xA9.txt"
// (E and e with acute accents), and a file "a" and a file "a/b" cannot both
// exist.
class NameBook {
  public:
    void Add(const std::string &name) {
        std::string folded = FoldedAsWindowsCompares(name);
        files_.insert(folded);
        for (size_t slash = folded.find('\\'); slash != std::string::npos; slash = folded.find('\\', slash + 1))
            folders_.insert(folded.substr(0, slash));
    }
    bool Clashes(const std::string &name) const {
        std::string folded = FoldedAsWindowsCompares(name);
        if (files_.count(folded) || folders_.count(folded)) return true;
        for (size_t slash = folded.find('\\'); slash != std::string::npos; slash = folded.find('\\', slash + 1))
            if (files_.count(folded.substr(0, slash))) return true;
        return false;
    }

  private:
    std::set<std::string> files_, folders_;
};

// An item's name as `extract NAME` matches it: '/' and '\' are one
// separator, so a user on Linux names "docs/changes.txt" the way the
// package spells "docs\changes.txt".  Case counts, as it does on Linux.
std::string SelectionKey(const std::string &name) {
    std::string key = name;
    for (char &c : key)
        if (c == '/') c = '\\';
    return key;
}

struct ExtractOptions {
    PackageOptions package;
    std::string dir = ".";
    bool force = false;
    std::vector<std::string> items;
};

ExitStatus RunExtract(const ExtractOptions &options) {
    const PackageOptions &po = options.package;
    PackageReader reader(po.package, po.offset);
    reader.SetScriptItemsReader(ReferenceScriptItems);
    fs::path dir(std::u8string(options.dir.begin(), options.dir.end()));  // UTF-8, as the command line
    {
        std::error_code error;
        fs::create_directories(dir, error);
        if (!fs::is_directory(dir)) throw InputError("cannot make the folder", options.dir);
    }
    // Each key the user gave, by the form it is matched in.
    std::map<std::string, std::string> wanted;
    for (const std::string &key : options.items) wanted.emplace(SelectionKey(key), key);
    std::set<std::string> found;
    ProgressBar bar(reader.ItemsEnd() - reader.ItemsOffset(), po.quiet);
    std::unique_ptr<FileSink> file;      // the file of the item being decoded
    std::unique_ptr<SplashSink> splash;  // item 1's bitmap, before its file header
    int damaged = 0, written = 0;

    auto selected = [&](const PackageItem &item) {
        if (wanted.empty()) return true;
        for (const std::string &key : {std::to_string(item.index), SelectionKey(item.name)})
            if (wanted.count(key)) {
                found.insert(key);
                return true;
            }
        return false;
    };
    // Names are compared as Windows compares them: without regard to
    // case, either separator.  The names of items 4 and on come from
    // the script and are known before the first item is written, so
    // that the splash, the script and the engine, which come first,
    // never take a name that a file of the package needs.
    NameBook reserved, taken;
    for (const ScriptItem &line : reader.ScriptItems())
        if (!line.nameMalformed && IsSafeItemName(line.name)) reserved.Add(line.name);
    auto nameFor = [&](const PackageItem &item) {
        std::string name = item.name;
        if (!item.zipName.empty() && (item.zipNameMalformed || !IsSafeItemName(item.zipName))) {
            bar.Clear();
            std::fprintf(stderr, "trnx: unsafe name %s replaced by %s: item %d\n", Quoted(item.zipName).c_str(),
                         Shown(name).c_str(), item.index);
        }
        if (!IsSafeItemName(name)) name = "item" + std::to_string(item.index);
        if (item.index == 1) {
            std::string lower = name;
            for (char &c : lower) c = (char)std::tolower((unsigned char)c);
            if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".bmp") != 0) name += ".bmp";
        }
        bool clash = taken.Clashes(name) || (item.index < FIRST_ENGINE_ITEM && reserved.Clashes(name));
        if (clash) {
            std::string other = item.index < FIRST_ENGINE_ITEM ? "item" + std::to_string(item.index) + "-" + name
                                                               : "item" + std::to_string(item.index);
            for (int k = 2; taken.Clashes(other) || reserved.Clashes(other); ++k)
                other = "item" + std::to_string(item.index) + "-" + std::to_string(k);
            if (item.index >= FIRST_ENGINE_ITEM) {
                bar.Clear();
                std::fprintf(stderr, "trnx: name %s taken by an earlier item, extracted as %s: item %d\n",
                             Quoted(name).c_str(), Shown(other).c_str(), item.index);
            }
            name = other;
        }
        taken.Add(name);
        return name;
    };

    WalkSummary summary = reader.Walk(
        PackageReader::Decode::Always,
        [&](const PackageItem &item) -> ItemSink * {
            file.reset();
            splash.reset();
            // Items 4 and on are found only by decoding; their names
            // come from the script, known by now.
            if (!selected(item)) return nullptr;
            fs::path target = PrepareTarget(dir, nameFor(item), options.force);
            file = std::make_unique<FileSink>(target);
            if (item.index == 1) {
                splash = std::make_unique<SplashSink>();
                return splash.get();
            }
            return file.get();
        },
        [&](const PackageItem &item, const ItemOutcome &outcome) {
            if (!outcome.Ok()) {
                ++damaged;
                bar.Clear();
                std::printf("%s: %s\n", ItemPlace(item).c_str(), Joined(outcome.problems).c_str());
                std::fflush(stdout);
                file.reset();  // the temporary file goes
                return;
            }
            if (!file) return;
            if (splash) file->file.WriteAll(BitmapFile(splash->bytes_));
            file->file.Commit(options.force ? AtomicFile::Existing::Replace : AtomicFile::Existing::Refuse);
            ++written;
            if (!po.quiet) {
                bar.Clear();
                std::printf("%s\n", Utf8(file->file.Target()).c_str());
                std::fflush(stdout);
            }
            file.reset();
        },
        [&bar](int64_t done) { bar.Update(done); });
    bar.Clear();
    // The script's empty folders, after the files (a folder that a file
    // of the package also needs is then there already, which is fine).
    // Their names passed the script reader's rules; they are checked
    // again as every item's name is.
    int folders = 0;
    for (const ScriptFolder &folder : reader.ScriptFolders()) {
        const std::string key = SelectionKey(folder.name);
        if (!wanted.empty()) {
            // Named with its trailing separator ("logs/", as list shows
            // it) or without.
            bool named = false;
            for (const std::string &form : {key, key + "\\"})
                if (wanted.count(form)) found.insert(form), named = true;
            if (!named) continue;
        }
        if (folder.nameMalformed || !IsSafeItemName(folder.name)) {
            std::fprintf(stderr, "trnx: unsafe folder name %s left out\n", Quoted(folder.name).c_str());
            continue;
        }
        fs::path made = MakeFolders(dir, WayOf(folder.name));
        ++folders;
        if (!po.quiet) std::printf("%s/\n", Utf8(made).c_str());
    }
    std::vector<std::string> problems = PackageProblems(reader, summary);
    for (const std::string &p : problems) std::printf("package: %s\n", p.c_str());
    for (const auto &[key, given] : wanted)
        if (!found.count(key) && summary.complete) throw InputError("no such item", given);
    if (!po.quiet || damaged || !problems.empty())
        std::printf("%d item%s%s extracted to %s%s\n", written, written == 1 ? "" : "s",
                    folders ? (" and " + std::to_string(folders) + " empty folder" + (folders == 1 ? "" : "s")).c_str()
                            : "",
                    options.dir.c_str(),
                    damaged ? (", " + std::to_string(damaged) + " damaged and left out").c_str() : "");
    return damaged == 0 && problems.empty() ? EXIT_ALL_GOOD : EXIT_PACKAGE_DAMAGED;
}

}  // namespace

Verb AddExtractCommand(CLI::App &app) {
    auto options = std::make_shared<ExtractOptions>();
    CLI::App *command = app.add_subcommand("extract", "Extract the splash (as a .bmp), the script, the engine and "
                                                      "the further items, under their names where known");
    AddPackageOptions(*command, options->package);
    command->add_option("ITEM", options->items, "only these items, by number or name");
    command->add_option("-o,--output", options->dir, "the folder to extract into (default: the current one)");
    command->add_flag("--force", options->force, "overwrite files that exist");
    command->add_flag("-q,--quiet", options->package.quiet, "no progress bar, no list of files");
    return {command, [options] { return RunExtract(*options); }};
}

}  // namespace trnx
