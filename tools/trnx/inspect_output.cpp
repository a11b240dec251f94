#include "tools/trnx/inspect_output.h"

#include "package/bytes.h"

#include <cstdio>

namespace trnx {

using namespace lib;

std::string Quoted(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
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
    int64_t unpacked = outcome.decoded ? outcome.unpacked : item.expectedUnpacked.value_or(-1);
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
    if (!summary.complete)
        problems.push_back("the items after item " + std::to_string(summary.items) +
                           " cannot be found: the end of the damaged item is unknown");
    return problems;
}

}  // namespace trnx
