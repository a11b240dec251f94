#include "tools/trnx/builder.h"

#include "engine/reference/install_script.h"
#include "package/bytes.h"
#include "tools/library/package_writer.h"
#include "tools/library/stub_image.h"
#include "tools/trnx/atomic_file.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/progress.h"
#include "tools/trnx/reference_script.h"
#include "tools/trnx/splash.h"

#include <algorithm>
#include <map>

namespace trnx {

using namespace lib;

namespace fs = std::filesystem;

namespace {

// Sizes in the header's size table and in the engine's script are signed
// 32-bit numbers.
constexpr uint64_t kLargestItem = 0x7FFFFFFF;

// One file of an [install] folder.
struct FolderFile {
    fs::path path;
    std::string name;  // relative, '\'-separated, code page 1252
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

// Every regular file under `source`, sorted by name so that one folder
// always gives one package, each checked for a name that the reference
// engine installs safely.
std::vector<FolderFile> WalkFolder(const fs::path &source) {
    std::error_code ec;
    if (!fs::exists(source, ec)) throw InputError("the folder to install does not exist", source.string());
    if (!fs::is_directory(source, ec)) throw InputError("install.source is a file, not a folder", source.string());
    std::vector<FolderFile> files;
    std::map<std::string, std::string> seen;  // lower-case name -> name
    fs::recursive_directory_iterator it(source, fs::directory_options::follow_directory_symlink, ec);
    if (ec) throw InputError("cannot read the folder (" + ec.message() + ")", source.string());
    for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) throw InputError("cannot read the folder (" + ec.message() + ")", source.string());
        const fs::path &path = it->path();
        if (it->is_directory(ec)) continue;
        if (!it->is_regular_file(ec))
            throw InputError("not a regular file, so it cannot be installed", path.string());
        std::string relative = path.lexically_relative(source).generic_string();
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
        auto [place, fresh] = seen.emplace(Lower(name), name);
        if (!fresh)
            throw InputError("two files whose names differ only in case are one file on Windows: " + place->second +
                                 " and",
                             path.string());
        files.push_back({path, name});
    }
    if (files.empty()) throw InputError("the folder to install holds no file", source.string());
    std::sort(files.begin(), files.end(), [](const FolderFile &a, const FolderFile &b) { return a.name < b.name; });
    return files;
}

// A line of script text may hold no line end of its own.
void CheckScriptValue(const std::string &value, const std::string &key, const fs::path &description) {
    if (value.find_first_of("\r\n") != std::string::npos)
        throw InputError(key + " holds a line break", description.filename().string());
}

// The [install] values that go into script lines, checked before any work
// starts, so that a mistake in the description is named before anything
// about the machine (a missing engine, an unreadable file) is.
void CheckInstallValues(const PackageDescription &d) {
    const InstallFolder &install = *d.install;
    if (!install.target.empty()) {
        CheckScriptValue(install.target, "install.target", d.file);
        if (install.target.find('%') == std::string::npos && !IsAbsoluteFolder(install.target.c_str()))
            throw InputError("install.target must be an absolute Windows folder such as C:\\\\Name or "
                             "%ProgramFiles%\\\\Name",
                             d.file.filename().string());
    }
    for (const std::string &line : install.message) CheckScriptValue(line, "install.message", d.file);
    if (!install.log.empty()) CheckScriptValue(install.log, "install.log", d.file);
}

// The reference engine's script for an [install] folder, with one `file`
// line per item; its values were checked by CheckInstallValues.  The
// engine's own reader checks the script as the engine will, and a refusal
// names the description's key that the refused line came from.
std::string FolderScript(const PackageDescription &d, const std::vector<FolderFile> &files,
                         const std::vector<ScriptItemFacts> &facts) {
    const InstallFolder &install = *d.install;
    std::string script;
    std::vector<std::string> lineKeys;  // the description's key of each script line
    auto addLine = [&](const std::string &line, const std::string &key) {
        script += line + "\r\n";
        lineKeys.push_back(key);
    };
    addLine("# Installation script of the reference engine, written by trnx build from " +
                d.file.filename().string(),
            "");
    if (!install.target.empty()) addLine("target " + install.target, "install.target");
    for (size_t i = 0; i < files.size(); ++i)
        addLine(ScriptFileLine(facts[i], files[i].name), "install.source (" + files[i].name + ")");
    for (const std::string &line : install.message) addLine("message " + line, "install.message");
    if (!install.log.empty()) addLine("log " + install.log, "install.log");
    if (install.splashWait) addLine("splash wait", "install.splash_wait");
    InstallScript parsed;
    char why[SCRIPT_WHY_ROOM];
    int line = ParseInstallScript(script.data(), (long)script.size(), &parsed, why);
    if (line != 0) {
        // A fault of the whole script is one of names: the log's, or the files'.
        std::string key = line > 0 && (size_t)line <= lineKeys.size() ? lineKeys[(size_t)line - 1]
                          : std::string(why).find("the log") != std::string::npos ? "install.log"
                                                                                   : "install.source";
        throw InputError(key + " is refused by the reference engine: " + why, d.file.filename().string());
    }
    return script;
}

}  // namespace

