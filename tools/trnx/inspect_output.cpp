#include "tools/trnx/inspect_output.h"

#include "package/bytes.h"

#include <cstdio>

namespace trnx {

using namespace lib;

namespace {

// `text` with every byte that could upset a terminal as \xNN: printable
// ASCII and the UTF-8 characters past U+009F (names are UTF-8) are shown
// as they are; control characters (C0, DEL, and the C1 controls U+0080 to
// U+009F, which a terminal may take for the start of a sequence) and
// bytes that are not UTF-8 are escaped.  `quoting`: '"' and '\\' escaped
// too, for a text between quotes.
std::string Escaped(const std::string &text, bool quoting) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = (unsigned char)text[i];
        char32_t code = 0;
        size_t length = c >= 0x80 ? Utf8CharacterAt(text, i, &code) : 0;
        if (quoting && (c == '"' || c == '\\')) {
            out += '\\';
            out += (char)c;
        } else if (length > 0 && code >= 0xA0) {
            out.append(text, i, length);
            i += length;
            continue;
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += (char)c;
        }
        ++i;
    }
    return out;
}

// Where a text is cut to show at most `shown` bytes: there, or before the
// UTF-8 character it would split.
size_t CutPoint(const std::string &text, size_t shown) {
    if (shown >= text.size()) return text.size();
    size_t at = shown;
    while (at > 0 && shown - at < 3 && ((unsigned char)text[at] & 0xC0) == 0x80) --at;
    char32_t code;
    return at < shown && Utf8CharacterAt(text, at, &code) > shown - at ? at : shown;
}

// "…(N bytes)" after a text cut short; nothing after one shown whole.
std::string CutMark(const std::string &text, size_t cut) {
    return text.size() > cut ? "\u2026(" + std::to_string(text.size()) + " bytes)" : std::string();
}

}  // namespace

std::string Quoted(const std::string &text, size_t shown) {
    size_t cut = CutPoint(text, shown);
    return "\"" + Escaped(text.substr(0, cut), true) + "\"" + CutMark(text, cut);
}

std::string Shown(const std::string &text, size_t shown) {
    size_t cut = CutPoint(text, shown);
    return Escaped(text.substr(0, cut), false) + CutMark(text, cut);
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

std::string FolderName(const ScriptFolder &folder) { return folder.name + "\\"; }

Json FolderJson(const ScriptFolder &folder) {
    Json j;
    j["name"] = FolderName(folder);
    j["folder"] = true;
    j["unpacked"] = 0;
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
