#include "tools/trnx/inspect_output.h"

#include "package/bytes.h"

#include <cstdio>

namespace trnx {

using namespace lib;

namespace {

// `text` with every byte outside printable ASCII as \xNN, so that no byte
// of it can reach a terminal as a control; `quoting`: '"' and '\\'
// escaped too, for a text between quotes.
std::string Escaped(const std::string &text, bool quoting) {
    std::string out;
    for (unsigned char c : text) {
        if (quoting && (c == '"' || c == '\\')) {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += (char)c;
        }
    }
    return out;
}

// "…(N bytes)" after a text cut to `shown` bytes; nothing after one shown
// whole.
std::string CutMark(const std::string &text, size_t shown) {
    return text.size() > shown ? "\u2026(" + std::to_string(text.size()) + " bytes)" : std::string();
}

}  // namespace

std::string Quoted(const std::string &text, size_t shown) {
    return "\"" + Escaped(text.substr(0, shown), true) + "\"" + CutMark(text, shown);
}

std::string Shown(const std::string &text, size_t shown) {
    return Escaped(text.substr(0, shown), false) + CutMark(text, shown);
}

void PrintJson(const Json &json) {
    std::string text = json.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

Json ItemJson(const PackageItem &item, const ItemOutcome &outcome) {
    Json j;
    j["index"] = item.index;
    j["name"] = item.name;
    j["name_known"] = item.nameKnown;
    if (!item.zipName.empty()) j["zip_name"] = item.zipName;
    j["offset"] = item.offset;
    j["size"] = item.size >= 0 ? Json(item.size) : Json(nullptr);
    int64_t unpacked = outcome.decoded ? outcome.unpacked : item.DeclaredUnpacked().value_or(-1);
    j["unpacked"] = unpacked >= 0 ? Json(unpacked) : Json(nullptr);
    j["crc32"] = item.storedCrc ? Json(Hex32(*item.storedCrc)) : Json(nullptr);
    return j;
}

std::string ItemPlace(const PackageItem &item) {
    return "item " + std::to_string(item.index) + " (" + item.name + ") at offset " + std::to_string(item.offset);
}

std::string Joined(const std::vector<std::string> &problems) {
    std::string line;
    for (const std::string &p : problems) line += (line.empty() ? "" : "; ") + p;
    return line;
}

std::vector<std::string> PackageProblems(const PackageReader &reader, const WalkSummary &summary) {
    std::vector<std::string> problems = reader.HeaderProblems();
    problems.insert(problems.end(), summary.problems.begin(), summary.problems.end());
    if (!summary.complete) {
        // The walk stopped at the last item it gave out, whose end is
        // unknown.  When the script counts the items, the message says
        // which ones are lost, or nothing when that item was the last (its
        // own line says what is wrong with it).
        const std::string stopped = "item " + std::to_string(summary.items);
        const int total = summary.namedItems >= 0 ? FIRST_ENGINE_ITEM - 1 + summary.namedItems : -1;
        if (total < 0)
            problems.push_back("the end of " + stopped + " is unknown: any items after it cannot be found");
        else if (summary.items + 1 == total)
            problems.push_back("item " + std::to_string(total) + " cannot be found: the end of " + stopped +
                               " is unknown");
        else if (summary.items < total)
            problems.push_back("items " + std::to_string(summary.items + 1) + " to " + std::to_string(total) +
                               " cannot be found: the end of " + stopped + " is unknown");
    }
    return problems;
}

}  // namespace trnx
