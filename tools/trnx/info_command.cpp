// trnx info: everything the package says before its items: the payload
// offset, the stub's version strings, its manifest's execution level and
// its icon's sizes, the volumes and the signature, every
// header value and the size table.  Exit 1 when the header shows damage.
#include "tools/trnx/commands.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/inspect_output.h"
#include "tools/trnx/package_options.h"
#include "tools/trnx/reference_items.h"

#include "tools/library/package_reader.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trnx {

using namespace lib;

namespace {

// The header's strings and the stub's version texts are shown whole: none
// is longer than the 255 bytes of the strings block.
constexpr size_t kWholeString = 255;

// Who signed the package, as far as this build can tell: the Windows
// build of trnx has no certificate reader, and names no signer.
std::string Signer(const PackageSignature &signature) {
#ifdef TRNX_WITH_BUILD
    // The signer's subject is taken from the signature's PKCS #7 data; when it comes back empty,
    // both outputs leave the signer out: null in JSON, and nothing after the offset in text.
    return SignerSubject(signature.pkcs7);
#else
    (void)signature;
    // An empty name, as when nothing in the data gives one, is what both outputs take to mean no
    // signer.
    return {};
#endif
}

// The script of a reference engine package, decoded for this alone;
// empty for another engine's or when it cannot be read.
std::vector<uint8_t> ReferenceScriptOf(PackageReader &reader) {
    // Stays empty unless the reader hands a decoded script to the callback below, so an empty
    // result stands both for another engine's package and for a script that could not be read.
    std::vector<uint8_t> script;
    // The callback keeps a copy of the decoded text and still returns ReferenceScriptItems of it,
    // so the reader gets its items as it would without the copy; it must be set before ScriptItems
    // is called.
    reader.SetScriptItemsReader([&script](const std::vector<uint8_t> &text) {
        script = text;
        return ReferenceScriptItems(text);
    });
    // The items returned are not kept: the call is made so that the reader decodes the script and
    // passes it to the callback above.
    reader.ScriptItems();
    return script;
}

// The product that a reference engine package registers, or whose
// uninstaller it is.
std::optional<ReferenceProduct> ProductOf(PackageReader &reader, const std::vector<uint8_t> &script) {
    // Without a script there is no product; the header's title goes along with the script to
    // ReferenceScriptProduct.
    if (script.empty()) return std::nullopt;
    return ReferenceScriptProduct(script, reader.Header().title);
}

// The shortcuts as JSON: one object each, every field given.
Json ShortcutsJson(const std::vector<ReferenceShortcut> &shortcuts) {
    // Starting from an array makes a package with no shortcuts come out as [] rather than null.
    Json list = Json::array();
    for (const ReferenceShortcut &s : shortcuts) {
        // Every field is written even when empty or zero, so each object has the same keys
        // whatever the script gave.
        Json sj;
        sj["name"] = s.name;
        sj["location"] = s.location;
        sj["target"] = s.target;
        sj["arguments"] = s.arguments;
        sj["working_folder"] = s.workingFolder;
        sj["icon"] = s.icon;
        sj["icon_index"] = s.iconIndex;
        sj["description"] = s.description;
        list.push_back(sj);
    }
    return list;
}

// The shortcuts as text: a line each with its place, name and target,
// then a line for each other field given.
void PrintShortcuts(const std::vector<ReferenceShortcut> &shortcuts) {
    // An empty list still gets its line, so the text output always has a shortcuts line.
    if (shortcuts.empty()) {
        std::printf("shortcuts         none\n");
        return;
    }
    std::printf("shortcuts         %zu\n", shortcuts.size());
    for (const ReferenceShortcut &s : shortcuts) {
        // The location is padded to 15 columns so that names line up under each other; names and
        // targets go through Quoted with kWholeString so that none is cut short.
        std::printf("  %-15s %s -> %s\n", s.location.c_str(), Quoted(s.name, kWholeString).c_str(),
                    Quoted(s.target, kWholeString).c_str());
        // Each optional field gets its own indented line only when it is non-empty; the icon's
        // line also carries its index, as "icon, 0".
        if (!s.arguments.empty()) std::printf("    arguments     %s\n", Quoted(s.arguments, kWholeString).c_str());
        if (!s.workingFolder.empty())
            std::printf("    working in    %s\n", Quoted(s.workingFolder, kWholeString).c_str());
        if (!s.icon.empty())
            std::printf("    icon          %s, %u\n", Quoted(s.icon, kWholeString).c_str(), s.iconIndex);
        if (!s.description.empty())
            std::printf("    description   %s\n", Quoted(s.description, kWholeString).c_str());
    }
}

// The registry values as JSON: one object each; a multi-string's data is
// its list of texts.
Json RegistryValuesJson(const std::vector<ReferenceRegistryValue> &values) {
    // As for shortcuts, an array from the start makes no values come out as [] rather than null.
    Json list = Json::array();
    for (const ReferenceRegistryValue &v : values) {
        Json vj;
        vj["root"] = v.root;
        vj["key"] = v.key;
        vj["name"] = v.name;
        vj["type"] = v.type;
        // A multi-string's data is its list of texts; dword and qword data are held as text and
        // written as a JSON number, read by std::stoull in base 10, which throws on text that does
        // not begin with a number; every other type keeps its text.
        if (v.type == "multi") vj["data"] = v.texts;
        else if (v.type == "dword" || v.type == "qword") vj["data"] = std::stoull(v.data);
        else vj["data"] = v.data;
        list.push_back(vj);
    }
    return list;
}

// The registry values as text: their count, then for each its key (quoted
// as every name is, so its backslashes show doubled), the value's name ("(default)" for the key's own), its type and its
// data (a multi-string's texts quoted one by one).
void PrintRegistryValues(const std::vector<ReferenceRegistryValue> &values) {
    if (values.empty()) {
        std::printf("registry values   none\n");
        return;
    }
    std::printf("registry values   %zu\n", values.size());
    for (const ReferenceRegistryValue &v : values) {
        std::string data;
        if (v.type == "multi") {
            // The texts are joined by single blanks, each through Quoted, so a text that holds a
            // blank still shows where it ends.
            for (const std::string &t : v.texts) data += (data.empty() ? "" : " ") + Quoted(t, kWholeString);
            // An empty list would leave nothing after the "=", so it is named instead.
            if (v.texts.empty()) data = "(no texts)";
        } else if (v.type == "dword" || v.type == "qword" || v.type == "binary") {
            // Numbers and binary data are shown as held, unquoted; empty data is named rather than
            // left blank.
            data = v.data.empty() ? "(no bytes)" : v.data;
        } else {
            // Strings and every other type are quoted like names.
            data = Quoted(v.data, kWholeString);
        }
        // Two lines per value: the root and key joined by a backslash, then the value's name, type
        // and data indented under it.
        std::printf("  %s\n    %s %s = %s\n", Quoted(v.root + "\\" + v.key, kWholeString).c_str(),
                    v.name.empty() ? "(default)" : Quoted(v.name, kWholeString).c_str(), v.type.c_str(),
                    data.c_str());
    }
}

// Reads everything first, prints it either as one JSON object or as aligned text, then in both
// forms writes each header problem to stderr and returns EXIT_PACKAGE_DAMAGED when there is at
// least one.
ExitStatus RunInfo(const PackageOptions &options) {
    PackageReader reader(options.package, options.offset);
    const PackageHeaderFields &h = reader.Header();
    // Gathered before either output and reported after it, so the problems reach stderr whichever
    // form stdout takes.
    std::vector<std::string> problems = reader.HeaderProblems();
    // The script is decoded once here and shared by the product, the shortcuts and the
    // installation below.
    std::vector<uint8_t> script = ReferenceScriptOf(reader);
    std::optional<ReferenceProduct> product = ProductOf(reader, script);
    std::vector<ReferenceShortcut> shortcuts = ReferenceScriptShortcuts(script);
    // Whom it installs for, its architecture and registry values.
    std::optional<ReferenceInstallation> installation;
    // Without a script `installation` stays empty: JSON gives null and the text leaves out scope,
    // architecture, registry values and pages.
    if (!script.empty()) installation = ReferenceScriptInstallation(script);
    if (options.json) {
        Json j;
        j["package"] = options.package;
        j["file_size"] = reader.FileSize();
        j["payload_offset"] = reader.PayloadOffset();
        // The stub's size is the payload offset, since the payload begins where the stub image
        // ends; without a stub image the whole "stub" key is null.
        if (reader.HasStubImage()) {
            Json stub;
            stub["size"] = reader.PayloadOffset();
            Json version = Json::object();
            // Version strings become an object keyed by their names; a key given twice keeps its
            // last value.
            for (const StubVersionString &s : reader.StubVersion()) version[s.key] = s.value;
            stub["version"] = version;
            const std::string &level = reader.StubExecutionLevel();
            // An empty execution level, as when the stub has no manifest that gives one, is
            // written as null, not "".
            stub["execution_level"] = level.empty() ? Json(nullptr) : Json(level);
            Json icon = Json::array();
            for (const StubIconSize &size : reader.StubIconSizes())
                icon.push_back({{"width", size.width}, {"height", size.height}, {"bit_count", size.bitCount}});
            stub["icon"] = icon;
            j["stub"] = stub;
        } else {
            j["stub"] = nullptr;
        }
        Json header;
        header["size"] = reader.HeaderSize();
        header["reserved"] = h.reserved;
        header["flags"] = h.flags;
        header["placement_mode"] = h.PlacementMode();
        header["framed_window"] = h.FramedWindow();
        // The framing is either "zip" or "trailer", never anything else.
        header["framing"] = h.ZipFraming() ? "zip" : "trailer";
        header["gradient"] = h.Gradient();
        header["count_bytes"] = h.CountBytes();
        header["show_background"] = h.ShowBackground();
        // Colours 0 to 2 are the gradient's start and 3 to 5 its change, each as red, green, blue.
        header["gradient_start"] = {h.colors[0], h.colors[1], h.colors[2]};
        header["gradient_change"] = {h.colors[3], h.colors[4], h.colors[5]};
        header["extra"] = h.extra;
        header["char_set"] = h.charSet;
        header["point_size"] = h.pointSize;
        header["strings_length"] = h.stringsLength;
        // The header's texts are code page 1252; they are turned into UTF-8 so that the JSON
        // strings hold the characters the stub shows.
        header["face_name"] = CodePage1252ToUtf8(h.faceName);
        header["title"] = CodePage1252ToUtf8(h.title);
        header["text"] = CodePage1252ToUtf8(h.text);
        header["sizes"] = h.sizes;
        // The expected archive size is also in "sizes"; it gets its own key because a zero there
        // means no check.
        header["expected_archive_size"] = h.sizes[SIZE_ARCHIVE_EXPECTED];
        j["header"] = header;
        // A volume size of zero means the package is one file, and "volumes" is null.
        if (reader.VolumeSize() != 0) {
            Json vj;
            vj["volume_size"] = reader.VolumeSize();
            vj["files"] = reader.VolumePaths();
            vj["payload_end"] = reader.ItemsEnd();
            j["volumes"] = vj;
        } else {
            j["volumes"] = nullptr;
        }
        if (const auto &signature = reader.Signature()) {
            Json sj;
            sj["offset"] = signature->offset;
            sj["size"] = signature->size;
            std::string signer = Signer(*signature);
            sj["signer"] = signer.empty() ? Json(nullptr) : Json(signer);
            j["signature"] = sj;
        } else {
            j["signature"] = nullptr;
        }
        if (product) {
            Json pj;
            pj["id"] = product->id;
            pj["name"] = product->name;
            pj["version"] = product->version;
            pj["publisher"] = product->publisher;
            pj["url"] = product->url;
            pj["icon"] = product->icon;
            pj["uninstaller"] = product->uninstaller;
            j["product"] = pj;
        } else {
            j["product"] = nullptr;
        }
        j["shortcuts"] = ShortcutsJson(shortcuts);
        if (installation) {
            Json ij;
            ij["scope"] = installation->perUser ? "user" : "machine";
            ij["architecture"] = installation->x64 ? "x64" : "x86";
            ij["registry_values"] = RegistryValuesJson(installation->registry);
            Json pj;
            pj["shown"] = installation->pages;
            pj["licence_bytes"] = installation->licenceBytes;
            // An empty run or readme is written as null, like the other missing values.
            pj["run"] = installation->run.empty() ? Json(nullptr) : Json(installation->run);
            pj["readme"] = installation->readme.empty() ? Json(nullptr) : Json(installation->readme);
            ij["pages"] = pj;
            j["installation"] = ij;
        } else {
            j["installation"] = nullptr;
        }
        // The problems go into the JSON as a list, empty when there are none, and to stderr as
        // well below.
        j["problems"] = problems;
        PrintJson(j);
    } else {
        std::printf("package           %s, %lld bytes\n", options.package.c_str(), (long long)reader.FileSize());
        // The offset is shown in decimal and in hex, 512 as "512 (0x200)", followed by where it
        // came from: the stub image's length, or --offset when there is no stub image.
        std::printf("payload offset    %lld (0x%llx)%s\n", (long long)reader.PayloadOffset(),
                    (long long)reader.PayloadOffset(),
                    reader.HasStubImage() ? ", the stub image's length" : ", given with --offset");
        for (const StubVersionString &s : reader.StubVersion())
            // A key longer than the label column (FileDescription)
            // still keeps a blank before its value.
            std::printf("%-17s %s\n", ("stub " + s.key).c_str(), Quoted(s.value, kWholeString).c_str());
        if (reader.HasStubImage()) {
            const std::string &level = reader.StubExecutionLevel();
            std::printf("execution level   %s\n", level.empty() ? "none (no manifest that says one)" : level.c_str());
            std::string sizes;
            // Icon sizes are joined with commas, as "16x16 (32-bit), 32x32 (8-bit)"; no icon at
            // all shows "none".
            for (const StubIconSize &size : reader.StubIconSizes())
                sizes += (sizes.empty() ? "" : ", ") + std::to_string(size.width) + "x" + std::to_string(size.height) +
                         " (" + std::to_string(size.bitCount) + "-bit)";
            std::printf("icon              %s\n", sizes.empty() ? "none" : sizes.c_str());
        }
        if (reader.VolumeSize() != 0) {
            std::vector<std::string> paths = reader.VolumePaths();
            // All volumes but the last are VolumeSize bytes; ItemsEnd is printed beside them, then
            // each volume's path on its own line.
            std::printf("volumes           %zu after the package file, %lld bytes each but the last; items end at "
                        "%lld\n",
                        paths.size(), (long long)reader.VolumeSize(), (long long)reader.ItemsEnd());
            for (const std::string &p : paths) std::printf("  %s\n", p.c_str());
        }
        if (const auto &signature = reader.Signature()) {
            std::string signer = Signer(*signature);
            // ", signed by " and the signer are added only when a signer is known, so an unsigned
            // or unread signer leaves just the size and offset.
            std::printf("signature         %lld bytes at offset %lld%s%s\n", (long long)signature->size,
                        (long long)signature->offset, signer.empty() ? "" : ", signed by ", signer.c_str());
        } else {
            std::printf("signature         none\n");
        }
        if (product) {
            std::printf("product           %s, version %s%s\n", product->id.c_str(), product->version.c_str(),
                        product->uninstaller ? " (its uninstaller)" : "");
            std::printf("  name            %s\n", Quoted(product->name, kWholeString).c_str());
            if (!product->publisher.empty())
                std::printf("  publisher       %s\n", Quoted(product->publisher, kWholeString).c_str());
            if (!product->url.empty()) std::printf("  url             %s\n", Quoted(product->url, kWholeString).c_str());
            if (!product->icon.empty()) std::printf("  icon            %s\n", Quoted(product->icon, kWholeString).c_str());
        } else {
            std::printf("product           none\n");
        }
        PrintShortcuts(shortcuts);
        if (installation) {
            std::printf("scope             %s\n", installation->perUser ? "user (the user's own folders and HKCU)"
                                                                      : "machine (every user: programs folder and HKLM)");
            std::printf("architecture      %s\n", installation->x64 ? "x64 (native programs folder, 64-bit registry view)"
                                                                  : "x86");
            PrintRegistryValues(installation->registry);
            std::string shown;
            for (const std::string &page : installation->pages) shown += (shown.empty() ? "" : ", ") + page;
            // Pages are joined with commas; none means the installation starts as soon as the
            // splash has gone.
            std::printf("pages             %s\n", shown.empty() ? "none (installs once the splash has gone)" : shown.c_str());
            // The licence's size is shown only when there is a licence, that is, when it has at
            // least one byte.
            if (installation->licenceBytes)
                std::printf("  licence         %zu bytes\n", installation->licenceBytes);
            if (!installation->run.empty())
                std::printf("  run             %s\n", Quoted(installation->run, kWholeString).c_str());
            if (!installation->readme.empty())
                std::printf("  readme          %s\n", Quoted(installation->readme, kWholeString).c_str());
        }
        std::printf("header            %lld bytes\n", (long long)reader.HeaderSize());
        std::printf("  reserved        %u\n", h.reserved);
        // The four flag bytes are shown as two-digit hex, as they lie in the header, before the
        // values read from them below.
        std::printf("  flags           %02x %02x %02x %02x\n", h.flags[0], h.flags[1], h.flags[2], h.flags[3]);
        std::printf("  placement mode  %d\n", h.PlacementMode());
        std::printf("  framed window   %s\n", h.FramedWindow() ? "yes (caption, system menu, sizing frame)"
                                                               : "no (popup with a sizing frame)");
        std::printf("  framing         %s\n", h.ZipFraming() ? "ZIP (local headers)" : "trailer (CRC-32 after each stream)");
        std::printf("  gradient        %s\n", h.Gradient() ? "on" : "off");
        std::printf("  counted bytes   %s\n", h.CountBytes() ? "on" : "off");
        std::printf("  background      %s\n", h.ShowBackground() ? "shown at once, no splash" : "after the splash");
        std::printf("  gradient start  %d %d %d (red green blue)\n", h.colors[0], h.colors[1], h.colors[2]);
        std::printf("  gradient change %d %d %d\n", h.colors[3], h.colors[4], h.colors[5]);
        std::printf("  extra           %02x %02x %02x %02x %02x %02x %02x %02x\n", h.extra[0], h.extra[1],
                    h.extra[2], h.extra[3], h.extra[4], h.extra[5], h.extra[6], h.extra[7]);
        std::printf("  character set   %u\n", h.charSet);
        std::printf("  point size      %u\n", h.pointSize);
        std::printf("  strings         %u bytes\n", h.stringsLength);
        // The stub's texts are code page 1252, shown here in UTF-8.
        std::printf("  face name       %s\n", Quoted(CodePage1252ToUtf8(h.faceName), kWholeString).c_str());
        std::printf("  title           %s\n", Quoted(CodePage1252ToUtf8(h.title), kWholeString).c_str());
        std::printf("  text            %s\n", Quoted(CodePage1252ToUtf8(h.text), kWholeString).c_str());
        std::printf("size table\n");
        // Each of the HEADER_SIZES entries is printed with its index; an index with no case below
        // keeps the label "the engine's".
        for (int i = 0; i < HEADER_SIZES; ++i) {
            const char *meaning = "the engine's";
            switch (i) {
            case SIZE_SCRIPT_DECODED: meaning = "script, decoded"; break;
            case SIZE_SCRIPT_ITEM: meaning = "script item"; break;
            case SIZE_ENGINE_ITEM: meaning = "engine item"; break;
            case SIZE_ARCHIVE_EXPECTED:
                // A zero here is not a size but turns the archive size check off, so it is
                // labelled as such.
                meaning = h.sizes[i] == 0 ? "expected archive size: no check" : "expected archive size";
                break;
            case SIZE_SPLASH_ITEM: meaning = "splash item"; break;
            case SIZE_SPLASH_DECODED: meaning = "splash, decoded"; break;
            }
            // Index in two columns and value in eleven, so that a negative value still lines up.
            std::printf("  %2d %11d  %s\n", i, h.sizes[i], meaning);
        }
    }
    // Each problem goes on its own line with the package's name, after the whole output.
    for (const std::string &p : problems) std::fprintf(stderr, "trnx: %s: %s\n", p.c_str(), options.package.c_str());
    return problems.empty() ? EXIT_ALL_GOOD : EXIT_PACKAGE_DAMAGED;
}

}  // namespace

// The options live in a shared_ptr because CLI11 fills them in while parsing and the returned
// callback reads them later, after this function has returned.
Verb AddInfoCommand(CLI::App &app) {
    auto options = std::make_shared<PackageOptions>();
    CLI::App *command = app.add_subcommand("info", "Show the payload offset, the stub's version strings, every "
                                                   "header value and the size table");
    AddPackageOptions(*command, *options);
    command->add_flag("--json", options->json, "print JSON");
    // The lambda holds its own copy of the shared_ptr, which keeps the options alive for as long
    // as the verb does.
    return {command, [options] { return RunInfo(*options); }};
}

}  // namespace trnx