fs::path BesideTrnx(const char *name) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::path(name);
    return self.parent_path() / name;
}

uint64_t CheckItemFile(const fs::path &path, const std::string &what) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw InputError(what + " does not exist", path.string());
    if (fs::is_directory(path, ec)) throw InputError(what + " is a folder, not a file", path.string());
    if (!fs::is_regular_file(path, ec)) throw InputError(what + " is not a regular file", path.string());
    uint64_t size = fs::file_size(path, ec);
    if (ec) throw InputError("cannot read " + what, path.string());
    if (size > kLargestItem)
        throw InputError(what + " of " + std::to_string(size) +
                             " bytes; a package holds items of at most 2 GiB - 1 bytes (2147483647)",
                         path.string());
    return size;
}

std::vector<uint8_t> ReadItemFile(const fs::path &path, const std::string &what) {
    CheckItemFile(path, what);
    return ReadWholeFile(path.string(), what);
}

std::vector<uint8_t> LoadStubImage(const fs::path &path) {
    std::error_code ec;
    if (!fs::exists(path, ec))
        throw InputError("no stub image (run `make`, which puts one beside trnx, or name one with --stub)",
                         path.string());
    std::vector<uint8_t> image = ReadItemFile(path, "the stub image");
    // The image's routines read bytes; which file they came from is known
    // only here, and the user must be told.
    try {
        size_t word = FindPayloadOffsetWord(image);
        uint32_t offset = LoadLe32(&image[word]);
        if (offset != image.size())
            throw InputError("not a finished stub image: its payload offset (" + std::to_string(offset) +
                                 ") is not its length (" + std::to_string(image.size()) + ")",
                             path.string());
        ReadPeSummary(image);
    } catch (const ImageError &e) {
        throw InputError(std::string("not a stub image: ") + e.what(), path.string());
    }
    return image;
}

void StampVersion(std::vector<uint8_t> &image, const PackageDescription &description) {
    // A field the description leaves out is emptied, so that no placeholder
    // shows in the installer's properties.
    std::vector<VersionText> texts;
    for (const VersionKey &key : kVersionKeys)
        texts.push_back({key.resourceKey, "", description.file.filename().string()});
    for (const VersionText &given : description.version)
        for (VersionText &text : texts)
            if (text.key == given.key) text = given;
    for (const VersionText &text : texts) {
        // The image's routine knows the field, not the description's line
        // the text came from, which the user must be shown.
        try {
            WriteVersionString(image, text.key, text.value);
        } catch (const FieldTooLong &e) {
            throw InputError("a text too long for the stub's " + text.key + " field, which holds " +
                                 std::to_string(e.Width() - 1) + " characters (" + std::to_string(e.Width()) +
                                 " with its terminator)",
                             text.where);
        } catch (const ImageError &e) {
            throw InputError(e.what(), text.where);
        }
    }
    SealImage(image);
}

