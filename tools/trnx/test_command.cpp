// trnx test: decodes every item with the stub's own decoder and checks its
// CRC-32 and size, as the stub and the engine would; exit 1 when an item
// or the package is damaged.
#include "tools/trnx/commands.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/inspect_output.h"
#include "tools/trnx/package_options.h"
#include "tools/trnx/progress.h"
#include "tools/trnx/reference_items.h"

#include "tools/library/package_reader.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace trnx {

using namespace lib;

namespace {

ExitStatus RunTest(const PackageOptions &options) {
    PackageReader reader(options.package, options.offset);
    reader.SetScriptItemsReader(ReferenceScriptItems);
    ProgressBar bar(reader.ItemsEnd() - reader.ItemsOffset(), options.quiet || options.json);
    Json items = Json::array();
    int damaged = 0;
    WalkSummary summary = reader.Walk(
        PackageReader::Decode::Always, {},
        [&](const PackageItem &item, const ItemOutcome &outcome) {
            if (!outcome.Ok()) ++damaged;
            if (options.json) {
                Json j = ItemJson(item, outcome);
                j["ok"] = outcome.Ok();
                j["problems"] = outcome.problems;
                items.push_back(j);
                return;
            }
            if (outcome.Ok()) return;
            bar.Clear();
            std::printf("%s: %s\n", ItemPlace(item).c_str(), Joined(outcome.problems).c_str());
            std::fflush(stdout);
        },
        [&bar](int64_t done) { bar.Update(done); });
    bar.Clear();
    std::vector<std::string> problems = PackageProblems(reader, summary);
    bool ok = damaged == 0 && problems.empty();
    // The stub compares the expected size with the whole file, its
    // signature included.
    int32_t expected = reader.Header().sizes[SIZE_ARCHIVE_EXPECTED];
    std::string lengthKind = reader.Signature() ? "signed length" : "file's length";
    if (options.json) {
        Json j;
        j["package"] = options.package;
        j["signed"] = reader.Signature().has_value();
        j["expected_size"] = expected == 0 ? Json(nullptr) : Json(expected);
        j["expected_size_ok"] = expected == 0 ? Json(nullptr) : Json(expected == reader.FileSize());
        j["items"] = items;
        Json folders = Json::array();
        for (const ScriptFolder &folder : reader.ScriptFolders()) folders.push_back(FolderJson(folder));
        if (!folders.empty()) j["folders"] = folders;  // a package without any reads as it always has
        j["problems"] = problems;
        j["complete"] = summary.complete;
        j["total"] = summary.items;
        j["damaged"] = damaged;
        j["ok"] = ok;
        PrintJson(j);
    } else {
        for (const std::string &p : problems) std::printf("package: %s\n", p.c_str());
        if (expected != 0 && expected == reader.FileSize())
            std::printf("expected size %d bytes: equals the %s\n", expected, lengthKind.c_str());
        // The script's empty folders take no item: nothing to check but
        // their names, which the script reader has checked.
        for (const ScriptFolder &folder : reader.ScriptFolders())
            std::printf("empty folder %s\n", Shown(FolderName(folder)).c_str());
        if (ok)
            std::printf("all %d items OK\n", summary.items);
        else if (damaged == 0)
            std::printf("all %d items OK, but the package is damaged\n", summary.items);
        else
            std::printf("%d of %d items damaged\n", damaged, summary.items);
    }
    return ok ? EXIT_ALL_GOOD : EXIT_PACKAGE_DAMAGED;
}

}  // namespace

Verb AddTestCommand(CLI::App &app) {
    auto options = std::make_shared<PackageOptions>();
    CLI::App *command = app.add_subcommand("test", "Decode every item and check its CRC-32 and size; exit 1 when "
                                                   "an item is damaged");
    AddPackageOptions(*command, *options);
    command->add_flag("--json", options->json, "print JSON");
    command->add_flag("-q,--quiet", options->quiet, "no progress bar");
    return {command, [options] { return RunTest(*options); }};
}

}  // namespace trnx
