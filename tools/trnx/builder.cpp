#include "tools/trnx/builder.h"

#include "engine/reference/install_script.h"
#include "package/bytes.h"
#include "package/text_encoding.h"
#include "tools/library/execution_level.h"
#include "tools/library/icon.h"
#include "tools/library/icon_picture.h"
#include "tools/library/package_writer.h"
#include "tools/library/stub_image.h"
#include "tools/trnx/atomic_file.h"
#include "tools/trnx/companion_files.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/folder_walk.h"
#include "tools/trnx/input_file.h"
#include "tools/trnx/progress.h"
#include "tools/trnx/reference_script.h"
#include "tools/trnx/splash.h"

#include <algorithm>
#include <cstdio>

namespace trnx {

using namespace lib;

namespace fs = std::filesystem;

namespace {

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
    // A per-user package never asks for elevation; a target in the
    // programs folder would need it.  A warning, not a refusal: the
    // packager may mean it for users who are administrators.
    if (install.scope == InstallScope::User) {
        std::string lower;
        for (char c : install.target) lower += AsciiLower(c);
        if (lower.find("%programfiles") != std::string::npos || lower.find("program files") != std::string::npos)
            std::fprintf(stderr,
                         "trnx: warning: install.target %s is in the programs folder, but install.scope is "
                         "\"user\": a per-user package never asks for the administrator's rights that folder "
                         "needs, and fails there for other users\n",
                         install.target.c_str());
    }
    for (const std::string &line : install.message) CheckScriptValue(line, "install.message", d.file);
    if (!install.log.empty()) CheckScriptValue(install.log, "install.log", d.file);
}

// True when `name` ('\\' between folders) is one of the folder's files,
// compared as the builder's other names are (ASCII case folded).
bool IsFileOfFolder(const std::string &name, const std::vector<FolderFile> &files) {
    for (const FolderFile &f : files)
        if (f.name.size() == name.size() && std::equal(f.name.begin(), f.name.end(), name.begin(), [](char a, char b) {
                return AsciiLower(a == '/' ? '\\' : a) == AsciiLower(b);
            }))
            return true;
    return false;
}

// A shortcut's script lines (engine/reference/shortcut_lines.h): the
// `shortcut` line, then an attribute line for each value given.
std::vector<std::string> ShortcutLines(const ShortcutEntry &s) {
    std::vector<std::string> lines;
    lines.push_back(std::string("shortcut ") + (s.location == ShortcutLocation::Desktop ? "desktop " : "start-menu ") +
                    s.name);
    lines.push_back("shortcut-target " + s.target);
    if (!s.arguments.empty()) lines.push_back("shortcut-arguments " + s.arguments);
    if (!s.workingFolder.empty()) lines.push_back("shortcut-working-folder " + s.workingFolder);
    if (!s.icon.empty()) {
        lines.push_back("shortcut-icon " + s.icon);
        lines.push_back("shortcut-icon-index " + std::to_string(s.iconIndex));
    }
    if (!s.description.empty()) lines.push_back("shortcut-description " + s.description);
    return lines;
}

// A licence is the engine's whole licence text at most; a file of CR LF
// lines fits when it does.
constexpr InputLimit kLicenceLimit = {PAGE_LICENCE_LIMIT, "a licence is at most 64 KiB (65536 bytes)"};

// The licence's text: UTF-8 (a byte-order mark dropped), no NUL, as the
// engine's licence page shows it.  Throws InputError naming the file.
std::string ReadLicence(const fs::path &file) {
    std::vector<uint8_t> bytes = ReadInputFile(file, "the licence (pages.licence)", kLicenceLimit);
    std::string text(bytes.begin(), bytes.end());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (text.find('\0') != std::string::npos)
        throw InputError("the licence holds a NUL byte: it must be plain text", file.string());
    if (FirstUtf8Fault(text.data(), text.size()) != UTF8_OK)
        throw InputError("the licence is not UTF-8 text", file.string());
    return text;
}

// The reference engine's script for an [install] folder, with one `file`
// line per item and one `folder` line per empty folder; its values were
// checked by CheckInstallValues.  The
// engine's own reader checks the script as the engine will, and a refusal
// names the description's key that the refused line came from.
std::string FolderScript(const PackageDescription &d, const FolderContents &folder,
                         const std::vector<ScriptItemFacts> &facts) {
    const std::vector<FolderFile> &files = folder.files;
    const InstallFolder &install = *d.install;
    std::string script;
    std::vector<std::string> lineKeys;  // the description's key of each script line
    auto addLine = [&](const std::string &line, const std::string &key) {
        script += line + "\r\n";
        lineKeys.push_back(key);
    };
    // UTF-8, said on the first line, so that a name may hold any character.
    addLine("encoding utf-8", "");
    addLine("# Installation script of the reference engine, written by trnx build from " +
                d.file.filename().string(),
            "");
    if (d.product) {
        // The product's name is the title of every box and of its entry
        // among the installed programs.
        const ProductIdentity &p = *d.product;
        if (!p.name.empty()) addLine("title " + p.name, "product.name");
        addLine("product " + p.id, "product.id");
        addLine("version " + p.version, "product.version");
        if (!p.publisher.empty()) addLine("publisher " + p.publisher, "product.publisher");
        if (!p.url.empty()) addLine("url " + p.url, "product.url");
        if (!p.icon.empty()) addLine("icon " + p.icon, "product.icon");
    }
    // Who the installation is for, and the processor its programs are
    // for: said on every script, so that the engine and `trnx info` never
    // have to guess a default.
    addLine(install.scope == InstallScope::User ? "scope user" : "scope machine", "install.scope");
    addLine(install.architecture == TargetArchitecture::X64 ? "architecture x64" : "architecture x86",
            "install.architecture");
    if (!install.target.empty()) addLine("target " + install.target, "install.target");
    for (size_t i = 0; i < files.size(); ++i)
        addLine(ScriptFileLine(facts[i], files[i].name), "install.source (" + files[i].shown + ")");
    for (const FolderFile &f : folder.emptyFolders)
        addLine(ScriptFolderLine(f.name), "install.source (" + f.shown + "/)");
    for (const std::string &line : install.message) addLine("message " + line, "install.message");
    if (!install.log.empty()) addLine("log " + install.log, "install.log");
    if (install.splashWait) addLine("splash wait", "install.splash_wait");
    // The pages, each shown by its line; the licence's text follows.
    const InstallPages &pages = d.pages;
    std::string pagesKey = "pages (" + pages.where + ")";
    if (pages.licence) addLine("page licence", pagesKey);
    if (pages.folder) addLine("page folder", pagesKey);
    if (pages.finish) addLine("page finish", pagesKey);
    if (pages.licence) {
        for (const std::string &line : LicenceLines(ReadLicence(*pages.licenceFile)))
            addLine(line, "pages.licence (" + pages.licenceFile->string() + ")");
    }
    for (const std::string *offer : {&pages.run, &pages.readme}) {
        if (offer->empty()) continue;
        const char *key = offer == &pages.run ? "pages.run" : "pages.readme";
        if (!IsFileOfFolder(*offer, files))
            throw InputError(std::string(key) + " names no file of install.source: " + *offer, pages.where);
        addLine((offer == &pages.run ? "finish-run " : "finish-readme ") + *offer, key);
    }
    // The registry values, a registry line wherever the key changes.
    const RegistryValue *last = nullptr;
    for (const RegistryEntry &entry : d.registry) {
        const RegistryValue &v = entry.value;
        std::string key = "registry " + std::string(RegistryRootName(v.root)) + "\\" + v.key + " (" + entry.where + ")";
        if (!last || last->root != v.root || last->key != v.key) addLine(ComposeRegistryKeyLine({v.root, v.key}), key);
        addLine(ComposeRegistryValueLine(v), key);
        last = &v;
    }
    // The icon is shown from the installed files: it must be one of them.
    if (d.product && !d.product->icon.empty() && !IsFileOfFolder(d.product->icon, files))
        throw InputError("product.icon names no file of install.source: " + d.product->icon, d.product->where);
    for (const ShortcutEntry &s : d.shortcuts) {
        if (!IsFileOfFolder(s.target, files))
            throw InputError("shortcut.target names no file of install.source: " + s.target, s.where);
        if (!s.icon.empty() && !IsFileOfFolder(s.icon, files))
            throw InputError("shortcut.icon names no file of install.source: " + s.icon, s.where);
        for (const std::string &line : ShortcutLines(s)) addLine(line, "shortcut (" + s.where + ")");
    }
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

uint64_t CheckItemFile(const fs::path &path, const std::string &what) {
    return CheckInputFile(path, what, kItemLimit);
}

std::vector<uint8_t> ReadItemFile(const fs::path &path, const std::string &what) {
    return ReadInputFile(path, what, kItemLimit);
}

std::vector<uint8_t> LoadStubImage(const fs::path &path) {
    std::error_code ec;
    if (!fs::exists(path, ec))
        throw InputError("no stub image (run `make`, which puts one beside trnx, or `make install`, or name "
                         "one with --stub)",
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

ExecutionLevel PackageExecutionLevel(const PackageDescription &description) {
    if (description.executionLevel) return *description.executionLevel;
    // A per-user installation writes only where the user may; anything
    // else (machine-wide, or an engine of one's own, as the stub is
    // linked) asks for an administrator.
    if (description.install && description.install->scope == InstallScope::User) return ExecutionLevel::AsInvoker;
    return ExecutionLevel::RequireAdministrator;
}

std::vector<IconImage> LoadIcon(const fs::path &path, std::vector<std::string> *warnings) {
    // An icon of 256 images of 256 x 256 pixels at 32 bits is 64 MiB;
    // more is no icon but a mistaken name.
    const InputLimit kIconLimit{64ull << 20, "an icon is at most 64 MiB (67108864 bytes)"};
    std::string extension = path.extension().string();
    for (char &c : extension) c = AsciiLower(c);
    if (extension != ".ico" && extension != ".png")
        throw InputError("package.icon must name an .ico file or a .png picture", path.string());
    std::vector<uint8_t> bytes = ReadInputFile(path, "the icon", kIconLimit);
    try {
        if (extension == ".png") return IconFromPng(bytes);
        std::vector<IconImage> images = ReadIcoFile(bytes);
        std::vector<unsigned> missing = MissingCommonSides(images);
        if (!missing.empty()) {
            std::string sides;
            for (unsigned side : missing)
                sides += (sides.empty() ? "" : ", ") + std::to_string(side) + " x " + std::to_string(side);
            warnings->push_back(path.string() + ": the icon has no image of " + sides +
                                "; Windows scales another to that size");
        }
        return images;
    } catch (const IconError &e) {
        throw InputError(std::string("not an icon trnx can use: ") + e.what(), path.string());
    }
}

void StampIcon(std::vector<uint8_t> &image, const std::vector<IconImage> &icon) {
    // The word's place lies in the data section, before the resources: it
    // is found before the rebuild, and the marker must still occur once
    // after it (the icon's bytes could hold it), since every reader of the
    // package looks for the word by its marker.
    size_t word = FindPayloadOffsetWord(image);
    ReplaceStubIcon(image, icon);
    StoreLe32(&image[word], (uint32_t)image.size());
    try {
        FindPayloadOffsetWord(image);
    } catch (const ImageError &) {
        throw InputError("the icon's bytes hold the stub's payload-offset marker; change a pixel of the icon");
    }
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
    BuiltPackage built;
    BuildInputs &inputs = built.inputs;
    inputs.files.push_back({request.description, "the description"});
    if (d.splash) {
        inputs.files.push_back({*d.splash, "the splash"});
        contents.splash = LoadSplash(*d.splash, SplashOptionsOf(d));
    }

    // The items after the engine: a folder's files, or the listed items.
    std::vector<fs::path> itemPaths;
    std::vector<std::string> zipNames;
    FolderContents folder;
    if (d.install) {
        CheckInstallValues(d);
        inputs.folder = d.install->source;
        folder = WalkFolder(d.install->source, d.install->followLinks);
        // The script is read as the engine will read it before the long
        // work, with stand-in sizes: its names and values are what the
        // engine can refuse, and they are known now.
        FolderScript(d, folder, std::vector<ScriptItemFacts>(folder.files.size(), ScriptItemFacts{1, 1, 0}));
        for (const FolderFile &f : folder.files) {
            itemPaths.push_back(f.path);
            // The ZIP name in UTF-8 (flagged so by the writer), '/'
            // between folders as ZIP has it; the script holds the same
            // name in UTF-8 with '\' between folders.
            zipNames.push_back(f.shown);
        }
        fs::path engine = request.engine ? *request.engine : CompanionFile(kEngineBesideTrnx);
        std::error_code ec;
        if (!fs::exists(engine, ec))
            throw InputError("no reference engine (run `make`, which puts one beside trnx, or `make install`, "
                             "or name one with --engine)",
                             engine.string());
        inputs.files.push_back({engine, "the engine library"});
        contents.engine = ReadItemFile(engine, "the engine library");
    } else {
        itemPaths = d.engine->items;
        for (const fs::path &p : itemPaths) zipNames.push_back(p.filename().string());
        inputs.files.push_back({d.engine->library, "the engine library"});
        inputs.files.push_back({d.engine->script, "the script"});
        for (const fs::path &p : itemPaths) inputs.files.push_back({p, "an item"});
        contents.engine = ReadItemFile(d.engine->library, "the engine library");
    }

    // Every input is checked before the long work starts: the items (a
    // folder or an oversized file given as an item is refused here), then
    // the stub image.
    uint64_t total = 0;
    for (const fs::path &p : itemPaths) total += CheckItemFile(p, d.install ? "a file of the folder" : "an item");
    fs::path stubPath = request.stub ? *request.stub : CompanionFile(kStubBesideTrnx);
    inputs.files.push_back({stubPath, "the stub image"});
    std::vector<uint8_t> stub = LoadStubImage(stubPath);
    // The icon first: it rebuilds the resource section, after which the
    // fields written in place are found again at their new offsets.
    if (d.icon) {
        inputs.files.push_back({*d.icon, "the icon"});
        StampIcon(stub, LoadIcon(*d.icon, &built.warnings));
    }
    try {
        WriteExecutionLevel(stub, PackageExecutionLevel(d));
    } catch (const ImageError &e) {
        throw InputError(std::string("not a stub image: ") + e.what(), stubPath.string());
    }
    StampVersion(stub, d);
    if (request.output) CheckNotAnInput(*request.output, inputs, "the output");

    // Compress the items, the bulk of the work, with a bar on a terminal.
    // They wait in a scratch file beside the output until the script,
    // which names their sizes and comes before them, is made.
    built.scratch = std::make_unique<ScratchFile>(
        request.output ? *request.output : fs::temp_directory_path() / "trnx-build", "the installer");
    {
        ProgressBar bar((int64_t)total, request.quiet);
        built.items = CompressItems(itemPaths, d.install ? "a file of the folder" : "an item", d.level,
                                    request.threads, *built.scratch, bar);
    }
    built.files = itemPaths.size();
    built.zipNames = zipNames;
    built.framing = d.framing;
    built.zipDateTime = contents.zipDateTime;
    std::vector<ScriptItemFacts> facts;
    std::vector<uint64_t> framedSizes;
    for (size_t i = 0; i < built.items.size(); ++i) {
        const CompressedItem &item = built.items[i];
        framedSizes.push_back(FramedItemSize(d.framing, zipNames[i], item.streamSize));
        facts.push_back({framedSizes.back(), item.size, item.crc});
        built.inputBytes += item.size;
    }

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
    if (contents.script.size() > kItemLimit.bytes) throw InputError("the script is larger than 2 GiB - 1 bytes");

    built.head = BuildPackageHead(stub, contents, framedSizes);
    built.length = built.head.size();
    for (uint64_t size : framedSizes) built.length += size;
    return built;
}

void CheckNotAnInput(const fs::path &output, const BuildInputs &inputs, const std::string &what) {
    std::error_code ec;
    if (fs::exists(output, ec))
        for (const auto &[input, name] : inputs.files)
            if (fs::equivalent(output, input, ec))
                throw InputError(what + " would overwrite " + name + ", an input of the build", output.string());
    if (inputs.folder) {
        // A file written into the folder would be packed by the next build
        // of it, an installer inside its own successor.
        fs::path folder = fs::canonical(*inputs.folder, ec);
        fs::path place = fs::weakly_canonical(fs::absolute(output, ec), ec);
        if (!folder.empty() && !place.empty()) {
            auto [f, p] = std::mismatch(folder.begin(), folder.end(), place.begin(), place.end());
            if (f == folder.end())
                throw InputError(what + " lies inside the folder to install (install.source)", output.string());
        }
    }
}

}  // namespace trnx