BuiltPackage BuildFromDescription(const BuildRequest &request) {
    PackageDescription d = ReadDescription(request.description);
    if (request.level) d.level = *request.level;

    PackageContents contents;
    contents.headerFlags = d.headerFlags;
    contents.colors = d.colors;
    contents.headerExtra = d.headerExtra;
    contents.charSet = d.charSet;
    contents.pointSize = d.pointSize;
    contents.faceName = d.faceName;
    contents.title = d.title;
    contents.text = d.text;
    contents.framing = d.framing;
    contents.level = d.level;
    contents.checkArchiveSize = d.checkSize;
    contents.zipDateTime = ReproducibleZipDateTime();
    contents.extraItemsEncoded = true;
    if (d.splash) contents.splash = LoadSplash(*d.splash, d.colors);

    // The items after the engine: a folder's files, or the listed items.
    std::vector<fs::path> itemPaths;
    std::vector<std::string> zipNames;
    std::vector<FolderFile> folder;
    if (d.install) {
        CheckInstallValues(d);
        folder = WalkFolder(d.install->source);
        // The script is read as the engine will read it before the long
        // work, with stand-in sizes: its names and values are what the
        // engine can refuse, and they are known now.
        FolderScript(d, folder, std::vector<ScriptItemFacts>(folder.size(), ScriptItemFacts{1, 1, 0}));
        for (const FolderFile &f : folder) {
            itemPaths.push_back(f.path);
            std::string zipName = f.name;
            std::replace(zipName.begin(), zipName.end(), '\\', '/');
            zipNames.push_back(zipName);
        }
        fs::path engine = request.engine ? *request.engine : BesideTrnx(kEngineBesideTrnx);
        std::error_code ec;
        if (!fs::exists(engine, ec))
            throw InputError("no reference engine (run `make`, which puts one beside trnx, or name one with "
                             "--engine)",
                             engine.string());
        contents.engine = ReadItemFile(engine, "the engine library");
    } else {
        itemPaths = d.engine->items;
        for (const fs::path &p : itemPaths) zipNames.push_back(p.filename().string());
        contents.engine = ReadItemFile(d.engine->library, "the engine library");
    }

    // Every input is checked before the long work starts: the items (a
    // folder or an oversized file given as an item is refused here), then
    // the stub image.
    uint64_t total = 0;
    for (const fs::path &p : itemPaths) total += CheckItemFile(p, d.install ? "a file of the folder" : "an item");
    std::vector<uint8_t> stub = LoadStubImage(request.stub ? *request.stub : BesideTrnx(kStubBesideTrnx));
    StampVersion(stub, d);

    // Compress the items, the bulk of the work, with a bar on a terminal.
    BuiltPackage built;
    std::vector<ScriptItemFacts> facts;
    {
        ProgressBar bar((int64_t)total, request.quiet);
        uint64_t done = 0;
        for (size_t i = 0; i < itemPaths.size(); ++i) {
            std::vector<uint8_t> data = ReadItemFile(itemPaths[i], d.install ? "a file of the folder" : "an item");
            std::vector<uint8_t> item = EncodeItem(data, d.framing, d.level, zipNames[i], contents.zipDateTime);
            facts.push_back({item.size(), data.size(), data.empty() ? 0 : PackageCrc32(data)});
            contents.extraItems.push_back(std::move(item));
            done += data.size();
            bar.Update((int64_t)done);
        }
        built.inputBytes = done;
    }
    built.files = itemPaths.size();

    if (d.install) {
        std::string script = FolderScript(d, folder, facts);
        contents.script.assign(script.begin(), script.end());
    } else {
        std::vector<uint8_t> raw = ReadItemFile(d.engine->script, "the script");
        std::string script(raw.begin(), raw.end());
        if (d.engine->checkScript) {
            size_t marked = CountMarkedFileLines(script);
            if (marked != 0 && marked != itemPaths.size())
                throw InputError("the script has " + std::to_string(marked) +
                                     " `file ? ? ?` lines where the package has " + std::to_string(itemPaths.size()) +
                                     " items (engine.items)",
                                 d.engine->script.string());
            script = FillScriptSizes(script, facts);
        }
        contents.script.assign(script.begin(), script.end());
    }
    if (contents.script.size() > kLargestItem) throw InputError("the script is larger than 2 GiB - 1 bytes");

    built.bytes = BuildPackage(stub, contents);
    // The checksum covers the whole file, as the system computes it for the
    // installer on disk.
    SealImage(built.bytes);
    return built;
}

void WritePackageFile(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw InputError("the output is a folder", path.string());
    AtomicFile file(path, "the installer");
    file.WriteAll(bytes);
    file.MarkExecutable();
    file.Commit(AtomicFile::Existing::Replace);
}

}  // namespace trnx
