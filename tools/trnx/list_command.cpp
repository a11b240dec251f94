// trnx list: every item with its offset, packed and unpacked size, stored
// CRC-32 and name, then the empty folders the script makes.  Items are decoded only where the walk needs it (the
// script for the names, trailer-framed items to find their ends); exit 1
// when that shows damage.
#include "tools/trnx/commands.h"
#include "tools/trnx/reference_items.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/inspect_output.h"
#include "tools/trnx/package_options.h"

#include "package/bytes.h"
#include "tools/library/package_reader.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace trnx {

using namespace lib;

namespace {

ExitStatus RunList(const PackageOptions &options) {
    PackageReader reader(options.package, options.offset);
    reader.SetScriptItemsReader(ReferenceScriptItems);
    Json items = Json::array();
    std::vector<std::string> damage;
    if (!options.json)
        std::printf("%5s %11s %11s %11s  %-8s  %s\n", "item", "offset", "packed", "unpacked", "crc32", "name");
    WalkSummary summary = reader.Walk(
        PackageReader::Decode::WhereNeeded, {},
        [&](const PackageItem &item, const ItemOutcome &outcome) {
            if (!outcome.Ok())
                for (const std::string &p : outcome.problems) damage.push_back(p + ": " + ItemPlace(item));
            if (options.json) {
                items.push_back(ItemJson(item, outcome));
                return;
            }
            int64_t unpacked = outcome.decoded ? outcome.unpacked : item.DeclaredUnpacked().value_or(-1);
            std::string size = item.size >= 0 ? std::to_string(item.size) : "?";
            std::string plain = unpacked >= 0 ? std::to_string(unpacked) : "?";
            std::string crc = item.storedCrc ? Hex32(*item.storedCrc) : "?";
            std::printf("%5d %11lld %11s %11s  %-8s  %s\n", item.index, (long long)item.offset, size.c_str(),
                        plain.c_str(), crc.c_str(), Shown(item.name).c_str());
        });
    // The script's empty folders after the items: no item of their own,
    // so no number, offset or CRC-32, and a name ending in '\'.
    Json folders = Json::array();
    for (const ScriptFolder &folder : reader.ScriptFolders()) {
        if (options.json) folders.push_back(FolderJson(folder));
        else std::printf("%5s %11s %11s %11s  %-8s  %s\n", "-", "-", "-", "0", "-", Shown(FolderName(folder)).c_str());
    }
    for (const std::string &p : reader.HeaderProblems()) damage.push_back(p + ": " + options.package);
    for (const std::string &p : summary.problems) damage.push_back(p + ": " + options.package);
    if (options.json) {
        Json j;
        j["package"] = options.package;
        j["framing"] = reader.Header().ZipFraming() ? "zip" : "trailer";
        j["items"] = items;
        if (!folders.empty()) j["folders"] = folders;  // a package without any reads as it always has
        j["complete"] = summary.complete;
        j["problems"] = damage;
        PrintJson(j);
    }
    std::fflush(stdout);
    for (const std::string &d : damage) std::fprintf(stderr, "trnx: %s\n", d.c_str());
    return damage.empty() ? EXIT_ALL_GOOD : EXIT_PACKAGE_DAMAGED;
}

}  // namespace

Verb AddListCommand(CLI::App &app) {
    auto options = std::make_shared<PackageOptions>();
    CLI::App *command =
        app.add_subcommand("list", "List every item: offset, packed and unpacked size, CRC-32, name");
    AddPackageOptions(*command, *options);
    command->add_flag("--json", options->json, "print JSON");
    return {command, [options] { return RunList(*options); }};
}

}  // namespace trnx
